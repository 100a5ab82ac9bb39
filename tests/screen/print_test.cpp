/*
 * Checks the basic drawing calls by what they leave in the cells of the headless screen. A drawing
 * test starts from ResetHeadless, draws, then reads characters back through Cells or ScreenRowText
 * and attributes through AttrRun or ScreenAttrAt. Many first lay down a known background, so that
 * a cell wrongly written or wrongly skipped shows up. Clipping at the screen edges is tested
 * throughout, because callers pass positions that lie partly or wholly outside.
 */
#include <gtest/gtest.h>

#include <string>

#include "screen/screen.h"
#include "screen_cells.h"
#include "support/test_support.h"

namespace {

TEST(PrintAt, WritesWithOneAttributeAndMovesNoCursor) {
  ResetHeadless();
  SetCursorPos(3, 3);
  PrintAt(2, 5, 0x1E, "Hello");
  EXPECT_EQ(Cells(2, 4, 7), " Hello ");
  EXPECT_TRUE(AttrRun(2, 5, 5, 0x1E));
  // Hello takes columns 5 to 9, so column 10 must still have the attribute 7 of the empty screen.
  EXPECT_EQ(ScreenAttrAt(2, 10), 7);
  EXPECT_EQ(HeadlessCursorRow(), 3);
  EXPECT_EQ(HeadlessCursorCol(), 3);
}

TEST(PrintAt, WrapsToTheNextRowAndStopsAtTheEndOfTheScreen) {
  ResetHeadless();
  // Columns 76 to 79 take four characters, and the other four go on at column 0 of row 1.
  PrintAt(0, 76, 0x21, "abcdefgh");
  EXPECT_EQ(Cells(0, 76, 4), "abcd");
  EXPECT_EQ(Cells(1, 0, 5), "efgh ");
  EXPECT_TRUE(AttrRun(1, 0, 4, 0x21));
  PrintAt(24, 78, 0x22, "xyz-overflow");
  EXPECT_EQ(Cells(24, 78, 2), "xy");
  EXPECT_EQ(Cells(0, 0, 4), std::string(4, ' '));  // nothing wrapped round to the top
}

TEST(PrintAt, CoordinatesOffTheScreenWriteNothingOutsideIt) {
  // A start off the screen is not moved onto it: column 80 of row 0 does not become column 0 of
  // row 1, although running text does wrap there. With column -2, a and b fall at -2 and -1 and
  // are lost, and c and d land at 0 and 1. The column 2147483647 is the largest 32-bit int, so
  // adding to it before the range check would overflow.
  struct Case {
    int row, col;
    const char* text;
    int changedRow, changedCol;  // -1: nothing visible
  } cases[] = {
      {-1, 0, "abc", -1, -1},      {25, 0, "abc", -1, -1},     {0, 80, "abc", -1, -1},
      {1000000, 5, "abc", -1, -1}, {3, -2, "abcd", 3, 0},      {0, -10, "abc", -1, -1},
      {-5, -5, "abc", -1, -1},     {5, 2147483647, "a", -1, -1},
  };
  for (const Case& c : cases) {
    ResetHeadless();
    PrintAt(c.row, c.col, 0x4F, c.text);
    // PutCell gets the same position and must write nothing in these cases; a visible Z would fail
    // either branch below.
    PutCell(c.row, c.col, 0x4F, 'Z');
    std::string all = ScreenText();
    if (c.changedRow < 0) {
      EXPECT_EQ(all.find_first_not_of(" \n"), std::string::npos) << c.row << "," << c.col;
    } else {
      EXPECT_EQ(Cells(c.changedRow, c.changedCol, 3), "cd ");  // the cells left of 0 are cut
    }
  }
  ResetHeadless();
  PrintAt(1, 1, 7, nullptr);
  PrintLine(1, 1, 7, nullptr);
  EXPECT_EQ(ScreenText().find_first_not_of(" \n"), std::string::npos);
}

TEST(PrintLine, BlanksTheRestOfTheRowInTheSameAttribute) {
  ResetHeadless();
  // The # signs make a cell that PrintLine fails to blank visible.
  PrintAt(4, 0, 0x07, std::string(80, '#').c_str());
  PrintAt(5, 0, 0x07, "next row untouched");
  PrintLine(4, 0, 0x70, "0123456789");
  EXPECT_EQ(Cells(4, 0, 10), "0123456789");
  EXPECT_EQ(Cells(4, 10, 70), std::string(70, ' '));
  EXPECT_TRUE(AttrRun(4, 0, 80, 0x70));
  EXPECT_EQ(Cells(5, 0, 18), "next row untouched");

  // An empty text still colours the whole row.
  PrintLine(6, 0, 0x1F, "");
  EXPECT_TRUE(AttrRun(6, 0, 80, 0x1F));
  PrintLine(7, 0, 0x2F, std::string(80, 'w').c_str());  // exactly the width
  EXPECT_TRUE(AttrRun(7, 0, 80, 0x2F));
  EXPECT_TRUE(AttrRun(8, 0, 80, 7));
}

TEST(PrintExpanded, TabsBecomeAFixedNumberOfBlanks) {
  // A tab adds tabWidth blanks wherever it stands: "a\tb" with 3 gives three blanks, where a stop
  // at column 3 would give two. With width 1, the two blanks and the tab in "a  \tb" make three.
  // Width 0 drops the tab.
  struct Case {
    const char* text;
    int tabWidth;
    std::string shown;
  } cases[] = {
      {"a\tb", 3, "a   b"},
      {"a\tb", 0, "ab"},
      {"\t\tx", 2, "    x"},
      {"a  \tb", 1, "a   b"},  // not up to a tab stop
      {"", 3, ""},
  };
  for (const Case& c : cases) {
    ResetHeadless();
    PrintAt(3, 0, 0x07, std::string(80, '#').c_str());
    PrintExpanded(3, 0, 0x1E, c.text, c.tabWidth);
    std::string want = c.shown + std::string(80 - c.shown.size(), ' ');
    EXPECT_EQ(ScreenRowText(3), want) << c.text;
    EXPECT_TRUE(AttrRun(3, 0, 80, 0x1E));
    EXPECT_TRUE(AttrRun(4, 0, 80, 7));
  }
}

TEST(PrintExpanded, LongTextIsCutAtTheScreenWidthOnAnyWidth) {
  for (int cols : {80, 200}) {
    ResetHeadless(60, cols);
    // The text is 50 characters longer than the row. The tab takes three cells, which leaves cols
    // - 3 for the x's, and the row below must stay blank.
    std::string text(cols + 50, 'x');
    text[0] = '\t';
    PrintExpanded(10, 0, 0x07, text.c_str(), 3);
    EXPECT_EQ(ScreenRowText(10), "   " + std::string((size_t)cols - 3, 'x'));
    EXPECT_EQ(ScreenRowText(11), std::string((size_t)cols, ' '));
  }
  ResetHeadless();
  PrintExpanded(0, 70, 0x30, "abc", 3);  // stays on its row
  EXPECT_EQ(Cells(0, 70, 10), "abc       ");
  EXPECT_TRUE(AttrRun(0, 70, 10, 0x30));
  EXPECT_TRUE(AttrRun(1, 0, 80, 7));
}

TEST(FillRect, FillsInclusiveAndClips) {
  ResetHeadless();
  FillRect(2, 3, 4, 6, 0x5A, '*');
  for (int r = 1; r <= 5; r++) {
    // The eight cells read start at column 1, so the filled columns 3 to 6 have two blanks on
    // either side.
    std::string want = (r >= 2 && r <= 4) ? "  ****  " : std::string(8, ' ');
    EXPECT_EQ(Cells(r, 1, 8), want) << r;
  }
  EXPECT_TRUE(AttrRun(3, 3, 4, 0x5A));
  FillRect(-10, -10, 1000, 1000, 0x11, '.');
  EXPECT_EQ(ScreenText().find_first_not_of(".\n"), std::string::npos);
  // Clearing has to reset the attribute as well as the character, since the fill before it left
  // 0x11 everywhere.
  ClearScreen();
  EXPECT_EQ(ScreenText().find_first_not_of(" \n"), std::string::npos);
  for (int r = 0; r < 25; r++) EXPECT_TRUE(AttrRun(r, 0, 80, 7));
}

TEST(DrawFrame, FourStyles) {
  // Each string holds the corners top left, top right, bottom left and bottom right, then the
  // horizontal and the vertical piece. The index in the array is the style number passed to
  // DrawFrame.
  const char* styles[4] = {"\xDA\xBF\xC0\xD9\xC4\xB3", "\xC9\xBB\xC8\xBC\xCD\xBA",
                           "\xD6\xB7\xD3\xBD\xC4\xBA", "\xD5\xB8\xD4\xBE\xCD\xB3"};
  for (int style = 0; style < 4; style++) {
    ResetHeadless();
    PrintAt(3, 11, 0x07, "inside");
    DrawFrame(2, 10, 5, 20, style, 0x4E);
    const char* s = styles[style];
    // Columns 10 to 20 are eleven cells, two of them corners, so nine horizontal pieces remain.
    std::string h(9, s[4]);
    EXPECT_EQ(Cells(2, 10, 11), s[0] + h + s[1]) << style;
    EXPECT_EQ(Cells(5, 10, 11), s[2] + h + s[3]) << style;
    for (int r = 3; r <= 4; r++) {
      EXPECT_EQ(Cells(r, 10, 1), std::string(1, s[5]));
      EXPECT_EQ(Cells(r, 20, 1), std::string(1, s[5]));
      EXPECT_EQ(ScreenAttrAt(r, 10), 0x4E);
      EXPECT_EQ(ScreenAttrAt(r, 20), 0x4E);
    }
    EXPECT_TRUE(AttrRun(2, 10, 11, 0x4E));
    EXPECT_EQ(Cells(3, 11, 6), "inside");  // the interior is not the frame's
    EXPECT_EQ(ScreenAttrAt(3, 11), 7);
  }
}

TEST(DrawFrame, PartlyOffScreenIsClipped) {
  ResetHeadless();
  DrawFrame(20, 70, 30, 90, 1, 0x1F);
  EXPECT_EQ(Cells(20, 70, 10), "\xC9" + std::string(9, '\xCD'));
  EXPECT_EQ(Cells(24, 70, 1), "\xBA");
  // Only the lower right part of this frame is on the screen: the right side in column 2 and the
  // bottom edge in row 2.
  DrawFrame(-3, -3, 2, 2, 0, 0x1F);
  EXPECT_EQ(Cells(2, 0, 3), "\xC4\xC4\xD9");
  EXPECT_EQ(Cells(0, 2, 1), "\xB3");
}

TEST(Spinner, CyclesThroughFourCharactersSharedByAllCallers) {
  ResetHeadless();
  std::string seen;
  for (int i = 0; i < 5; i++) {
    SpinStep(14, 7, 0x0E);
    seen += Cells(14, 7, 1);
  }
  SpinStep(16, 7, 7);  // another caller continues the same cycle
  seen += Cells(16, 7, 1);
  EXPECT_EQ(ScreenAttrAt(14, 7), 0x0E);
  // Wherever the shared index started, the cycle is | / - \ in this order.
  std::string cycle = "|/-\\|/-\\|/-\\";
  // Six steps are collected. Starting as late as the fourth character they need nine in a row, so
  // the cycle is written out three times.
  EXPECT_NE(cycle.find(seen), std::string::npos) << seen;
}

TEST(Format, PrintfIntoAString) {
  EXPECT_EQ(Format("Can't open %s!", "x.cfg"), "Can't open x.cfg!");
  EXPECT_EQ(Format("%d/%03d", 2, 7), "2/007");
  // A result of 5000 characters must come back whole, not cut to a buffer size.
  EXPECT_EQ(Format("%s", std::string(5000, 'q').c_str()).size(), 5000u);
  EXPECT_EQ(Format("%s", ""), "");
}

}  // namespace
