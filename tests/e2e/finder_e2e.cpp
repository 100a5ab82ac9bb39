// The indexed search, the thread view and the ignore rules in the real
// binary: a node of two Squish areas written through the library, keys in
// through tmux, the pane and the lastread files read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/tmux_session.h"
#include "finder/finder_fixture.h"
#include "support/test_support.h"

namespace {

constexpr int kWait = 5000;

UMSGID SqlSlot0(const std::string& base) {
  std::string bytes = ReadFile(base + ".sql");
  if (bytes.size() < 4) return 0;
  return (UMSGID)(uint8_t)bytes[0] | (UMSGID)(uint8_t)bytes[1] << 8 | (UMSGID)(uint8_t)bytes[2] << 16 |
         (UMSGID)(uint8_t)bytes[3] << 24;
}

struct FinderNode : ::testing::Test {
  TempDir home;
  std::string general, linux_;
  TmuxSession s;
  void SetUp() override {
    MINF minf;
    MsgOpenApi(&minf);
    std::filesystem::create_directory(home / "mail");
    general = home / "mail/general";
    linux_ = home / "mail/linux";
    ASSERT_TRUE(AddMail(general, MSGTYPE_SQUISH, Mail{"Ann Lee", "All", "Kelp forests", "Giant kelp grows fast.\r", 2024, 1, 5}));
    ASSERT_TRUE(AddMail(general, MSGTYPE_SQUISH, Mail{"Bob Ray", "All", "Weather", "Rain all week.\r", 2024, 1, 6}));
    ASSERT_TRUE(AddMail(linux_, MSGTYPE_SQUISH, Mail{"Cy Dee", "Ann Lee", "Re: Kelp", "Kelp on a Linux box?\r", 2024, 2, 1}));
    ASSERT_TRUE(AddMail(linux_, MSGTYPE_SQUISH, Mail{"Dan Fox", "All", "Kernels", "New kernel out.\r", 2024, 2, 2}));
  }
  void Start(const std::string& extraConfig = "") {
    WriteFile(home / "kelpo.cfg", "NAME \"Sysop Name\"\nADDRESS 2:250/100\n"
                                  "ECHOAREA \"General talk\" GENERAL " + general + " -$\n"
                                  "ECHOAREA \"Linux talk\" LINUX " + linux_ + " -$\n" + extraConfig);
    s = TmuxStart(std::string(KELPO_BINARY) + " -c" + home.path, 80, 25, home.path);
    ASSERT_FALSE(s.name.empty());
    ASSERT_TRUE(TmuxWaitFor(s, "LINUX", kWait)) << TmuxCapture(s);
  }
  void Key(const std::string& name, const std::string& thenShown) {
    TmuxSendKey(s, name);
    ASSERT_TRUE(TmuxWaitFor(s, thenShown, kWait)) << name << "\n" << TmuxCapture(s);
  }
  std::string Row(int row) { return TmuxCaptureLines(s)[(size_t)row]; }
  void Quit() {
    TmuxSendKey(s, "M-x");
    EXPECT_EQ(TmuxWaitExit(s, kWait), 0) << TmuxCapture(s);
  }
};

TEST_F(FinderNode, SearchFindsMailAcrossAreasNewestFirstAndOpensIt) {
  Start();
  Key("M-g", "Find:");
  TmuxSend(s, "kelp");
  Key("Enter", "Found: kelp");
  EXPECT_EQ(Row(1).substr(0, 61), " LINUX            01 Feb 24  Cy Dee                Re: Kelp  ");
  EXPECT_EQ(Row(2).substr(0, 61), " GENERAL          05 Jan 24  Ann Lee               Kelp fores");
  EXPECT_EQ(Row(3), std::string(80, ' '));
  // Enter reads the older hit in its area; leaving keeps it as the lastread.
  TmuxSendKey(s, "Down");
  Key("Enter", "Area: General talk");
  EXPECT_TRUE(TmuxWaitFor(s, "Current:     1, high:     2", kWait)) << TmuxCapture(s);
  EXPECT_NE(TmuxCapture(s).find("Giant kelp grows fast."), std::string::npos);

  // From the reader: a query without hits says so, and Esc comes back.
  Key("g", "Find:");
  TmuxSendKey(s, "C-y");
  TmuxSend(s, "-kelp weather");
  Key("Enter", "Found: -kelp weather");
  EXPECT_NE(Row(1).find("Weather"), std::string::npos) << TmuxCapture(s);
  TmuxSendKey(s, "Escape");
  ASSERT_TRUE(TmuxWaitFor(s, "Find:", kWait, 1)) << TmuxCapture(s);
  TmuxSendKey(s, "C-y");
  TmuxSend(s, "nothing-like-this");
  Key("Enter", "No messages found");
  TmuxSendKey(s, "Escape");
  ASSERT_TRUE(TmuxWaitGone(s, "No messages found", kWait)) << TmuxCapture(s);
  Key("Escape", "Giant kelp grows fast.");
  Key("Escape", "LINUX");
  EXPECT_EQ(SqlSlot0(general), 1u);
  Quit();
}

}  // namespace
