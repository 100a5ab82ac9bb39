// The screens' wait for a lock held by another process: the box between
// tries, ESC to give up.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "screen/screen.h"
#include "store/store.h"
#include "support/test_support.h"

namespace {

class LockWaitBox : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHeadless();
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

// Each failed try shows the box for its one second (the headless clock
// counts the pause).
TEST_F(LockWaitBox, EscAbortsWhileAnotherProgramHoldsTheLock) {
  LockHolder holder(dir / "echo.sqd", 60000);
  ASSERT_GT(holder.pid, 0);
  HeadlessPushKey(K_ESC);
  long before = HeadlessSleptMs();
  EXPECT_FALSE(LockAreaWithRetry(area, ScreenLockWait()));
  EXPECT_EQ(HeadlessSleptMs() - before, 1000);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

TEST_F(LockWaitBox, OtherKeysAreConsumedAndTheLoopGoesOn) {
  LockHolder holder(dir / "echo.sqd", 60000);
  ASSERT_GT(holder.pid, 0);
  HeadlessPushKey('x');
  HeadlessPushKey('y');
  HeadlessPushKey(K_ESC);
  long before = HeadlessSleptMs();
  EXPECT_FALSE(LockAreaWithRetry(area, ScreenLockWait()));
  EXPECT_EQ(HeadlessSleptMs() - before, 3000);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

TEST_F(LockWaitBox, RetriesUntilTheOtherProgramLetsGo) {
  LockHolder holder(dir / "echo.sqd", 300);
  ASSERT_GT(holder.pid, 0);
  long before = HeadlessSleptMs();
  EXPECT_TRUE(LockAreaWithRetry(area, ScreenLockWait()));
  EXPECT_GE(HeadlessSleptMs() - before, 1000);
  // Held now by us: a second take succeeds at once, without a box.
  before = HeadlessSleptMs();
  EXPECT_TRUE(LockAreaWithRetry(area, ScreenLockWait()));
  EXPECT_EQ(HeadlessSleptMs() - before, 0);
}

}  // namespace
