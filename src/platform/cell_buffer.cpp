/*
 * Holds the screen as a row-by-row array of cells, together with the contents and size it had
 * before the last resize. Writers fill the cells through a raw pointer, and the text functions
 * read rows back as CP437 or UTF-8. The global row and column counts must always match the array,
 * so both change together in the resize, and a pointer fetched before a resize must be fetched
 * again.
 */
#include <vector>

#include "platform/platform.h"
#include "platform/platform_internal.h"

int screenRows = 25;
int screenCols = 80;

namespace {

// Sized for 80x25 from the start, so that a primitive called before the
// terminal opens still has somewhere to write.
std::vector<Cell>& Buffer() {
  static std::vector<Cell> cells(25 * 80);
  return cells;
}

struct Previous {
  std::vector<Cell> cells;
  int rows = 0, cols = 0;
};

Previous& Before() {
  static Previous previous;
  return previous;
}

}  // namespace

Cell* ScreenBuffer() { return Buffer().data(); }

const Cell* PreviousScreenBuffer(int* rows, int* cols) {
  Previous& p = Before();
  if (rows) *rows = p.rows;
  if (cols) *cols = p.cols;
  return p.cells.empty() ? nullptr : p.cells.data();
}

void ResizeCellBuffer(int rows, int cols) {
  if (rows < 1) rows = 1;
  if (cols < 1) cols = 1;
  Previous& p = Before();
  // The old cells are moved out before the counts change, so the saved size still describes them.
  // The new buffer then starts blank; nothing is copied over.
  p.cells.swap(Buffer());
  p.rows = screenRows;
  p.cols = screenCols;
  screenRows = rows;
  screenCols = cols;
  Buffer().assign((size_t)rows * (size_t)cols, Cell{});
}

std::string ScreenRowText(int row) {
  std::string text;
  if (row < 0 || row >= screenRows) return text;
  const Cell* cells = ScreenBuffer() + (size_t)row * screenCols;
  text.reserve(screenCols);
  for (int c = 0; c < screenCols; c++) {
    int byte = UnicodeToCp437(cells[c].ch);
    // One byte per cell keeps the string index equal to the column, even where a character has no
    // CP437 byte.
    text += byte < 0 ? '?' : (char)byte;
  }
  return text;
}

std::string ScreenRowUtf8(int row) {
  std::string text;
  if (row < 0 || row >= screenRows) return text;
  const Cell* cells = ScreenBuffer() + (size_t)row * screenCols;
  for (int c = 0; c < screenCols; c++) {
    uint32_t cp = cells[c].ch;
    if (cp < 0x80) {
      text += (char)cp;
    } else if (cp < 0x800) {
      text += (char)(0xC0 | (cp >> 6));
      text += (char)(0x80 | (cp & 0x3F));
    } else {
      // Three-byte form: U+2588 becomes E2 96 88.
      text += (char)(0xE0 | ((cp >> 12) & 0x0F));
      text += (char)(0x80 | ((cp >> 6) & 0x3F));
      text += (char)(0x80 | (cp & 0x3F));
    }
  }
  return text;
}

std::string ScreenText() {
  std::string text;
  for (int r = 0; r < screenRows; r++) {
    if (r) text += '\n';
    text += ScreenRowText(r);
  }
  return text;
}

int ScreenAttrAt(int row, int col) {
  // The result -1 marks a position off the screen.
  if (row < 0 || row >= screenRows || col < 0 || col >= screenCols) return -1;
  return CellAt(row, col).attr;
}
