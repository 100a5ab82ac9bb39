// The screens' wait for a lock held by another process: the box between
// tries, ESC to give up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "screen/screen.h"
#include "store/store.h"
#include "support/test_support.h"

namespace {

struct LockWaitBox : SquishEchoTest {
  void SetUp() override {
    ResetHeadless();
    SquishEchoTest::SetUp();
  }
};

// Each failed try shows the box for its one second (the headless clock
// counts the pause); keys other than ESC are taken and the loop goes on.
TEST_F(LockWaitBox, EscAbortsWhileAnotherProgramHoldsTheLock) {
  LockHolder holder(dir / "echo.sqd", 60000);
  ASSERT_GT(holder.pid, 0);
  struct Case {
    std::vector<int> keys;
    long sleptMs;
  };
  for (const Case& c : {Case{{K_ESC}, 1000}, Case{{'x', 'y', K_ESC}, 3000}}) {
    for (int key : c.keys) HeadlessPushKey(key);
    long before = HeadlessSleptMs();
    EXPECT_FALSE(AreaLock(area, ScreenLockWait()).Held());
    EXPECT_EQ(HeadlessSleptMs() - before, c.sleptMs);
    EXPECT_EQ(HeadlessKeysLeft(), 0u);
  }
}

TEST_F(LockWaitBox, RetriesUntilTheOtherProgramLetsGo) {
  LockHolder holder(dir / "echo.sqd", 300);
  ASSERT_GT(holder.pid, 0);
  long before = HeadlessSleptMs();
  AreaLock lock(area, ScreenLockWait());
  EXPECT_TRUE(lock.Held());
  EXPECT_GE(HeadlessSleptMs() - before, 1000);
  // Held now by us: a second take succeeds at once, without a box.
  before = HeadlessSleptMs();
  EXPECT_TRUE(AreaLock(area, ScreenLockWait()).Held());
  EXPECT_EQ(HeadlessSleptMs() - before, 0);
}

}  // namespace
