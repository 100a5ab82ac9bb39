// The lock-retry loop against a lock held by another process.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "screen/screen.h"
#include "store/store.h"
#include "support/test_support.h"

namespace {

// A child process that holds the tosser's lock (byte 0 of the .sqd) until it
// is killed or holdMs have passed.
struct LockHolder {
  pid_t pid = -1;
  LockHolder(const std::string& sqd, int holdMs) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(ready[0]);
      int fd = open(sqd.c_str(), O_RDWR);
      struct flock fl;
      std::memset(&fl, 0, sizeof fl);
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_len = 1;
      char ok = (fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0) ? 1 : 0;
      if (write(ready[1], &ok, 1) != 1) _exit(1);
      usleep((useconds_t)holdMs * 1000);
      _exit(0);
    }
    close(ready[1]);
    char ok = 0;
    if (read(ready[0], &ok, 1) != 1 || !ok) pid = -1;
    close(ready[0]);
  }
  ~LockHolder() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

class LockRetry : public ::testing::Test {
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
TEST_F(LockRetry, EscAbortsWhileAnotherProgramHoldsTheLock) {
  LockHolder holder(dir / "echo.sqd", 60000);
  ASSERT_GT(holder.pid, 0);
  HeadlessPushKey(K_ESC);
  long before = HeadlessSleptMs();
  EXPECT_FALSE(LockAreaWithRetry(area));
  EXPECT_EQ(HeadlessSleptMs() - before, 1000);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

TEST_F(LockRetry, OtherKeysAreConsumedAndTheLoopGoesOn) {
  LockHolder holder(dir / "echo.sqd", 60000);
  ASSERT_GT(holder.pid, 0);
  HeadlessPushKey('x');
  HeadlessPushKey('y');
  HeadlessPushKey(K_ESC);
  long before = HeadlessSleptMs();
  EXPECT_FALSE(LockAreaWithRetry(area));
  EXPECT_EQ(HeadlessSleptMs() - before, 3000);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

TEST_F(LockRetry, RetriesUntilTheOtherProgramLetsGo) {
  LockHolder holder(dir / "echo.sqd", 300);
  ASSERT_GT(holder.pid, 0);
  long before = HeadlessSleptMs();
  EXPECT_TRUE(LockAreaWithRetry(area));
  EXPECT_GE(HeadlessSleptMs() - before, 1000);
  // Held now by us: a second take succeeds at once, without a box.
  before = HeadlessSleptMs();
  EXPECT_TRUE(LockAreaWithRetry(area));
  EXPECT_EQ(HeadlessSleptMs() - before, 0);
}

TEST(LockRetryMsg, MsgAreaLocksAtOnce) {
  ResetHeadless();
  TempDir dir;
  MSGA* area = MsgOpenArea(dir.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SDM);
  ASSERT_NE(area, nullptr);
  long before = HeadlessSleptMs();
  EXPECT_TRUE(LockAreaWithRetry(area));
  EXPECT_EQ(HeadlessSleptMs() - before, 0);
  EXPECT_EQ(MsgUnlock(area), 0);
  EXPECT_EQ(MsgCloseArea(area), 0);
}

}  // namespace
