// Area counts and the saved reading position across deletions.
#include <gtest/gtest.h>

#include <string>

#include "store/store.h"
#include "support/test_support.h"

namespace {

constexpr word kEcho = MSGTYPE_SDM | MSGTYPE_ECHO;

class Position : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    CopyTestData("fixtures/msg/gaps", dir / "gaps");
    area.path = dir / "gaps";
    area.baseType = kEcho;
    handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, kEcho);
    ASSERT_NE(handle, nullptr);
  }
  // Runs even when an assertion ended SetUp early, so handle may still be null here.
  void TearDown() override {
    if (handle) {
      EXPECT_EQ(MsgCloseArea(handle), 0);
    }
  }
  // Opening message n leaves handle->cur_msg at n, and closing the message does not move it; the
  // tests save and kill by that number. A failed ASSERT here only leaves this helper, so callers
  // wrap it in ASSERT_NO_FATAL_FAILURE.
  void Show(dword n) {
    MSGH* h = MsgOpenMsg(handle, MOPEN_READ, n);
    ASSERT_NE(h, nullptr);
    MsgCloseMsg(h);
  }
  TempDir dir;
  Area area;
  MSGA* handle = nullptr;
  RunState run;  // its saved position
};

TEST_F(Position, RefreshAreaCounts) {
  // The area holds 2, 4, 6, 7 and 8. The stored 5 falls in a gap, so lastRead becomes the next
  // message, 6.
  WriteFile(dir / "gaps/lastread", std::string("\x05\x00", 2));
  EXPECT_EQ(RefreshAreaCounts(&area, handle), 5);
  EXPECT_EQ(area.scanned, 1);
  EXPECT_EQ(area.msgCount, 5);
  EXPECT_EQ(area.highMsg, 8);
  EXPECT_EQ(area.lowMsg, 2);
  EXPECT_EQ(area.lastRead, 6);
  EXPECT_EQ(FirstMsgNumber(handle), 2u);
  // Another program adds a message and removes the first: counts follow.
  WriteFile(dir / "gaps/9.msg", ReadFile(dir / "gaps/8.msg"));
  ASSERT_EQ(unlink((dir / "gaps/2.msg").c_str()), 0);
  // The handle stays open across both changes: 4, 6, 7, 8 and 9 remain, still five.
  EXPECT_EQ(RefreshAreaCounts(&area, handle), 5);
  EXPECT_EQ(area.highMsg, 9);
  EXPECT_EQ(area.lowMsg, 4);
}

TEST_F(Position, RefreshAreaCountsOnEmptyArea) {
  TempDir empty;
  Area a;
  a.path = empty.path;
  a.baseType = kEcho;
  // Nonzero leftovers, so that the zeros below can only come from the refresh.
  a.lastRead = 17, a.highMsg = 17, a.lowMsg = 3, a.msgCount = 9;
  MSGA* h = MsgOpenArea(a.path.c_str(), MSGAREA_NORMAL, kEcho);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(RefreshAreaCounts(&a, h), 0);
  EXPECT_EQ(a.scanned, 1);
  EXPECT_EQ(a.msgCount, 0);
  EXPECT_EQ(a.highMsg, 0);
  EXPECT_EQ(a.lowMsg, 0);
  EXPECT_EQ(a.lastRead, 0);
  EXPECT_EQ(FirstMsgNumber(h), 0u);
  MsgCloseArea(h);
}

// Deleting the shown message moves to its successor, or to its predecessor
// when it was the last; an emptied area gives 0.
TEST_F(Position, RestoreAfterDeleting) {
  // Each step works on what the one before left, so their order matters: from 2 4 6 7 8, killing 6
  // gives 7, killing 8 falls back to 7, killing 2 gives 4, killing 7 falls back to 4, and killing
  // 4 leaves nothing.
  struct Step {
    dword shown;
    dword want;
  } steps[] = {{6, 7}, {8, 7}, {2, 4}, {7, 4}, {4, 0}};
  for (const Step& s : steps) {
    ASSERT_NO_FATAL_FAILURE(Show(s.shown));
    EXPECT_EQ(SavePosition(run.saved, handle), s.shown);
    ASSERT_EQ(MsgKillMsg(handle, handle->cur_msg), 0);
    EXPECT_EQ(RestorePosition(run.saved, handle), s.want) << "after deleting " << s.shown;
  }
  EXPECT_EQ(handle->num_msg, 0u);
}

TEST_F(Position, SecondSaveReplacesTheFirst) {
  ASSERT_NO_FATAL_FAILURE(Show(4));
  SavePosition(run.saved, handle);
  ASSERT_NO_FATAL_FAILURE(Show(7));
  SavePosition(run.saved, handle);
  EXPECT_EQ(RestorePosition(run.saved, handle), 7u);
}

}  // namespace
