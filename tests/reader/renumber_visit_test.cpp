// A packer renumbers the open area while a message is on the screen: every
// step of the visit still acts on the message that was shown.
#include <string>
#include <vector>

#include "support/headless.h"
#include "areas/areas.h"
#include "gtest/gtest.h"
#include "reader/reader.h"
#include "reader/visit_support.h"
#include "screen/screen.h"
#include "store/store.h"
#include "support/squish_packer.h"

namespace {

struct Stored {
  std::string from;
  dword attr = 0;
};

std::vector<Stored> Contents(const std::string& base) {
  std::vector<Stored> out;
  MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  if (!area) return out;
  for (dword n = 1; n <= area->num_msg; ++n) {
    MSGH* msg = MsgOpenMsg(area, MOPEN_READ, n);
    XMSG x;
    if (msg && MsgReadMsg(msg, &x, 0, 0, nullptr, 0, nullptr) >= 0) out.push_back({x.from, x.attr});
    if (msg) MsgCloseMsg(msg);
  }
  MsgCloseArea(area);
  return out;
}

const Stored* Find(const std::vector<Stored>& all, const std::string& from) {
  for (const Stored& s : all)
    if (s.from == from) return &s;
  return nullptr;
}

// The echo fixture; at the first key read on the message screen the packer
// purges uids 2 and 4: uids 1 3 5 6 7 8 9 10 11 12 become 1..10.
struct RenumberVisit : ::testing::Test {
  TempDir dir;
  std::string base;
  Area area;
  bool packed = false;
  void SetUp() override {
    ResetHeadless();
    MINF minf;
    MsgOpenApi(&minf);
    TestRun().startInListMode = true;
    base = dir / "echo";
    CopyTestData("fixtures/squish/echo.sqd", base + ".sqd");
    CopyTestData("fixtures/squish/echo.sqi", base + ".sqi");
    area = SquishArea(base);
    StartUpSettings().flags &= ~CONFIRM_DELETE;
    HeadlessOnKeyRead([this] {
      if (!packed) packed = PackSquishBase(base, [](UMSGID u) { return u != 2 && u != 4; });
    });
  }
  Command Visit(UMSGID lastread, std::initializer_list<int> keys) {
    for (int key : keys) HeadlessPushKey(key);
    WriteSquishLastread(base, lastread);
    Command code = RunAreaVisit(TestRun(), &area);
    EXPECT_TRUE(packed);
    EXPECT_EQ(HeadlessKeysLeft(), 0u);
    return code;
  }
};

TEST_F(RenumberVisit, DeleteRemovesTheShownMessage) {
  // "Frank Empty" is uid 8 when shown; after the pack uid 8 is "Grace Long".
  EXPECT_EQ(Visit(8, {'d', K_ESC}), Command::LeaveArea);
  std::vector<Stored> left = Contents(base);
  EXPECT_EQ(left.size(), 9u);
  EXPECT_EQ(Find(left, "Frank Empty"), nullptr);
  EXPECT_NE(Find(left, "Grace Long"), nullptr);
  // The reader went on with the next message, "Point User" (new uid 7).
  EXPECT_EQ(ReadSquishLastread(base), 7u);
}

TEST_F(RenumberVisit, MarkUnreceivedChangesTheShownMessage) {
  // "Grace Long" (uid 10, received) is shown; uid 10 is "Old Timer" after.
  EXPECT_EQ(Visit(10, {21, K_ESC}), Command::LeaveArea);
  std::vector<Stored> now = Contents(base);
  ASSERT_NE(Find(now, "Grace Long"), nullptr);
  EXPECT_EQ(Find(now, "Grace Long")->attr & MSGREAD, 0u);
  EXPECT_EQ(Find(now, "Old Timer")->attr & MSGREAD, 0u);
  EXPECT_EQ(Find(now, "Point User")->attr, 197003u);  // untouched
  EXPECT_EQ(ReadSquishLastread(base), 8u);
}

TEST_F(RenumberVisit, NextMessageAndItsReceivedMarkFollowTheShownOne) {
  // "Sysop Name" (uid 5) is shown; Right goes to "Dave Other", addressed to
  // the user, whose received mark is set when he is shown.
  StartUpSettings().names[0].name = "Sysop Name";
  StartUpSettings().akas[0] = NETADDR{2, 5020, 1, 0};
  EXPECT_EQ(Visit(5, {K_RIGHT, K_ESC}), Command::LeaveArea);
  std::vector<Stored> now = Contents(base);
  EXPECT_NE(Find(now, "Dave Other")->attr & MSGREAD, 0u);
  EXPECT_EQ(Find(now, "Eve Plain")->attr & MSGREAD, 0u);
  EXPECT_EQ(ReadSquishLastread(base), 4u);
}

TEST_F(RenumberVisit, LastreadOnLeavingIsTheShownMessagesNewUid) {
  EXPECT_EQ(Visit(8, {K_ESC}), Command::LeaveArea);
  EXPECT_EQ(ReadSquishLastread(base), 6u);
}

TEST_F(RenumberVisit, LastreadOfAPurgedMessageStaysAsThePackerWroteIt) {
  // "Carol Tester" (uid 4) is purged; the packer turned the slot into the
  // new uid of the message before it.
  EXPECT_EQ(Visit(4, {K_ESC}), Command::LeaveArea);
  EXPECT_EQ(ReadSquishLastread(base), 2u);
}

TEST_F(RenumberVisit, ReplyLinkBackUsesTheRenumberedLink) {
  // "Dave Other" (uid 6) answers uid 5 "Sysop Name"; after the pack the
  // link reads 3, and uid 5 names "Eve Plain".
  EXPECT_EQ(Visit(6, {K_CTRL_LEFT, K_ESC}), Command::LeaveArea);
  EXPECT_EQ(ReadSquishLastread(base), 3u);
}

TEST_F(RenumberVisit, ReplyLinkForwardUsesTheRenumberedLink) {
  // "Sysop Name" (uid 5) has the reply uid 6, "Dave Other", uid 4 after the
  // pack; uid 6 then names "Frank Empty".
  EXPECT_EQ(Visit(5, {K_CTRL_RIGHT, K_ESC}), Command::LeaveArea);
  EXPECT_EQ(ReadSquishLastread(base), 4u);
}

}  // namespace

namespace {

TEST_F(RenumberVisit, ReplyLinkOfAPurgedMessageSaysSoAndStays) {
  // "Bob Sample" (uid 2, answers uid 1) is purged while shown: Ctrl-Left
  // must not follow his old link, which now names another message.
  bool boxShown = false;
  HeadlessOnKeyRead([this, &boxShown] {
    if (!packed) packed = PackSquishBase(base, [](UMSGID u) { return u != 2 && u != 4; });
    boxShown = boxShown || ScreenShows("Message not found");
  });
  EXPECT_EQ(Visit(2, {K_CTRL_LEFT, K_ENTER, K_ESC}), Command::LeaveArea);
  EXPECT_TRUE(boxShown);
  EXPECT_NE(ScreenText().find("Bob Sample"), std::string::npos) << ScreenText();
}

}  // namespace
