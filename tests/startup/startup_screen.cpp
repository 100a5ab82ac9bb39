// The start-up screen, cell for cell: characters and attributes, at 80x25 and
// on a wide terminal.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "startup/startup.h"
#include "support/test_support.h"

namespace {

struct Grid {
  int rows, cols;
  std::vector<Cell> cells;
  Grid(int r, int c) : rows(r), cols(c), cells((size_t)r * c) {}
  void Put(int row, int col, int attr, int ch) {
    Cell& cell = cells[(size_t)row * cols + col];
    cell.ch = Cp437ToUnicode((uint8_t)ch);  // the glyph the cell shows
    cell.attr = (uint8_t)attr;
  }
  void Text(int row, int col, int attr, const char* text) {
    for (size_t i = 0; text[i]; i++) Put(row, col + (int)i, attr, (unsigned char)text[i]);
  }
  // A single-line frame in attribute 3 and its interior filled with `fill`.
  void Box(int top, int left, int bottom, int right, int fill) {
    for (int c = left + 1; c < right; c++) {
      Put(top, c, 3, 0xC4);
      Put(bottom, c, 3, 0xC4);
    }
    for (int r = top + 1; r < bottom; r++) {
      Put(r, left, 3, 0xB3);
      Put(r, right, 3, 0xB3);
      for (int c = left + 1; c < right; c++) Put(r, c, 7, fill);
    }
    Put(top, left, 3, 0xDA);
    Put(top, right, 3, 0xBF);
    Put(bottom, left, 3, 0xC0);
    Put(bottom, right, 3, 0xD9);
  }
};

// What the screen must show, built from the layout rules alone.
Grid ExpectedScreen(int rows, int cols) {
  Grid g(rows, cols);
  g.Box(0, 0, 4, cols - 1, ' ');
  g.Box(4, 0, rows - 1, cols - 1, 0xB1);
  int sep = cols - 29;
  g.Put(0, sep, 3, 0xC2);
  for (int r = 1; r <= 3; r++) g.Put(r, sep, 3, 0xB3);
  g.Put(4, sep, 3, 0xC1);
  g.Text(1, 19, 7, KELPO_PROGRAM);
  g.Text(2, 11, 7, "A message editor for Squish");
  g.Put(4, 0, 3, 0xC3);
  g.Put(4, cols - 1, 3, 0xB4);
  g.Box(10, 4, 18, 75, ' ');
  g.Text(12, 6, 7, "[ ] Kelpo configuration file");
  g.Text(14, 6, 7, "[ ] Squish configuration file");
  g.Text(16, 6, 7, "[ ] Areas.bbs file");
  return g;
}

bool InPanel(int row, int col, int cols) { return row >= 1 && row <= 3 && col >= cols - 28 && col <= cols - 2; }
// The credit line: row 3 from column 5, at most 41 cells, wording free.
bool InCredit(int row, int col) { return row == 3 && col >= 5 && col < 5 + 41; }

}  // namespace

TEST(StartupScreen, MatchesTheLayoutCellForCell) {
  struct Size {
    int rows, cols;
  } sizes[] = {{25, 80}, {50, 132}, {30, 100}};
  for (const Size& size : sizes) {
    ResetHeadless(size.rows, size.cols);
    PaintStartupScreen();
    Grid want = ExpectedScreen(size.rows, size.cols);
    int mismatches = 0;
    for (int r = 0; r < size.rows; r++) {
      for (int c = 0; c < size.cols; c++) {
        if (InPanel(r, c, size.cols) || InCredit(r, c)) continue;
        const Cell& w = want.cells[(size_t)r * size.cols + c];
        const Cell& got = CellAt(r, c);
        if (got.ch != w.ch || got.attr != w.attr) {
          if (++mismatches <= 10)
            ADD_FAILURE() << size.cols << "x" << size.rows << " at row " << r << " col " << c
                          << ": got 0x" << std::hex << (int)got.ch << "/" << (int)got.attr
                          << " want 0x" << (int)w.ch << "/" << (int)w.attr;
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << ScreenText();
  }
}

TEST(StartupScreen, PanelAndCreditStayInTheirCells) {
  for (int cols : {80, 132}) {
    ResetHeadless(25, cols);
    PaintStartupScreen();
    // The panel fills its 27 cells on each of its rows, nothing blank at
    // either end, so its width shows.
    for (int r = 1; r <= 3; r++) {
      EXPECT_NE(CellAt(r, cols - 28).ch, ' ') << "row " << r;
      EXPECT_NE(CellAt(r, cols - 2).ch, ' ') << "row " << r;
    }
    // The credit line is text in attribute 7 and leaves the rest of row 3
    // between it and the separator blank.
    std::string row3 = ScreenRowText(3);
    std::string credit = row3.substr(5, 41);
    EXPECT_NE(credit.find_first_not_of(' '), std::string::npos);
    for (int c = 5; c < 46; c++) EXPECT_EQ(CellAt(3, c).attr, 7) << "col " << c;
    for (int c = 46; c < cols - 29; c++) EXPECT_EQ(CellAt(3, c).ch, ' ') << "col " << c;
  }
}
