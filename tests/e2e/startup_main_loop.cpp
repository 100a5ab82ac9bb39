// The main loop with the real binary on real Squish bases: from the area list
// into a visit, straight on to the next or previous area with new mail, back
// to the list with the last visited area selected, and out.
#include <gtest/gtest.h>

#include <string>

#include "e2e/tmux_session.h"
#include "support/test_support.h"

namespace {

// Two echo areas made by the real tools, 12 and 5 messages, none read yet.
void WriteTwoAreaNode(const TempDir& home, const std::string& extra = "") {
  for (const char* ext : {"sqd", "sqi"}) {
    WriteFile(home / (std::string("one.") + ext), ReadFile(TestData(std::string("fixtures/squish/echo.") + ext)));
    WriteFile(home / (std::string("two.") + ext), ReadFile(TestData(std::string("fixtures/squish/limited.") + ext)));
  }
  WriteFile(home / "kelpo.cfg",
            "NAME \"Sam Sysop\"\n"
            "ADDRESS 2:280/5555\n"
            "ECHOAREA \"First echo\" ONE " + home.path + "/one -$\n"
            "ECHOAREA \"Second echo\" TWO " + home.path + "/two -$\n" + extra);
}

std::string Kelpo(const TempDir& home) { return std::string(KELPO_BINARY) + " -c" + home.path; }

}  // namespace

TEST(StartupMainLoop, NextAndPreviousAreaWithMailAndBackToTheList) {
  TempDir home;
  WriteTwoAreaNode(home);
  TmuxSession s = TmuxStart(Kelpo(home), 80, 25, home.path);
  ASSERT_TRUE(TmuxWaitFor(s, "Second echo", 10000)) << TmuxCapture(s);

  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Area: First echo", 10000)) << TmuxCapture(s);
  // '+' goes straight into the next area with unread mail.
  TmuxSend(s, "+");
  ASSERT_TRUE(TmuxWaitFor(s, "Area: Second echo", 10000)) << TmuxCapture(s);
  // '-' back to the previous one, which still has unread mail.
  TmuxSend(s, "-");
  ASSERT_TRUE(TmuxWaitFor(s, "Area: First echo", 10000)) << TmuxCapture(s);
  TmuxSend(s, "+");
  ASSERT_TRUE(TmuxWaitFor(s, "Area: Second echo", 10000)) << TmuxCapture(s);
  // Nothing after the last area: the list comes back...
  TmuxSend(s, "+");
  ASSERT_TRUE(TmuxWaitFor(s, "Area description", 10000)) << TmuxCapture(s);
  // ...with the area of the last visit selected, so Enter opens it again.
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Area: Second echo", 10000)) << TmuxCapture(s);
  // Esc leaves the visit for the list; Alt-X there ends the program.
  TmuxSendKey(s, "Escape");
  ASSERT_TRUE(TmuxWaitFor(s, "Area description", 10000)) << TmuxCapture(s);
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, 10000), 0) << TmuxCapture(s);
  // The visits stored their lastread pointers on the way.
  EXPECT_EQ(ReadFile(home / "one.sql").size(), 4u);
  EXPECT_EQ(ReadFile(home / "two.sql").size(), 4u);
}

TEST(StartupMainLoop, AltXInTheReaderEndsTheProgram) {
  TempDir home;
  WriteTwoAreaNode(home);
  TmuxSession s = TmuxStart(Kelpo(home), 80, 25, home.path);
  ASSERT_TRUE(TmuxWaitFor(s, "Second echo", 10000)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Area: First echo", 10000)) << TmuxCapture(s);
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, 10000), 0) << TmuxCapture(s);
  EXPECT_TRUE(TmuxWaitFor(s, KELPO_PROGRAM, 2000)) << TmuxCapture(s);
  EXPECT_EQ(TmuxFormat(s, "#{alternate_on}"), "0");
}

TEST(StartupMainLoop, PauseLeavesTheQueuedStartupScanToTheAreaList) {
  TempDir home;
  WriteTwoAreaNode(home, "STARTUP_SCAN yes\n");
  TmuxSession s = TmuxStart(std::string(KELPO_BINARY) + " -p -c" + home.path, 80, 25, home.path);
  ASSERT_TRUE(TmuxWaitFor(s, "Press a key..", 10000)) << TmuxCapture(s);
  EXPECT_FALSE(TmuxWaitFor(s, "Area description", 300)) << "the pause waits";
  // Enter ends the pause; had the list seen it, it would have opened an area.
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Area description", 10000)) << TmuxCapture(s);
  // Counted by the scan: all 12 messages of the first area are new.
  EXPECT_TRUE(TmuxWaitFor(s, "   12 ", 10000)) << TmuxCapture(s);
  EXPECT_EQ(TmuxCapture(s).find("Area: "), std::string::npos) << TmuxCapture(s);
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, 10000), 0) << TmuxCapture(s);
}
