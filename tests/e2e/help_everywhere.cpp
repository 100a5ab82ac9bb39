// F1 shows a help page in every screen that takes keys: header entry, the
// attribute menu, the information screen, the greetings editor, the move,
// copy and forward menu, the maintenance menu and the write-to-file prompt;
// after the page the screen goes on where it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "e2e/tmux_session.h"
#include "support/test_support.h"

namespace {

struct HelpEverywhere : ::testing::Test {
  TempDir home;
  TmuxSession s;
  void SetUp() override {
    s = TmuxStartOnDemo(home.path);
    ASSERT_FALSE(s.name.empty()) << "the demo node or the program did not start";
  }
  void Key(const std::string& key) { TmuxSendKey(s, key); }
  void Wait(const std::string& text) { ASSERT_TRUE(TmuxWaitFor(s, text, kTmuxWait)) << TmuxCapture(s); }
  // F1, the page with its title, a key to close it, and the screen below
  // still there.
  void Help(const std::string& title, const std::string& stillShown) {
    Key("F1");
    ASSERT_NO_FATAL_FAILURE(Wait(title));
    Key("Space");
    ASSERT_TRUE(TmuxWaitGone(s, title, kTmuxWait)) << TmuxCapture(s);
    ASSERT_NO_FATAL_FAILURE(Wait(stillShown));
  }
};

}  // namespace

TEST_F(HelpEverywhere, EveryScreenHasItsPage) {
  Key("Enter");  // the netmail area
  ASSERT_NO_FATAL_FAILURE(Wait("Area: Netmail"));

  Key("E");
  ASSERT_NO_FATAL_FAILURE(Wait("Type name or address to send to"));
  TmuxSend(s, "Mira");
  ASSERT_NO_FATAL_FAILURE(Help("Kelpo - writing a message: the header", "Type name or address to send to"));
  TmuxSend(s, " Olsen");  // the text typed before F1 is still in the field
  Key("Enter");
  ASSERT_NO_FATAL_FAILURE(Wait("<ENTER> to select"));
  Key("Enter");
  ASSERT_NO_FATAL_FAILURE(Wait("Give the subject"));
  TmuxSend(s, "Help test");
  Key("Enter");
  ASSERT_NO_FATAL_FAILURE(Wait("Press letter to toggle attributes"));
  ASSERT_NO_FATAL_FAILURE(Help("Kelpo - writing a message: the header", "Press letter to toggle attributes"));
  Key("Escape");
  ASSERT_TRUE(TmuxWaitGone(s, "Press letter to toggle attributes", kTmuxWait)) << TmuxCapture(s);

  Key("I");
  ASSERT_NO_FATAL_FAILURE(Wait("Message info:"));
  ASSERT_NO_FATAL_FAILURE(Help("Kelpo - message information", "Message info:"));
  Key("Escape");
  ASSERT_TRUE(TmuxWaitGone(s, "Message info:", kTmuxWait)) << TmuxCapture(s);

  Key("H");
  ASSERT_NO_FATAL_FAILURE(Wait("Start replies with:"));
  ASSERT_NO_FATAL_FAILURE(Help("Kelpo - the area's greetings and origin", "Start replies with:"));
  Key("Escape");
  ASSERT_TRUE(TmuxWaitGone(s, "Start replies with:", kTmuxWait)) << TmuxCapture(s);

  Key("M");
  ASSERT_NO_FATAL_FAILURE(Wait("[M]ove, [C]opy or [F]orward?"));
  ASSERT_NO_FATAL_FAILURE(Help("Kelpo - moving, copying, forwarding, upkeep", "[M]ove, [C]opy or [F]orward?"));
  Key("Escape");
  ASSERT_TRUE(TmuxWaitGone(s, "[M]ove, [C]opy", kTmuxWait)) << TmuxCapture(s);

  Key("W");
  ASSERT_NO_FATAL_FAILURE(Wait("Give the name of the file to write to:"));
  Key("C-y");
  TmuxSend(s, home / "not-written.txt");
  ASSERT_NO_FATAL_FAILURE(Help("Kelpo - typing in a field", "Give the name of the file to write to:"));
  for (const char* key : {"Up", "Tab", "F2"}) Key(key);  // none of them writes
  ASSERT_NO_FATAL_FAILURE(Wait("Give the name of the file to write to:"));
  Key("Escape");
  ASSERT_TRUE(TmuxWaitGone(s, "Give the name of the file", kTmuxWait)) << TmuxCapture(s);
  EXPECT_FALSE(access((home / "not-written.txt").c_str(), F_OK) == 0);
  EXPECT_FALSE(access((home / "kelpo.prn").c_str(), F_OK) == 0);

  // The maintenance menu of a Squish area (the local one, second row).
  Key("Escape");
  ASSERT_NO_FATAL_FAILURE(Wait("MIXED.CHARSETS"));
  Key("Down");
  Key("Enter");
  ASSERT_NO_FATAL_FAILURE(Wait("Area: Local notes"));
  Key("U");
  ASSERT_NO_FATAL_FAILURE(Wait("Pack message area"));
  ASSERT_NO_FATAL_FAILURE(Help("Kelpo - moving, copying, forwarding, upkeep", "Pack message area"));
  Key("Escape");
  ASSERT_TRUE(TmuxWaitGone(s, "Pack message area", kTmuxWait)) << TmuxCapture(s);
  Key("M-x");
  EXPECT_GE(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);
}
