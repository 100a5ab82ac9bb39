// The start-up screen: title panel, the check list that the configuration
// readers tick off, and room for their messages below.
#include "screen/screen.h"
#include "startup/startup.h"

namespace {

constexpr int kFrameAttr = 3;
constexpr int kTextAttr = 7;
constexpr int kPanelWidth = 27;

// Three rows of 27 cells: shaded kelp fronds on both sides of a short text.
constexpr int kFrondAttr = 0x02;
constexpr int kPanelTextAttr = 0x0B;
const char kFrondLeft[] = "\xB0\xB1\xB2\xDB";
const char kFrondRight[] = "\xDB\xB2\xB1\xB0";
const char* const kPanelTexts[3] = {
    "  FidoNet  reader  ",
    "   Squish  *.MSG   ",
    "   ssh  tmux  tty  ",
};

const char kCredit[] = "Free software for the nodes of today";
static_assert(sizeof kCredit - 1 <= 41, "the credit line has room for 41 characters");

// A window drawn once and left standing: no background is kept.
void DrawStanding(int top, int left, int bottom, int right, int fillChar) {
  Window* w = WindowCreate(top, left, bottom, right, kFrameAttr, kTextAttr, 0, 1, fillChar);
  WindowOpen(w);
  WindowClose(w);
}

void PaintPanel() {
  int left = screenCols - 28;
  for (int row = 0; row < 3; row++) {
    const char* text = kPanelTexts[row];
    PrintMarks(1 + row, left, kFrondAttr, kFrondLeft);
    PrintAt(1 + row, left + 4, kPanelTextAttr, text);
    PrintMarks(1 + row, left + kPanelWidth - 4, kFrondAttr, kFrondRight);
  }
}

}  // namespace

void PaintStartupScreen() {
  int last = screenCols - 1;
  DrawStanding(0, 0, 4, last, ' ');
  DrawStanding(4, 0, screenRows - 1, last, 0xB1);

  PaintPanel();
  int separator = screenCols - 29;
  PutCell(0, separator, kFrameAttr, 0xC2);
  for (int row = 1; row <= 3; row++) PutCell(row, separator, kFrameAttr, 0xB3);
  PutCell(4, separator, kFrameAttr, 0xC1);

  PrintAt(1, 19, kTextAttr, KELPO_PROGRAM);
  PrintAt(2, 11, kTextAttr, "A message editor for Squish");
  PrintAt(3, 5, kTextAttr, kCredit);

  PutCell(4, 0, kFrameAttr, 0xC3);
  PutCell(4, last, kFrameAttr, 0xB4);

  DrawStanding(10, 4, 18, 75, ' ');
  PrintAt(12, 6, kTextAttr, "[ ] Kelpo configuration file");
  PrintAt(14, 6, kTextAttr, "[ ] Squish configuration file");
  PrintAt(16, 6, kTextAttr, "[ ] Areas.bbs file");
}
