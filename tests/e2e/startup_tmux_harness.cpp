// The harness itself, on plain shell commands: size, literal text and named
// keys in, UTF-8 glyphs out at their columns, exit status and signals.
#include <signal.h>

#include <gtest/gtest.h>

#include "e2e/tmux_session.h"
#include "support/test_support.h"

TEST(TmuxHarness, PaneHasTheRequestedSizeAndEnvironment) {
  TempDir home;
  struct Case {
    int cols, rows;
  } cases[] = {{80, 25}, {132, 50}};
  for (const Case& c : cases) {
    // The single quotes leave $(tput cols), $TERM and $LANG to the inner sh, so the line reports
    // what the command itself sees. "LC_ALL=" takes the path that unsets a variable.
    TmuxSession s = TmuxStart("sh -c 'echo size=$(tput cols)x$(tput lines) term=$TERM lang=$LANG; pwd'",
                              c.cols, c.rows, home.path, {"LC_ALL=", "KELPO_X=1"});
    ASSERT_FALSE(s.name.empty());
    std::string want = "size=" + std::to_string(c.cols) + "x" + std::to_string(c.rows) +
                       " term=tmux-256color lang=C.UTF-8";
    ASSERT_TRUE(TmuxWaitFor(s, want, 5000)) << TmuxCapture(s);
    EXPECT_TRUE(TmuxWaitFor(s, home.path, 5000)) << TmuxCapture(s);
    EXPECT_EQ(TmuxWaitExit(s, 5000), 0);
    std::vector<std::string> lines = TmuxCaptureLines(s);
    ASSERT_EQ((int)lines.size(), c.rows);
    EXPECT_EQ(TmuxTextAt(lines, 0, 0, 5), "size=");
  }
}

TEST(TmuxHarness, GlyphsLandInTheirColumnsAndKeysArrive) {
  TempDir home;
  // Box glyphs at columns 3..5 of row 2 (tput cup is 0-based), then a line
  // typed by the test is echoed back and decides the exit status.
  TmuxSession s = TmuxStart(
      "sh -c 'clear; tput cup 2 3; printf \"\\342\\224\\214\\342\\224\\200\\342\\224\\220\"; "
      "tput cup 5 0; read answer; tput cup 6 0; echo \"got:$answer\"; exit 7'",
      80, 25, home.path);
  ASSERT_TRUE(TmuxWaitFor(s, "┌─┐", 5000)) << TmuxCapture(s);
  std::vector<std::string> lines = TmuxCaptureLines(s);
  // A box glyph is three bytes long, so the blanks at columns 2 and 6 show that columns are
  // counted in glyphs and not in bytes.
  EXPECT_EQ(TmuxCellAt(lines, 2, 2), " ");
  EXPECT_EQ(TmuxCellAt(lines, 2, 3), "┌");
  EXPECT_EQ(TmuxCellAt(lines, 2, 4), "─");
  EXPECT_EQ(TmuxCellAt(lines, 2, 5), "┐");
  EXPECT_EQ(TmuxCellAt(lines, 2, 6), " ");
  // A row outside the capture gives an empty string, which differs from the " " of a blank cell.
  EXPECT_EQ(TmuxCellAt(lines, 99, 0), "");
  // No shell parses this text on its way to the pane, so the quotes and $HOME must come back
  // unexpanded.
  TmuxSend(s, "it's \"quoted\" $HOME");
  TmuxSendKey(s, "Enter");
  EXPECT_TRUE(TmuxWaitFor(s, "got:it's \"quoted\" $HOME", 5000)) << TmuxCapture(s);
  EXPECT_EQ(TmuxWaitExit(s, 5000), 7);
  // The last screen stays readable after the command ended.
  EXPECT_EQ(TmuxCellAt(TmuxCaptureLines(s), 2, 3), "┌");
}

TEST(TmuxHarness, SignalsReachTheCommandItself) {
  TempDir home;
  for (int sig : {SIGTERM, SIGHUP}) {
    TmuxSession s = TmuxStart("sleep 30", 80, 25, home.path);
    int pid = TmuxPid(s);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, sig), 0);
    // The wrapper shell outlives the signalled command and records its status: 128 + 15 = 143 for
    // SIGTERM, 128 + 1 = 129 for SIGHUP.
    EXPECT_EQ(TmuxWaitExit(s, 5000), 128 + sig);
  }
}

TEST(TmuxHarness, WaitsTimeOutAndKillIsRepeatable) {
  TempDir home;
  TmuxSession s = TmuxStart("sleep 30", 80, 25, home.path);
  EXPECT_FALSE(TmuxWaitFor(s, "never shown", 100));
  EXPECT_EQ(TmuxWaitExit(s, 100), -1);
  // TmuxKill clears s.dir, so the path is copied first to check afterwards that the directory is
  // gone.
  std::string dir = s.dir;
  TmuxKill(s);
  TmuxKill(s);
  EXPECT_TRUE(s.name.empty());
  EXPECT_NE(access(dir.c_str(), F_OK), 0);
}

TEST(TmuxHarness, WaitQuietSeesTheWholeOfASlowRepaint) {
  TempDir home;
  TmuxSession s = TmuxStart("sh -c 'for i in 1 2 3; do echo line$i; sleep 0.2; done; sleep 30'", 80, 25,
                            home.path);
  ASSERT_TRUE(TmuxWaitFor(s, "line1", 5000)) << TmuxCapture(s);
  // The lines come 200 ms apart. A quiet time of 400 ms is longer than that gap, so the pause
  // between two lines does not end the wait.
  std::string settled = TmuxWaitQuiet(s, 400, 5000);
  EXPECT_NE(settled.find("line3"), std::string::npos) << settled;
  EXPECT_TRUE(TmuxWaitForRow(s, 2, "line3", 1000)) << TmuxCapture(s);
  // The text sets how many columns are compared: six here, so the blank after line3 fails against
  // x and matches in the next check.
  EXPECT_FALSE(TmuxWaitForRow(s, 2, "line3x", 100));
  EXPECT_TRUE(TmuxWaitForRow(s, 2, "line3 ", 100));
  EXPECT_FALSE(TmuxWaitForRow(s, 0, "line3", 100));
}
