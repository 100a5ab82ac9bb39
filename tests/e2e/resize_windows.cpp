// Every window that takes keys comes back after a resize: header entry with
// its typed text over an empty body, the attribute menu, the text search
// dialog and the file list of an attach. Each is compared
// cell by cell before and after a trip to 100x35 and back; at the larger size
// it is shown (not the message below it).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "support/test_support.h"

namespace {

struct ResizeWindows : ::testing::Test {
  TempDir home;
  TmuxSession s;
  void SetUp() override {
    s = TmuxStartOnDemo(home.path);
    ASSERT_FALSE(s.name.empty()) << "the demo node or the program did not start";
  }
  void Wait(const std::string& text) { ASSERT_TRUE(TmuxWaitFor(s, text, kTmuxWait)) << TmuxCapture(s); }
  // The screen as it is, then after 100x35 (where `shown` must be on it) and
  // back at 80x25: the same cells in the rows given (all when none are).
  void RoundTrip(const std::string& shown, std::vector<int> rows = {}) {
    if (rows.empty())
      for (int r = 0; r < 25; ++r) rows.push_back(r);
    TmuxWaitQuiet(s, 300, kTmuxWait);
    std::vector<std::string> before = TmuxCaptureLines(s);
    TmuxResize(s, 100, 35);
    std::string larger = TmuxWaitQuiet(s, 300, kTmuxWait);
    EXPECT_NE(larger.find(shown), std::string::npos) << larger;
    TmuxResize(s, 80, 25);
    std::string after = TmuxWaitQuiet(s, 300, kTmuxWait);
    std::vector<std::string> lines = TmuxCaptureLines(s);
    ASSERT_EQ(lines.size(), before.size());
    for (int r : rows) EXPECT_EQ(lines[(size_t)r], before[(size_t)r]) << "row " << r << "\n" << after;
  }
};

}  // namespace

TEST_F(ResizeWindows, HeaderEntryAndTheAttributeMenu) {
  TmuxSendKey(s, "Down");
  TmuxSendKey(s, "Down");
  TmuxSendKey(s, "Enter");  // FIDO.GENERAL
  ASSERT_NO_FATAL_FAILURE(Wait("Area: FIDO.GENERAL"));
  TmuxSend(s, "R");
  ASSERT_NO_FATAL_FAILURE(Wait("Type name of the person"));
  TmuxSend(s, "Typed");
  ASSERT_NO_FATAL_FAILURE(Wait("Typed"));
  ASSERT_NO_FATAL_FAILURE(RoundTrip("Typed"));
  TmuxSendKey(s, "Enter");
  ASSERT_NO_FATAL_FAILURE(Wait("Give the subject"));
  TmuxSendKey(s, "Enter");
  ASSERT_NO_FATAL_FAILURE(Wait("Press letter to toggle attributes"));
  ASSERT_NO_FATAL_FAILURE(RoundTrip("[O]rphan"));
  // The menu still takes its keys.
  TmuxSend(s, "p");
  ASSERT_NO_FATAL_FAILURE(Wait("Pvt"));
  TmuxSendKey(s, "Escape");
  TmuxSendKey(s, "M-x");
  EXPECT_GE(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);
}

TEST_F(ResizeWindows, TheSearchDialog) {
  TmuxSendKey(s, "Down");
  TmuxSendKey(s, "Down");
  TmuxSendKey(s, "Enter");
  ASSERT_NO_FATAL_FAILURE(Wait("Area: FIDO.GENERAL"));
  TmuxSend(s, "f");
  ASSERT_NO_FATAL_FAILURE(Wait("Search for:"));
  TmuxSend(s, "needle");
  ASSERT_NO_FATAL_FAILURE(RoundTrip("needle"));
  TmuxSendKey(s, "Escape");
  TmuxSendKey(s, "Escape");
  TmuxSendKey(s, "M-x");
  EXPECT_GE(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);
}

TEST_F(ResizeWindows, TheAttachFileList) {
  ASSERT_EQ(mkdir((home / "out").c_str(), 0755), 0);
  for (const char* name : {"alpha.zip", "beta.zip", "gamma.zip"}) WriteFile(home / ("out/" + std::string(name)), "x");
  TmuxSendKey(s, "Enter");  // the netmail area
  ASSERT_NO_FATAL_FAILURE(Wait("Area: Netmail"));
  TmuxSend(s, "E");
  ASSERT_NO_FATAL_FAILURE(Wait("Type name or address"));
  TmuxSend(s, "Mira Olsen");
  TmuxSendKey(s, "Enter");
  ASSERT_NO_FATAL_FAILURE(Wait("<ENTER> to select"));
  TmuxSendKey(s, "Enter");
  ASSERT_NO_FATAL_FAILURE(Wait("Give the subject"));
  TmuxSend(s, home / "out/*.zip");
  TmuxSendKey(s, "Enter");
  ASSERT_NO_FATAL_FAILURE(Wait("Press letter to toggle attributes"));
  TmuxSend(s, "a");
  TmuxSendKey(s, "Enter");
  ASSERT_NO_FATAL_FAILURE(Wait("CTRL-ENTER to accept"));
  TmuxSendKey(s, "Space");
  ASSERT_NO_FATAL_FAILURE(Wait("A total of 1 files selected"));
  // The header, the filespec window, the list and the hint (the attribute
  // menu left standing beside them before is not painted again).
  ASSERT_NO_FATAL_FAILURE(RoundTrip("gamma.zip", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 24}));
  TmuxSendKey(s, "Escape");  // back to the subject
  ASSERT_NO_FATAL_FAILURE(Wait("Give the subject"));
  TmuxSendKey(s, "Escape");
  TmuxSendKey(s, "M-x");
  EXPECT_GE(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);
}
