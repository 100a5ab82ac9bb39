// The area list and the scans, driven through the real binary in tmux.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "support/test_support.h"

namespace {

// Starts the program in a terminal on a generated node, sends keys and compares the screen text
// cell by cell. Node gathers configuration lines: Squish copies a base and returns its path, Echo
// turns a path into an area line, and Start writes the configuration and launches the program. The
// program repaints in its own time, so a test waits for a text before it sends the next key, and
// ExpectRow and WaitForScreen poll where a repaint may be half done. Each test leaves through
// Alt-X and expects exit status 0. Le32 puts the low byte first whatever the machine's byte order,
// so 3 becomes 03 00 00 00.
std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = (char)(v >> (8 * i));
  return s;
}

// A throwaway node: kelpo.cfg with the given lines and the bases it names.
struct Node {
  // The tests declare the node before the session, so the session is destroyed first and the
  // directory outlives it.
  TempDir home;
  std::vector<std::string> lines = {"NAME \"Nobody Here\"", "NAME \"Sysop Name\"",
                                    "ADDRESS 2:250/100"};

  // A copy of a fixture Squish base as `name`; lastread < 0 writes no .sql.
  std::string Squish(const std::string& fixture, const std::string& name, int64_t lastread) {
    std::string from = TestData("fixtures/squish/" + fixture);
    WriteFile(home / (name + ".sqd"), ReadFile(from + ".sqd"));
    WriteFile(home / (name + ".sqi"), ReadFile(from + ".sqi"));
    // The signed 64-bit parameter leaves room for -1 beside the full range of the 32-bit value
    // that is stored.
    if (lastread >= 0) WriteFile(home / (name + ".sql"), Le32((uint32_t)lastread));
    return home / name;
  }
  void Echo(const std::string& desc, const std::string& tag, const std::string& path,
            bool squish = true) {
    // The -$ switch marks a Squish base; without it the path is taken as a *.MSG area. Areas are
    // listed in the order in which these lines were added.
    lines.push_back("ECHOAREA \"" + desc + "\" " + tag + " " + path + (squish ? " -$" : ""));
  }
  TmuxSession Start(int cols = 80, int rows = 25) {
    std::string cfg;
    for (const std::string& l : lines) cfg += l + "\n";
    // The configuration is written here, so lines added after Start do not reach the running
    // program.
    WriteFile(home / "kelpo.cfg", cfg);
    return TmuxStart(std::string(KELPO_BINARY) + " -c" + home.path, cols, rows, home.path);
  }
};

const char kHeader[] =
    " Area description:                                                New    Last ";

// The terminal may be caught halfway through a repaint: poll until the whole
// pane reads as expected (or the time is up) and return the last capture.
std::string WaitForScreen(TmuxSession& s, const std::string& want, int timeoutMs) {
  std::string got = TmuxCapture(s);
  // Only the sleeps are counted, not the time for the captures, so the real wait can be longer
  // than timeoutMs. At 20 ms a step, 2000 ms allows 100 further captures.
  for (int waited = 0; got != want && waited < timeoutMs; waited += 20) {
    usleep(20 * 1000);
    got = TmuxCapture(s);
  }
  return got;
}

std::string Row(TmuxSession& s, int row) { return TmuxTextAt(TmuxCaptureLines(s), row, 0, 80); }

// Checks a row once the terminal has caught up (waits up to 5 s for it).
void ExpectRow(TmuxSession& s, int row, const std::string& want) {
  std::string got = Row(s, row);
  for (int waited = 0; got != want && waited < 5000; waited += 20) {
    usleep(20 * 1000);
    got = Row(s, row);
  }
  EXPECT_EQ(got, want) << "row " << row << "\n" << TmuxCapture(s);
}

// The entry as the list shows it between the side frames.
std::string Entry(const std::string& desc, const std::string& tag, const std::string& numbers) {
  char line[128];
  // Each text is padded and cut to its column: 2 cells for the frame and a blank, 40, 1, 20, 1,
  // then 15 for the numbers and 1 for the closing frame make 80. A frame character takes three
  // bytes but one cell, so the buffer needs more than 80 bytes.
  snprintf(line, sizeof line, "│ %-40.40s %-20.20s %s│", desc.c_str(), tag.c_str(),
           numbers.c_str());
  return line;
}

// This is 15 cells wide like the result of Numbers, so the closing frame stays in column 79.
const std::string kUnscanned = "     -      -  ";

std::string Numbers(char mark, long fresh, long last) {
  char text[32];
  // The mark is followed by two numbers of five cells with two blanks after each: Numbers('*', 9,
  // 3) has the 9 in the sixth cell and the 3 in the thirteenth.
  snprintf(text, sizeof text, "%c%5ld  %5ld  ", mark, fresh, last);
  return text;
}

TEST(AreasE2E, ThreeAreasThenScanFillsTheCounts) {
  Node node;
  node.Echo("Squish echo", "SQ.ECHO", node.Squish("echo", "echo", 3));
  CopyTestData("fixtures/msg/echomail", node.home / "msgecho");
  node.Echo("Msg echo", "MSG.ECHO", node.home / "msgecho", false);
  // No base is created at this path. The area is listed all the same, and the scan shows it with
  // zero counts.
  node.lines.push_back("LOCALAREA \"Not written yet\" LOCAL " + node.home / "local");
  TmuxSession s = node.Start();
  ASSERT_TRUE(TmuxWaitFor(s, "└", 5000)) << TmuxCapture(s);

  std::vector<std::string> lines = TmuxCaptureLines(s);
  EXPECT_EQ(TmuxTextAt(lines, 0, 1, 78), kHeader);
  EXPECT_EQ(TmuxCellAt(lines, 1, 0), "┌");
  EXPECT_EQ(TmuxCellAt(lines, 1, 79), "┐");
  // Three areas fill rows 2 to 4, so the frame closes on row 5 and the row below it is empty.
  EXPECT_EQ(TmuxCellAt(lines, 5, 0), "└");
  EXPECT_EQ(TmuxCellAt(lines, 5, 79), "┘");
  EXPECT_EQ(TmuxTextAt(lines, 6, 0, 80), std::string(80, ' '));
  EXPECT_EQ(TmuxTextAt(lines, 2, 0, 80), Entry("Squish echo", "SQ.ECHO", kUnscanned));
  EXPECT_EQ(TmuxTextAt(lines, 3, 0, 80), Entry("Msg echo", "MSG.ECHO", kUnscanned));
  EXPECT_EQ(TmuxTextAt(lines, 4, 0, 80), Entry("Not written yet", "LOCAL", kUnscanned));

  TmuxSendKey(s, "M-s");
  // The fixture has 12 messages, so a last read message of 3 leaves 9 new ones.
  ASSERT_TRUE(TmuxWaitFor(s, Entry("Squish echo", "SQ.ECHO", Numbers('*', 9, 3)), 5000))
      << TmuxCapture(s);
  // The *.MSG area has a count now; no lastread file yet.
  ExpectRow(s, 4, Entry("Not written yet", "LOCAL", Numbers(' ', 0, 0)));
  std::string msg = Row(s, 3);
  EXPECT_EQ(msg.find(kUnscanned), std::string::npos) << msg;
  // Column 64 is the first cell of the numbers, where the mark for new mail stands.
  EXPECT_EQ(TmuxCellAt(TmuxCaptureLines(s), 3, 64), "*");

  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, 5000), 0);
}

TEST(AreasE2E, FortyAreasWrapAroundAndTagSearch) {
  Node node;
  for (int i = 0; i < 40; ++i) {
    std::string n = std::to_string(i);
    std::string tag = (i < 10 ? "ECHO0" : "ECHO") + n;
    node.Echo("Area " + n, tag, node.Squish("echo", "a" + n, -1));
  }
  TmuxSession s = node.Start();
  ASSERT_TRUE(TmuxWaitFor(s, "└", 5000)) << TmuxCapture(s);
  std::vector<std::string> lines = TmuxCaptureLines(s);
  EXPECT_EQ(TmuxCellAt(lines, 23, 0), "└");
  EXPECT_EQ(TmuxTextAt(lines, 2, 0, 80), Entry("Area 0", "ECHO00", kUnscanned));
  EXPECT_EQ(TmuxTextAt(lines, 22, 0, 80), Entry("Area 20", "ECHO20", kUnscanned));
  EXPECT_EQ(TmuxTextAt(lines, 24, 0, 13), " Enter: read ") << "the key hint on the last row";

  // Up on the first entry: the last page, the last entry chosen.
  TmuxSendKey(s, "Up");
  ASSERT_TRUE(TmuxWaitFor(s, Entry("Area 19", "ECHO19", kUnscanned), 5000)) << TmuxCapture(s);
  ExpectRow(s, 22, Entry("Area 39", "ECHO39", kUnscanned));
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Area: Area 39 ", 5000)) << TmuxCapture(s);
  TmuxSendKey(s, "Escape");
  ASSERT_TRUE(TmuxWaitFor(s, "Area description:", 5000)) << TmuxCapture(s);

  // Down on the last entry: back to the first.
  TmuxSendKey(s, "Down");
  ASSERT_TRUE(TmuxWaitFor(s, Entry("Area 0", "ECHO00", kUnscanned), 5000)) << TmuxCapture(s);

  // "echo3" finds ECHO30 on the last page; Ctrl-L the next one, ECHO31.
  TmuxSend(s, "echo3");
  ASSERT_TRUE(TmuxWaitFor(s, "[echo3               ]", 5000)) << TmuxCapture(s);
  EXPECT_EQ(TmuxTextAt(TmuxCaptureLines(s), 1, 42, 22), "[echo3               ]");
  ASSERT_TRUE(TmuxWaitFor(s, Entry("Area 19", "ECHO19", kUnscanned), 5000)) << TmuxCapture(s);
  TmuxSendKey(s, "C-l");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Area: Area 31 ", 5000)) << TmuxCapture(s);
  TmuxSendKey(s, "Escape");
  ASSERT_TRUE(TmuxWaitFor(s, "Area description:", 5000)) << TmuxCapture(s);
  // The search text was cleared on entry: the frame line is whole again.
  std::string frameLine = "┌";
  for (int i = 0; i < 78; ++i) frameLine += "─";
  ExpectRow(s, 1, frameLine + "┐");

  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, 5000), 0);
}

TEST(AreasE2E, AltXAsksWhenConfirmExitIsSet) {
  Node node;
  node.lines.push_back("CONFIRM_EXIT yes");
  node.Echo("Squish echo", "SQ.ECHO", node.Squish("echo", "echo", 0));
  TmuxSession s = node.Start();
  ASSERT_TRUE(TmuxWaitFor(s, "Area description:", 5000)) << TmuxCapture(s);
  // The whole screen is kept to prove that answering "n" puts back what the question covered.
  std::string before = TmuxCapture(s);

  TmuxSendKey(s, "M-x");
  ASSERT_TRUE(TmuxWaitFor(s, "Sure you want to leave Kelpo? (y/N)", 5000)) << TmuxCapture(s);
  TmuxSend(s, "n");
  ASSERT_TRUE(TmuxWaitGone(s, "Sure you want to leave", 5000)) << TmuxCapture(s);
  // The question can be gone before the list is fully repainted, so the screen is polled instead
  // of captured once.
  EXPECT_EQ(WaitForScreen(s, before, 2000), before);

  TmuxSendKey(s, "M-x");
  ASSERT_TRUE(TmuxWaitFor(s, "Sure you want to leave Kelpo? (y/N)", 5000)) << TmuxCapture(s);
  TmuxSend(s, "y");
  EXPECT_EQ(TmuxWaitExit(s, 5000), 0);
}

TEST(AreasE2E, StartupPersonalScanShowsMessagesToEveryName) {
  Node node;
  node.lines.push_back("STARTUP_SCAN personal");
  // Messages 4990 and 5000 of `big` are new and to "Sysop Name" (4980 is
  // already read), the user's second name.
  node.Echo("Big area", "BIG", node.Squish("big", "big", 4985));
  TmuxSession s = node.Start();
  ASSERT_TRUE(TmuxWaitFor(s, "Current:  4990", 5000)) << TmuxCapture(s);
  EXPECT_NE(TmuxCapture(s).find("Sysop Name"), std::string::npos);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Current:  5000", 5000)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  EXPECT_TRUE(TmuxWaitFor(s, "Personal scan done: 2 messages to you", 5000)) << TmuxCapture(s);
  ASSERT_TRUE(TmuxWaitFor(s, "Area description:", 5000)) << TmuxCapture(s);
  ExpectRow(s, 2, Entry("Big area", "BIG", Numbers('*', 15, 4985)));
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, 5000), 0);
}

TEST(AreasE2E, EscEndsThePersonalScan) {
  Node node;
  node.Echo("First big", "BIG1", node.Squish("big", "big1", 4985));
  node.Echo("Second big", "BIG2", node.Squish("big", "big2", 4985));
  TmuxSession s = node.Start();
  ASSERT_TRUE(TmuxWaitFor(s, "Area description:", 5000)) << TmuxCapture(s);
  TmuxSendKey(s, "M-p");
  ASSERT_TRUE(TmuxWaitFor(s, "Current:  4990", 5000)) << TmuxCapture(s);
  EXPECT_NE(TmuxCapture(s).find("Area: First big"), std::string::npos);
  TmuxSendKey(s, "Escape");
  ASSERT_TRUE(TmuxWaitFor(s, "Area description:", 5000)) << TmuxCapture(s);
  ExpectRow(s, 2, Entry("First big", "BIG1", Numbers('*', 15, 4985)));
  ExpectRow(s, 3, Entry("Second big", "BIG2", kUnscanned));
  EXPECT_EQ(TmuxCapture(s).find("Personal scan done"), std::string::npos) << "a scan ended early is no scan done";
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, 5000), 0);
}

TEST(AreasE2E, PlusAndMinusGoToTheNextAreaWithMail) {
  Node node;
  node.Echo("First", "FIRST", node.Squish("echo", "first", 0));
  // All 12 messages count as read here, so both "+" and "-" have an area to pass over.
  node.Echo("All read", "READ", node.Squish("echo", "read", 12));
  node.Echo("Third", "THIRD", node.Squish("echo", "third", 0));
  TmuxSession s = node.Start();
  ASSERT_TRUE(TmuxWaitFor(s, "Area description:", 5000)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Area: First ", 5000)) << TmuxCapture(s);
  TmuxSend(s, "+");
  ASSERT_TRUE(TmuxWaitFor(s, "Area: Third ", 5000)) << TmuxCapture(s);
  TmuxSend(s, "-");
  ASSERT_TRUE(TmuxWaitFor(s, "Area: First ", 5000)) << TmuxCapture(s);
  // Nothing before the first area: back to the list.
  TmuxSend(s, "-");
  ASSERT_TRUE(TmuxWaitFor(s, "Area description:", 5000)) << TmuxCapture(s);
  // The skipped area was not opened, but looking for new mail has counted it, so its numbers
  // replace the dashes.
  ExpectRow(s, 3, Entry("All read", "READ", Numbers(' ', 0, 12)));
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, 5000), 0);
}

TEST(AreasE2E, HelpAndALargerScreen) {
  Node node;
  for (int i = 0; i < 60; ++i) {
    std::string n = std::to_string(i);
    node.Echo("Area " + n, "T" + n, node.home / ("none" + n));
  }
  WriteFile(node.home / "kelpo.hlp", ReadFile(std::string(KELPO_BUILD_DIR) + "/kelpo.hlp"));
  TmuxSession s = node.Start(132, 50);
  ASSERT_TRUE(TmuxWaitFor(s, "└", 5000)) << TmuxCapture(s);
  // The list takes the width (the description column grows) and the height
  // (46 rows).
  std::vector<std::string> lines = TmuxCaptureLines(s);
  EXPECT_EQ(TmuxCellAt(lines, 1, 131), "┐");
  EXPECT_EQ(TmuxCellAt(lines, 48, 0), "└");
  EXPECT_EQ(TmuxTextAt(lines, 47, 0, 10), "│ Area 45 ");
  EXPECT_EQ(TmuxTextAt(lines, 10, 95, 3), "T8 ") << "the tag column moved right";
  std::string before = TmuxCapture(s);

  TmuxSendKey(s, "F1");
  ASSERT_TRUE(TmuxWaitFor(s, "Kelpo - the area list", 5000)) << TmuxCapture(s);
  TmuxSend(s, " ");
  ASSERT_TRUE(TmuxWaitGone(s, "Kelpo - the area list", 5000)) << TmuxCapture(s);
  EXPECT_EQ(WaitForScreen(s, before, 2000), before);

  TmuxSendKey(s, "End");
  ASSERT_TRUE(TmuxWaitFor(s, "│ Area 59 ", 5000)) << TmuxCapture(s);
  EXPECT_EQ(TmuxTextAt(TmuxCaptureLines(s), 2, 0, 10), "│ Area 14 ");
  EXPECT_EQ(TmuxTextAt(TmuxCaptureLines(s), 47, 0, 10), "│ Area 59 ");
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, 5000), 0);
}

}  // namespace

TEST(AreasE2E, AnAreaThatCannotBeEnteredSaysWhyAndHasItsMaintenanceMenu) {
  Node node;
  // A pack cut off between its two renames long ago, with a new data file
  // whose chain is broken and a temporary index that is cut short: nothing
  // can finish it.
  std::string base = node.Squish("echo-killed", "cut", 0);
  std::string packed = node.Squish("echo", "packed", -1);
  std::string sqd = ReadFile(packed + ".sqd");
  sqd[752] = 0;  // the second frame's id
  WriteFile(base + ".sqd", sqd);
  WriteFile(base + "_tmp.sqi", ReadFile(packed + ".sqi").substr(0, 24));
  struct timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  utimensat(AT_FDCWD, (base + "_tmp.sqi").c_str(), old, 0);
  node.Echo("Cut off", "CUT", base);
  TmuxSession s = node.Start();
  ASSERT_TRUE(TmuxWaitFor(s, "Cut off", 5000)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  // What was found, then what to run, each in a box the user sees.
  ASSERT_TRUE(TmuxWaitFor(s, "A pack of cut.sqd was cut off between its renames", 5000)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "new data file, old index, cut_tmp.sqi incomplete", 5000)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "remove cut_tmp.sqi and run the fix (Alt-U)", 5000)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Area description:", 5000)) << TmuxCapture(s);
  TmuxSendKey(s, "M-u");
  ASSERT_TRUE(TmuxWaitFor(s, "Fix message area", 5000)) << TmuxCapture(s);
  TmuxSendKey(s, "Escape");
  ASSERT_TRUE(TmuxWaitGone(s, "Fix message area", 5000)) << TmuxCapture(s);
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, 5000), 0) << TmuxCapture(s);
}
