// The real binary in tmux: the start-up screen cell for cell, the pause, the
// way out with its exit code and sign-off line, and a missing configuration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "support/test_support.h"

namespace {

// A node with one netmail and one echomail area, an echolog, and nothing
// else: what the start-up needs.
void WriteSmallNode(const TempDir& home) {
  WriteFile(home / "kelpo.cfg",
            "; written by the test\n"
            "NAME \"Sam Sysop\"\n"
            "ADDRESS 2:280/5555\n"
            "ECHOLOG " + home.path + "/echotoss.log\n"
            "NETAREA \"Netmail\" NETMAIL " + home.path + "/netmail\n"
            "ECHOAREA \"Test echo\" TEST.ECHO " + home.path + "/testecho -$\n");
  WriteFile(home / "netmail/.keep", "");
}

std::string Kelpo(const std::string& args) { return std::string(KELPO_BINARY) + " " + args; }

// The glyphs of the frame characters as the terminal shows them.
const char* const kTopLeft = "┌";
const char* const kTopRight = "┐";
const char* const kBottomLeft = "└";
const char* const kBottomRight = "┘";
const char* const kHorizontal = "─";
const char* const kVertical = "│";
const char* const kShade = "▒";

struct Glyphs {
  int rows, cols;
  std::vector<std::string> cells;
  Glyphs(int r, int c) : rows(r), cols(c), cells((size_t)r * c, " ") {}
  void Put(int row, int col, const std::string& glyph) { cells[(size_t)row * cols + col] = glyph; }
  void Text(int row, int col, const std::string& ascii) {
    for (size_t i = 0; i < ascii.size(); i++) Put(row, col + (int)i, ascii.substr(i, 1));
  }
  void Box(int top, int left, int bottom, int right, const std::string& fill) {
    for (int c = left + 1; c < right; c++) {
      Put(top, c, kHorizontal);
      Put(bottom, c, kHorizontal);
    }
    for (int r = top + 1; r < bottom; r++) {
      Put(r, left, kVertical);
      Put(r, right, kVertical);
      for (int c = left + 1; c < right; c++) Put(r, c, fill);
    }
    Put(top, left, kTopLeft);
    Put(top, right, kTopRight);
    Put(bottom, left, kBottomLeft);
    Put(bottom, right, kBottomRight);
  }
};

// The start-up screen after kelpo.cfg was read, waiting for the key of -p.
Glyphs ExpectedPause(int rows, int cols) {
  Glyphs g(rows, cols);
  g.Box(0, 0, 4, cols - 1, " ");
  g.Box(4, 0, rows - 1, cols - 1, kShade);
  g.Put(0, cols - 29, "┬");
  for (int r = 1; r <= 3; r++) g.Put(r, cols - 29, kVertical);
  g.Put(4, cols - 29, "┴");
  g.Text(1, 19, KELPO_PROGRAM);
  g.Text(2, 11, "A message editor for Squish");
  g.Put(4, 0, "├");
  g.Put(4, cols - 1, "┤");
  g.Box(10, 4, 18, 75, " ");
  g.Text(12, 6, "[ ] Kelpo configuration file");
  g.Put(12, 7, "√");
  g.Text(12, 35, "(Kelpo.cfg)");
  g.Text(14, 6, "[ ] Squish configuration file");
  g.Text(16, 6, "[ ] Areas.bbs file");
  // The netmail directory is not there yet: it is made on first use.
  g.Text(20, 5, " New *.MSG directories, made on first use: NETMAIL ");
  g.Text(21, 32, " Press a key.. ");
  return g;
}

}  // namespace

TEST(StartupE2E, StartupScreenCellForCellThenAreaListAndExit) {
  struct Size {
    int cols, rows;
  } sizes[] = {{80, 25}, {132, 50}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
    TempDir home;
    WriteSmallNode(home);
    TmuxSession s = TmuxStart(Kelpo("-p -c" + home.path + "/"), size.cols, size.rows, home.path);
    ASSERT_TRUE(TmuxWaitFor(s, "Press a key..", 10000)) << TmuxCapture(s);
    // The terminal may still be taking in the last rows of the paint.
    TmuxWaitQuiet(s, 200, 3000);
    std::vector<std::string> lines = TmuxCaptureLines(s);
    Glyphs want = ExpectedPause(size.rows, size.cols);
    int mismatches = 0;
    for (int r = 0; r < size.rows; r++) {
      for (int c = 0; c < size.cols; c++) {
        bool panel = r >= 1 && r <= 3 && c >= size.cols - 28 && c <= size.cols - 2;
        bool credit = r == 3 && c >= 5 && c < 46;
        if (panel || credit) continue;
        std::string got = TmuxCellAt(lines, r, c);
        const std::string& w = want.cells[(size_t)r * size.cols + c];
        if (got != w && ++mismatches <= 10)
          ADD_FAILURE() << "row " << r << " col " << c << ": got '" << got << "' want '" << w << "'";
      }
    }
    EXPECT_EQ(mismatches, 0) << TmuxCapture(s);
    for (int r = 1; r <= 3; r++) EXPECT_NE(TmuxCellAt(lines, r, size.cols - 28), " ") << "panel row " << r;
    EXPECT_EQ(TmuxFormat(s, "#{cursor_flag}"), "0") << "the cursor is hidden";

    // -p really waits: nothing moves until a key comes.
    EXPECT_FALSE(TmuxWaitFor(s, "Area description", 400));
    TmuxSendKey(s, "Enter");
    ASSERT_TRUE(TmuxWaitFor(s, "TEST.ECHO", 10000)) << TmuxCapture(s);
    EXPECT_TRUE(TmuxWaitGone(s, "Press a key..", 2000)) << TmuxCapture(s);

    TmuxSendKey(s, "M-x");
    EXPECT_EQ(TmuxWaitExit(s, 10000), 0) << TmuxCapture(s);
    // Back on the normal terminal, the sign-off line stays readable.
    EXPECT_TRUE(TmuxWaitFor(s, KELPO_PROGRAM " - thank you", 2000)) << TmuxCapture(s);
    EXPECT_EQ(TmuxFormat(s, "#{alternate_on}"), "0");
    // No mail was written: the echolog is opened for appending and stays empty.
    EXPECT_EQ(ReadFile(home / "echotoss.log"), "");
  }
}

TEST(StartupE2E, WithoutPauseTheAreaListComesAtOnce) {
  TempDir home;
  WriteSmallNode(home);
  // -c as two words, and the program directory from the current directory
  // when no -c is given at all.
  for (const std::string& args : {"-c " + home.path, std::string("")}) {
    SCOPED_TRACE(args);
    TmuxSession s = TmuxStart(Kelpo(args), 80, 25, home.path);
    ASSERT_TRUE(TmuxWaitFor(s, "TEST.ECHO", 10000)) << TmuxCapture(s);
    EXPECT_EQ(TmuxCapture(s).find("Press a key.."), std::string::npos);
    TmuxSendKey(s, "M-x");
    EXPECT_EQ(TmuxWaitExit(s, 10000), 0) << TmuxCapture(s);
  }
}

TEST(StartupE2E, MissingConfigurationEndsWith254AfterAKey) {
  TempDir home;
  TmuxSession s = TmuxStart(Kelpo("-c" + home.path), 80, 25, home.path);
  std::string text = " Darn! I can't open " + home.path + "/kelpo.cfg! ";
  ASSERT_TRUE(TmuxWaitFor(s, text, 10000)) << TmuxCapture(s);
  EXPECT_EQ(TmuxWaitExit(s, 300), -1) << "the box waits for a key";
  TmuxSend(s, "x");
  EXPECT_EQ(TmuxWaitExit(s, 10000), 254) << TmuxCapture(s);
  EXPECT_EQ(TmuxFormat(s, "#{alternate_on}"), "0");
}
