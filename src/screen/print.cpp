// The output primitives. Every write is clipped to the cell buffer, whatever
// coordinates come in. Text is in the local code page and shows through its
// glyphs; the marks of the screens (frames, lines, arrows, fills) are
// code-page-437 bytes whatever the local code page is.
#include <cstring>
#include <string>

#include "screen/screen.h"

namespace {

size_t CellCount() { return (size_t)screenRows * (size_t)screenCols; }

// Writes `len` characters from the linear position of (row, col) onwards,
// wrapping at row ends and stopping at the end of the screen. Returns the
// linear position after the last cell written, or -1 when nothing could be.
long WriteRun(int row, int col, int attr, const char* text, size_t len, bool marks = false) {
  if (!text || row < 0 || row >= screenRows || col >= screenCols) return -1;
  if (col < 0) {
    size_t skip = (size_t)-(long)col;
    if (skip >= len) return -1;
    text += skip;
    len -= skip;
    col = 0;
  }
  size_t pos = (size_t)row * screenCols + col;
  size_t room = CellCount() - pos;
  if (len > room) len = room;
  Cell* cells = ScreenBuffer() + pos;
  for (size_t i = 0; i < len; i++) {
    uint8_t byte = (uint8_t)text[i];
    cells[i].ch = marks ? Cp437ToUnicode(byte) : LocalGlyph(byte);
    cells[i].attr = (uint8_t)attr;
  }
  return (long)(pos + len);
}

}  // namespace

void PrintAt(int row, int col, int attr, const char* text) {
  if (text) WriteRun(row, col, attr, text, strlen(text));
}

void PrintMarks(int row, int col, int attr, const char* marks) {
  if (marks) WriteRun(row, col, attr, marks, strlen(marks), true);
}

void PrintLine(int row, int col, int attr, const char* text) {
  size_t len = text ? strlen(text) : 0;
  long end = WriteRun(row, col, attr, text ? text : "", len);
  if (end < 0) {
    if (row < 0 || row >= screenRows || col >= screenCols) return;
    end = (long)row * screenCols + (col < 0 ? 0 : col);
  } else if (len > 0 && end % screenCols == 0) {
    return;  // the text ended exactly at a row end
  }
  long rowEnd = (end / screenCols + 1) * (long)screenCols;
  Cell* cells = ScreenBuffer();
  for (long i = end; i < rowEnd && i < (long)CellCount(); i++) cells[i] = Cell{' ', (uint8_t)attr};
}

void PrintExpanded(int row, int col, int attr, const char* text, int tabWidth) {
  if (tabWidth < 0) tabWidth = 0;
  std::string line;
  line.reserve(screenCols);
  for (const char* p = text ? text : ""; *p && (int)line.size() < screenCols; p++) {
    if (*p == '\t') line.append((size_t)tabWidth, ' ');
    else line += *p;
  }
  line.resize((size_t)screenCols, ' ');
  // The line belongs to one row; it never spills into the next.
  if (col > 0) line.resize((size_t)(screenCols - col < 0 ? 0 : screenCols - col));
  WriteRun(row, col, attr, line.c_str(), line.size());
}

void PutCell(int row, int col, int attr, int ch) {
  if (row < 0 || row >= screenRows || col < 0 || col >= screenCols) return;
  CellAt(row, col) = Cell{Cp437ToUnicode((uint8_t)ch), (uint8_t)attr};
}

void PutChar(int row, int col, int attr, int byte) {
  if (row < 0 || row >= screenRows || col < 0 || col >= screenCols) return;
  CellAt(row, col) = Cell{LocalGlyph((uint8_t)byte), (uint8_t)attr};
}

void ClearScreen() { FillRect(0, 0, screenRows - 1, screenCols - 1, 7, ' '); }

void FillRect(int top, int left, int bottom, int right, int attr, int ch) {
  if (top < 0) top = 0;
  if (left < 0) left = 0;
  if (bottom >= screenRows) bottom = screenRows - 1;
  if (right >= screenCols) right = screenCols - 1;
  Cell fill{Cp437ToUnicode((uint8_t)ch), (uint8_t)attr};
  Cell* screen = ScreenBuffer();
  for (int r = top; r <= bottom; r++) {
    Cell* row = screen + (size_t)r * screenCols;
    for (int c = left; c <= right; c++) row[c] = fill;
  }
}

void DrawFrame(int top, int left, int bottom, int right, int style, int attr) {
  static const uint8_t kStyles[4][6] = {
      {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
      {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},
      {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA},
      {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3},
  };
  if (bottom < top || right < left) return;
  if (style < 0 || style > 3) style = 0;
  const uint8_t* s = kStyles[style];
  for (int c = left; c <= right; c++) {
    uint8_t mid = s[4];
    PutCell(top, c, attr, c == left ? s[0] : c == right ? s[1] : mid);
    PutCell(bottom, c, attr, c == left ? s[2] : c == right ? s[3] : mid);
  }
  FillRect(top + 1, left, bottom - 1, left, attr, s[5]);
  FillRect(top + 1, right, bottom - 1, right, attr, s[5]);
}

void SetCursorShape(int shape) { TermSetCursorShape(shape); }
void SetCursorPos(int row, int col) { TermSetCursorPos(row, col); }
void Beep() { TermBeep(); }
