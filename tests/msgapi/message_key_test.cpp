// Finding a shown message again after another program renumbered the area,
// and the kill and header edits that act on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "msgapi/msgapi.h"
#include "squish_validate.h"
#include "support/squish_packer.h"
#include "support/test_support.h"

namespace {

// Checks that a key taken from a message on display still leads to that message, and to no other,
// after the area changes under an open handle. Each test gets its keys from ShowMessage, in most
// cases changes the area next, by packing the Squish base or renaming *.MSG files, and then hands
// the key to MsgFindKey, MsgEditKey or MsgKillKey. Keys must be made before the change, since they
// carry the old uid and epoch. The Squish tests share the fixture's open area, which is not
// reopened after a pack.
struct Shown {
  XMSG x;
  MSGKEY key;
};

// Reads only the header and control information, which is what the key is built from; the text is
// left out. If the message can't be opened, the test is marked failed and the Shown comes back
// without a key.
Shown ShowMessage(MSGA* area, dword n) {
  Shown s;
  MSGH* msg = MsgOpenMsg(area, MOPEN_READ, n);
  EXPECT_NE(msg, nullptr) << n;
  if (!msg) return s;
  int32_t clen = MsgGetCtrlLen(msg);
  // A negative length would turn into a huge size, so it counts as no control information.
  std::string ctrl(clen > 0 ? clen : 0, '\0');
  MsgReadMsg(msg, &s.x, 0, 0, nullptr, (dword)ctrl.size(), ctrl.data());
  MsgCloseMsg(msg);
  MsgMakeKey(area, n, &s.x, ctrl.data(), (dword)ctrl.size(), &s.key);
  return s;
}

std::vector<std::string> Senders(MSGA* area) {
  std::vector<std::string> out;
  for (dword n : MsgListNumbers(area)) {
    MSGH* msg = MsgOpenMsg(area, MOPEN_READ, n);
    XMSG x;
    if (msg && MsgReadMsg(msg, &x, 0, 0, nullptr, 0, nullptr) >= 0) out.push_back(x.from);
    if (msg) MsgCloseMsg(msg);
  }
  return out;
}

// The echo fixture: twelve messages, uids 1..12; the packer purges uids 2
// and 4, so uid 8 ("Frank Empty") becomes 6 and uid 8 then names the old
// uid 10 ("Grace Long").
struct RenumberTest : ::testing::Test {
  TempDir dir;
  std::string base;
  MSGA* area = nullptr;
  void SetUp() override {
    CopySquishBase("fixtures/squish", "echo", dir.path);
    base = dir / "echo";
    area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    ASSERT_NE(area, nullptr);
  }
  void TearDown() override {
    // A test that closes the area itself must set it to null, or it would be closed twice here.
    if (area) MsgCloseArea(area);
  }
  // The ASSERT only leaves Pack itself, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
  // stop as well.
  void Pack() { ASSERT_TRUE(PackSquishBase(base, [](UMSGID u) { return u != 2 && u != 4; })); }
};

TEST_F(RenumberTest, KeyFollowsTheMessageNotTheUid) {
  Shown frank = ShowMessage(area, 8);
  ASSERT_STREQ(frank.x.from, "Frank Empty");
  ASSERT_EQ(frank.key.uid, 8u);
  dword epoch = MsgEpoch(area);
  EXPECT_EQ(MsgFindKey(area, &frank.key), 8u);  // nothing changed: found by its uid
  ASSERT_NO_FATAL_FAILURE(Pack());
  // Two purged uids lay below 8, so 8 - 2 = 6. The lookup also writes the new uid and epoch back
  // into the key, as the next checks show.
  EXPECT_EQ(MsgFindKey(area, &frank.key), 6u);
  EXPECT_EQ(frank.key.uid, 6u);
  EXPECT_NE(MsgEpoch(area), epoch);
  EXPECT_EQ(frank.key.epoch, MsgEpoch(area));
  EXPECT_STREQ(ShowMessage(area, MsgUidToMsgn(area, 8, UID_EXACT)).x.from, "Grace Long");
}

TEST_F(RenumberTest, KillAndEditsActOnTheShownMessage) {
  Shown frank = ShowMessage(area, 8);
  Shown grace = ShowMessage(area, 10);
  ASSERT_NO_FATAL_FAILURE(Pack());
  MSGEDIT unreceived;
  unreceived.clear_attr = MSGREAD;
  ASSERT_EQ(MsgEditKey(area, &grace.key, &unreceived), 0);
  // This must come before the kill: removing number 6 would move Grace Long from 8 to 7.
  EXPECT_EQ(ShowMessage(area, 8).x.attr & MSGREAD, 0u);  // Grace Long, now number 8
  ASSERT_EQ(MsgKillKey(area, &frank.key), 0);
  std::vector<std::string> left = Senders(area);
  EXPECT_EQ(std::count(left.begin(), left.end(), "Frank Empty"), 0);
  EXPECT_EQ(std::count(left.begin(), left.end(), "Grace Long"), 1);
  // 12 messages, less 2 purged and 1 killed.
  EXPECT_EQ(left.size(), 9u);
  MsgCloseArea(area);
  area = nullptr;
  EXPECT_EQ(ValidateSquish(base), "");
}

// After the pack uids 2 and 4 exist again but name other messages (old 3 and old 6), so going by
// uid alone would kill or mark the wrong one.
TEST_F(RenumberTest, AMessageThatIsGoneChangesNothing) {
  Shown carol = ShowMessage(area, 4);
  Shown bob = ShowMessage(area, 2);
  ASSERT_NO_FATAL_FAILURE(Pack());
  std::string sqd = ReadFile(base + ".sqd"), sqi = ReadFile(base + ".sqi");
  MSGEDIT mark;
  mark.set_attr = MSGREAD;
  // Cleared so that the code checked below can't be left over from an earlier call.
  msgapierr = MERR_NONE;
  EXPECT_EQ(MsgKillKey(area, &carol.key), -1);
  EXPECT_EQ(msgapierr, MERR_NOENT);
  EXPECT_EQ(MsgEditKey(area, &bob.key, &mark), -1);
  EXPECT_EQ(msgapierr, MERR_NOENT);
  EXPECT_EQ(MsgFindKey(area, &carol.key), 0u);
  EXPECT_EQ(ReadFile(base + ".sqd"), sqd);
  EXPECT_EQ(ReadFile(base + ".sqi"), sqi);
  // Killed by another program without a renumbering: gone as well.
  Shown eve = ShowMessage(area, 5);
  ASSERT_EQ(MsgKillMsg(area, 5), 0);
  EXPECT_EQ(MsgKillKey(area, &eve.key), -1);
  // The pack left 10 and MsgKillMsg took one; the refused MsgKillKey must not take another.
  EXPECT_EQ(area->num_msg, 9u);
}

TEST_F(RenumberTest, SameHeaderWithAnotherMsgidIsAnotherMessage) {
  Shown frank = ShowMessage(area, 8);
  // The uid and the rest of the key still match message 8, so the msgid alone has to rule it out.
  std::strcpy(frank.key.msgid, "2:5020/8 00000000");
  EXPECT_EQ(MsgFindKey(area, &frank.key), 0u);
  EXPECT_EQ(MsgKillKey(area, &frank.key), -1);
  EXPECT_EQ(area->num_msg, 12u);
}

TEST_F(RenumberTest, ReplyLinksAreEditedInPlace) {
  Shown eve = ShowMessage(area, 7);
  std::string before = ReadFile(base + ".sqd");
  MSGEDIT link;
  link.add_reply = 12;
  link.set_replyto = true;
  link.replyto = 3;
  ASSERT_EQ(MsgEditKey(area, &eve.key, &link), 0);
  ASSERT_EQ(MsgEditKey(area, &eve.key, &link), 0);  // a reply already there is not added twice
  Shown now = ShowMessage(area, 7);
  EXPECT_EQ(now.x.replyto, 3u);
  EXPECT_EQ(now.x.replies[0], 12u);
  EXPECT_EQ(now.x.replies[1], 0u);
  // Only those 8 bytes of the header differ.
  std::string after = ReadFile(base + ".sqd");
  size_t differ = 0;
  for (size_t i = 0; i < before.size(); ++i) differ += before[i] != after[i];
  EXPECT_LE(differ, 8u);
  // Both new values, 3 and 12, fit in one byte, so as few as one byte per field may change.
  EXPECT_GE(differ, 2u);
}

// *.MSG areas are renumbered by maintenance runs that rename the files.
TEST(RenumberSdm, KeyFindsTheMessageUnderItsNewNumber) {
  TempDir dir;
  CopyTestData("fixtures/msg/echomail", dir / "echo");
  MSGA* area = MsgOpenArea((dir / "echo").c_str(), MSGAREA_NORMAL, MSGTYPE_SDM | MSGTYPE_ECHO);
  ASSERT_NE(area, nullptr);
  std::vector<dword> numbers = MsgListNumbers(area);
  ASSERT_GE(numbers.size(), 3u);
  Shown last = ShowMessage(area, numbers.back());
  std::string from = last.x.from;
  // Renumber from 2 upwards, one gap closed.
  std::filesystem::remove(dir / ("echo/" + std::to_string(numbers[0]) + ".msg"));
  // With files 2, 3 and 4, for example, 2 is removed, 3 becomes 2 and 4 becomes 3; next ends at 4,
  // so the last message is next - 1. The .new suffix keeps a renamed file from replacing one that
  // still waits for its turn.
  dword next = 2;
  for (size_t i = 1; i < numbers.size(); ++i, ++next)
    std::filesystem::rename(dir / ("echo/" + std::to_string(numbers[i]) + ".msg"),
                            dir / ("echo/" + std::to_string(next) + ".msg.new"));
  for (dword n = 2; n < next; ++n)
    std::filesystem::rename(dir / ("echo/" + std::to_string(n) + ".msg.new"),
                            dir / ("echo/" + std::to_string(n) + ".msg"));
  dword found = MsgFindKey(area, &last.key);
  EXPECT_EQ(found, next - 1);
  EXPECT_EQ(last.key.uid, next - 1);
  MSGEDIT mark;
  mark.set_attr = MSGREAD;
  ASSERT_EQ(MsgEditKey(area, &last.key, &mark), 0);
  // Reading the number afresh shows that the edit reached the renamed file and that its sender is
  // still the one first shown.
  Shown again = ShowMessage(area, next - 1);
  EXPECT_EQ(std::string(again.x.from), from);
  EXPECT_NE(again.x.attr & MSGREAD, 0u);
  MsgCloseArea(area);
}

}  // namespace
