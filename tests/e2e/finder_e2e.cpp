// The indexed search, the thread view and the ignore rules in the real
// binary: a node of a Squish and a JAM area written through the library,
// keys in through tmux, the pane and the lastread files read back.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "e2e/tmux_session.h"
#include "finder/finder_fixture.h"
#include "support/test_support.h"

namespace {

constexpr int kWait = 5000;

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
    ASSERT_TRUE(AddMail(linux_, MSGTYPE_JAM, Mail{"Cy Dee", "Ann Lee", "Re: Kelp", "Kelp on a Linux box?\r", 2024, 2, 1}));
    ASSERT_TRUE(AddMail(linux_, MSGTYPE_JAM, Mail{"Dan Fox", "All", "Kernels", "New kernel out.\r", 2024, 2, 2}));
  }
  void Start(const std::string& extraConfig = "") {
    WriteFile(home / "kelpo.cfg", "NAME \"Sysop Name\"\nADDRESS 2:250/100\n"
                                  "ECHOAREA \"General talk\" GENERAL " + general + " -$\n"
                                  "ECHOAREA \"Linux talk\" LINUX " + linux_ + " -J\n" + extraConfig);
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
  EXPECT_EQ(SquishLastreadSlot(general), 1u);

  // A hit in the JAM area opens there.
  Key("M-g", "Find:");
  TmuxSendKey(s, "C-y");
  TmuxSend(s, "\"linux box\"");
  Key("Enter", "Found: \"linux box\"");
  EXPECT_NE(Row(1).find("Re: Kelp"), std::string::npos) << TmuxCapture(s);
  Key("Enter", "Area: Linux talk");
  EXPECT_TRUE(TmuxWaitFor(s, "Kelp on a Linux box?", kWait)) << TmuxCapture(s);
  Quit();
}

TEST_F(FinderNode, AnIgnoredSenderIsCollapsedAndExpands) {
  // Mail from the ignored sender to the user stays in full.
  ASSERT_TRUE(AddMail(linux_, MSGTYPE_JAM, Mail{"Bob Ray", "Sysop Name", "For you", "Personal words.\r", 2024, 2, 3}));
  ASSERT_TRUE(AddMail(linux_, MSGTYPE_JAM, Mail{"Bob Ray", "All", "Old news", "Stale text.\r", 2024, 2, 4}));
  Start("IGNORE FROM \"bob*\"\n");
  Key("Enter", "Area: General talk");
  ASSERT_TRUE(TmuxWaitFor(s, "Giant kelp grows fast.", kWait)) << TmuxCapture(s);
  Key("Right", " Bob Ray  Weather  ignored");
  EXPECT_EQ(TmuxCapture(s).find("Rain all week."), std::string::npos);
  EXPECT_TRUE(TmuxWaitFor(s, "Current:     2, high:     2", kWait)) << TmuxCapture(s);
  Key("Enter", "Rain all week.");
  EXPECT_EQ(TmuxCapture(s).find("ignored"), std::string::npos);

  // List mode marks it; back in the reader it stays open for this run.
  Key("l", "Weather");
  EXPECT_NE(TmuxCapture(s).find("Bob Ray              ignored"), std::string::npos) << TmuxCapture(s);
  Key("Escape", "Rain all week.");

  // The other area: the ignored sender's mail to the user is shown in full;
  // Ctrl-O shows every ignored message in full, and again collapses them.
  Key("Escape", "LINUX");
  TmuxSendKey(s, "Down");
  Key("Enter", "Area: Linux talk");
  Key("C-End", " Bob Ray  Old news  ignored");
  Key("Left", "Personal words.");
  Key("Right", " Bob Ray  Old news  ignored");
  Key("C-o", "Stale text.");
  Key("C-o", " Bob Ray  Old news  ignored");
  EXPECT_EQ(TmuxCapture(s).find("Stale text."), std::string::npos);
  Quit();
}

}  // namespace

namespace {

// The demo node's conversation in FIDO.NEWS, with its answer in RETRO.BBS.
struct DemoThread : ::testing::Test {
  TempDir home;
  TmuxSession s;
  void SetUp() override {
    ASSERT_TRUE(WriteDemoNode(home.path));
    // The answer in RETRO.BBS is left unread.
    std::string retro = home.path + "/mail/retro.bbs";
    UMSGID last = SquishLastreadSlot(retro);
    ASSERT_GT(last, 1u);
    UMSGID before = last - 1;
    std::string slot(4, '\0');
    for (int i = 0; i < 4; ++i) slot[(size_t)i] = (char)(before >> (8 * i));
    std::string sql = ReadFile(retro + ".sql");
    WriteFile(retro + ".sql", slot + sql.substr(4));
    s = TmuxStartOnNode(home.path);
    ASSERT_FALSE(s.name.empty());
  }
  void Key(const std::string& name, const std::string& thenShown) {
    TmuxSendKey(s, name);
    ASSERT_TRUE(TmuxWaitFor(s, thenShown, kWait)) << name << "\n" << TmuxCapture(s);
  }
  // The sender's column of a thread line: after the mark, the indentation
  // and the date.
  static std::string Sender(const std::string& row, int depth) { return row.substr(13 + 2 * (size_t)depth, 20); }
};

TEST_F(DemoThread, TheReplyChainIsDrawnAsATreeAndOpensAcrossAreas) {
  // FIDO.NEWS is the sixth area; its lastread is the last reply.
  TmuxSendKey(s, "Home");
  for (int i = 0; i < 5; ++i) TmuxSendKey(s, "Down");
  Key("Enter", "Area: FIDO.NEWS");
  ASSERT_TRUE(TmuxWaitFor(s, "Which weekend exactly?", kWait)) << TmuxCapture(s);
  Key("C-t", "Thread of \"Re: Moving the hub to a new host\": 5 messages");
  std::vector<std::string> rows = TmuxCaptureLines(s);
  struct Row {
    int depth;
    const char* from;
    const char* subject;
    bool unread;
  } expected[] = {
      {0, "Harald Kuhn", "Moving the hub to a new host", false},
      {1, "Mira Olsen", "Re: Moving the hub to a new host", false},
      {2, "Jean-Luc Faure", "Re: Moving the hub to a new host", false},
      // Cut at the screen's edge.
      {3, "Annika Berg", "[RETRO.BBS] Re: Moving the hub to a new", true},
      {1, "Tomasz Nowak", "Re: Moving the hub to a new host", false},
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Row& e = expected[i];
    const std::string& row = rows[i + 1];
    EXPECT_EQ(row.substr(0, 1), e.unread ? "*" : " ") << row;
    EXPECT_EQ(row.substr(1, 2 * (size_t)e.depth), std::string(2 * (size_t)e.depth, ' ')) << row;
    EXPECT_EQ(Sender(row, e.depth), (e.from + std::string(20 - std::strlen(e.from), ' '))) << row;
    EXPECT_EQ(row.substr(13 + 2 * (size_t)e.depth + 22, std::strlen(e.subject)), e.subject) << row;
  }
  EXPECT_EQ(rows[6], std::string(80, ' '));

  // Esc goes back to it; Up and Enter open another of the same area.
  Key("Escape", "Which weekend exactly?");
  Key("C-t", "Thread of");
  TmuxSendKey(s, "Up");
  TmuxSendKey(s, "Up");
  Key("Enter", "It did last time, for a month or so.");
  EXPECT_TRUE(TmuxWaitFor(s, "Area: FIDO.NEWS", kWait)) << TmuxCapture(s);

  // The answer in the other echo: the visit goes there.
  Key("C-t", "Thread of");
  TmuxSendKey(s, "Down");
  Key("Enter", "old BBS boxes make good hubs too.");
  EXPECT_TRUE(TmuxWaitFor(s, "Area: RETRO.BBS", kWait)) << TmuxCapture(s);
  Key("Escape", "Area description:");
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, kWait), 0) << TmuxCapture(s);
  // Read there as after Goto: the lastread is the answer now.
  std::string retro = home.path + "/mail/retro.bbs";
  MINF minf;
  MsgOpenApi(&minf);
  MSGA* a = MsgOpenArea(retro.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_TRUE(a);
  EXPECT_EQ(SquishLastreadSlot(retro), MsgMsgnToUid(a, a->num_msg));
  MsgCloseArea(a);
}

}  // namespace
