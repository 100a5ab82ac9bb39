/*
 * Checks that windows and the screen stack draw where they should and put back what they covered.
 * Most tests scribble a pattern over the headless screen, take a snapshot, open and close windows
 * or push and pop screens, and compare the whole buffer again. A window is created, opened,
 * printed into and then closed, by Close or by the end of its handle.
 */
#include <gtest/gtest.h>

#include "screen/screen.h"
#include "screen_cells.h"
#include "support/test_support.h"

namespace {

// The corners are inclusive and the frame lies on them, so 5,10 to 9,30 leaves rows 6-8 and
// columns 11-29 inside. Printing at 2,3 lands on row 5 + 1 + 2 = 8, column 10 + 1 + 3 = 14.
TEST(Window, OpenDrawsFrameAndFillAndPrintCountsFromTheInterior) {
  ResetHeadless();
  Scribble();
  WindowHandle w = WindowCreate(5, 10, 9, 30, 0x1F, 0x2E, 1, 0, ' ');
  Snapshot before = Snap();
  EXPECT_TRUE(Snap() == before) << "WindowCreate drew something";
  WindowOpen(w);
  EXPECT_EQ(Cells(5, 10, 1), "\xC9");
  EXPECT_EQ(Cells(9, 30, 1), "\xBC");
  EXPECT_EQ(ScreenAttrAt(5, 10), 0x1F);
  for (int r = 6; r <= 8; r++) {
    EXPECT_EQ(Cells(r, 11, 19), std::string(19, ' '));
    EXPECT_TRUE(AttrRun(r, 11, 19, 0x2E));
  }
  EXPECT_EQ(Cells(5, 9, 1), std::string(1, (char)before.cells[5 * 80 + 9].ch));  // outside untouched
  WindowPrint(w, 0, 0, "first");
  WindowPrint(w, 2, 3, "third");
  EXPECT_EQ(Cells(6, 11, 5), "first");
  EXPECT_EQ(Cells(8, 14, 5), "third");
  EXPECT_TRUE(AttrRun(8, 14, 5, 0x2E));
  w.Close();
  EXPECT_TRUE(Snap() == before);
}

TEST(Window, FillChar255LeavesTheInteriorAsItWas) {
  ResetHeadless();
  Scribble();
  Snapshot before = Snap();
  // A fill of 255 draws the frame only; the cells inside must keep both character and attribute.
  WindowHandle w = WindowCreate(2, 2, 8, 40, 0x70, 0x07, 0, 0, 255);
  WindowOpen(w);
  Snapshot open = Snap();
  for (int r = 3; r <= 7; r++)
    for (int c = 3; c <= 39; c++) {
      const Cell& a = open.cells[r * 80 + c];
      const Cell& b = before.cells[r * 80 + c];
      ASSERT_TRUE(a.ch == b.ch && a.attr == b.attr) << r << "," << c;
    }
  EXPECT_EQ(Cells(2, 2, 1), "\xDA");
  w.Close();
  EXPECT_TRUE(Snap() == before);
}

TEST(Window, NoSaveLeavesAPermanentDrawing) {
  ResetHeadless();
  Scribble();
  // The 1 before the fill character turns saving off, so Close has nothing to put back.
  WindowHandle w = WindowCreate(1, 1, 4, 20, 0x70, 0x70, 2, 1, '.');
  WindowOpen(w);
  EXPECT_EQ(w->savedCells, nullptr);
  Snapshot drawn = Snap();
  w.Close();
  EXPECT_TRUE(Snap() == drawn);
  EXPECT_EQ(Cells(2, 2, 3), "...");
}

// A dialog left by any way out (a return, the end of its scope) puts the
// background back, and a handle moved on closes only once.
TEST(Window, AHandleClosesItsWindowWhenItGoes) {
  ResetHeadless();
  Scribble();
  Snapshot before = Snap();
  {
    WindowHandle w = WindowCreate(4, 4, 10, 40, 0x1F, 0x1F, 1, 0, '#');
    WindowOpen(w);
    EXPECT_FALSE(Snap() == before);
    // The move hands over the duty to close, so only `moved` restores the screen at the end of the
    // block.
    WindowHandle moved = std::move(w);
    EXPECT_EQ(TopWindow(), (Window*)moved);
  }
  EXPECT_TRUE(Snap() == before);
  EXPECT_EQ(TopWindow(), nullptr);
}

TEST(Window, OverlappingWindowsClosedInReverseRestoreExactly) {
  ResetHeadless();
  Scribble();
  Snapshot start = Snap();
  WindowHandle a = WindowCreate(3, 5, 15, 50, 0x1F, 0x17, 0, 0, ' ');
  WindowOpen(a);
  WindowPrint(a, 1, 1, "window a");
  Snapshot withA = Snap();
  WindowHandle b = WindowCreate(8, 30, 20, 70, 0x4F, 0x47, 3, 0, '#');
  WindowOpen(b);
  WindowHandle c = WindowCreate(0, 0, 24, 79, 0x70, 0x70, 1, 0, 255);  // the whole screen
  WindowOpen(c);
  // Each window saved what lay beneath it when it opened, so the last one opened must close first.
  c.Close();
  b.Close();
  EXPECT_TRUE(Snap() == withA);
  a.Close();
  EXPECT_TRUE(Snap() == start);
}

TEST(Window, PartlyOffScreenOpensAndClosesSafely) {
  ResetHeadless();
  Scribble();
  Snapshot start = Snap();
  // Only rows 20-24 and columns 60-79 are on the screen. The print below aims at row 31, past the
  // last row.
  WindowHandle w = WindowCreate(20, 60, 40, 120, 0x1F, 0x1F, 0, 0, ' ');
  WindowOpen(w);
  EXPECT_EQ(Cells(20, 60, 1), "\xDA");
  EXPECT_EQ(Cells(24, 61, 19), std::string(19, ' '));
  WindowPrint(w, 10, 10, "far below");
  w.Close();
  EXPECT_TRUE(Snap() == start);
  // Nothing of this window is on the screen, so neither opening nor closing may change a cell.
  WindowHandle odd = WindowCreate(-5, -5, -1, -1, 7, 7, 9, 0, ' ');
  WindowOpen(odd);
  odd.Close();
  EXPECT_TRUE(Snap() == start);
}

TEST(ScreenStack, PopOnEmptyStackDoesNothing) {
  ResetHeadless();
  Scribble();
  Snapshot start = Snap();
  PopScreen();
  EXPECT_TRUE(Snap() == start);
}

TEST(ScreenStack, ThreePushesAndPopsRestoreInReverseOrder) {
  ResetHeadless();
  Snapshot shots[3];
  for (int i = 0; i < 3; i++) {
    ClearScreen();
    // Position and attribute differ in each round, so a pop in the wrong order can't match.
    PrintAt(i, i, 0x10 + i, "screen");
    shots[i] = Snap();
    PushScreen();
  }
  ClearScreen();
  PrintAt(24, 0, 0x4F, "replaced");
  for (int i = 2; i >= 0; i--) {
    PopScreen();
    EXPECT_TRUE(Snap() == shots[i]) << i;
  }
  PrintAt(10, 10, 7, "after");
  Snapshot last = Snap();
  PopScreen();  // the stack is empty again
  EXPECT_TRUE(Snap() == last);
}

}  // namespace
