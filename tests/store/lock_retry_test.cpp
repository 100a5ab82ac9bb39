// The lock-retry loop against a lock held by another process, with a wait
// policy of the test's own: no screen is linked.
#include <gtest/gtest.h>

#include <string>

#include "store/store.h"
#include "support/test_support.h"

namespace {

// Counts the tries it is asked about; gives up after `limit` of them, and
// pauses `pauseMs` between tries.
struct CountingWait : LockWait {
  int limit;
  int pauseMs;
  int asked = 0;
  CountingWait(int limit, int pauseMs) : limit(limit), pauseMs(pauseMs) {}
  bool TryAgain() override {
    ++asked;
    SleepMs(pauseMs);
    return asked < limit;
  }
};

class LockRetry : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    for (const char* ext : {".sqd", ".sqi"})
      WriteFile(dir / "echo" + ext, ReadFile(TestData(std::string("fixtures/squish/echo") + ext)));
    area = MsgOpenArea((dir / "echo").c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    ASSERT_NE(area, nullptr);
  }
  void TearDown() override {
    if (area) {
      MsgUnlock(area);
      EXPECT_EQ(MsgCloseArea(area), 0);
    }
  }
  TempDir dir;
  MSGA* area = nullptr;
};

TEST_F(LockRetry, TheWaitDecidesWhenToGiveUp) {
  LockHolder holder(dir / "echo.sqd", 60000);
  ASSERT_GT(holder.pid, 0);
  CountingWait wait(3, 0);
  EXPECT_FALSE(LockAreaWithRetry(area, wait));
  EXPECT_EQ(wait.asked, 3);
}

TEST_F(LockRetry, RetriesUntilTheOtherProgramLetsGo) {
  LockHolder holder(dir / "echo.sqd", 300);
  ASSERT_GT(holder.pid, 0);
  CountingWait wait(1000, 50);
  EXPECT_TRUE(LockAreaWithRetry(area, wait));
  EXPECT_GE(wait.asked, 1);
  // Held now by us: a second take succeeds without asking.
  CountingWait again(1000, 0);
  EXPECT_TRUE(LockAreaWithRetry(area, again));
  EXPECT_EQ(again.asked, 0);
}

TEST(LockRetryMsg, MsgAreaLocksAtOnce) {
  ResetSettings();
  TempDir dir;
  MSGA* area = MsgOpenArea(dir.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SDM);
  ASSERT_NE(area, nullptr);
  CountingWait wait(1, 0);
  EXPECT_TRUE(LockAreaWithRetry(area, wait));
  EXPECT_EQ(wait.asked, 0);
  EXPECT_EQ(MsgUnlock(area), 0);
  EXPECT_EQ(MsgCloseArea(area), 0);
}

}  // namespace
