// The area lock guard: its retries against a lock held by another process,
// with a wait policy of the test's own (no screen is linked), and its count
// over nested holders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "store/store.h"
#include "support/test_support.h"

namespace {

// Counts the tries it is asked about; gives up after `limit` of them, and
// pauses `pauseMs` between tries. Keeps what it is told of an area that
// cannot be locked.
struct CountingWait : LockWait {
  int limit;
  int pauseMs;
  int asked = 0;
  std::vector<FileFault> told;
  CountingWait(int limit, int pauseMs) : limit(limit), pauseMs(pauseMs) {}
  bool TryAgain() override {
    ++asked;
    SleepMs(pauseMs);
    return asked < limit;
  }
  void CannotLock(const FileFault& fault) override { told.push_back(fault); }
};

struct LockRetry : SquishEchoTest {
  void SetUp() override {
    ResetSettings();
    SquishEchoTest::SetUp();
  }
};

TEST_F(LockRetry, TheWaitDecidesWhenToGiveUp) {
  LockHolder holder(dir / "echo.sqd", 60000);
  ASSERT_GT(holder.pid, 0);
  CountingWait wait(3, 0);
  EXPECT_FALSE(AreaLock(area, wait).Held());
  EXPECT_EQ(wait.asked, 3);
  EXPECT_TRUE(wait.told.empty()) << "another program's lock is waited for";
}

TEST_F(LockRetry, RetriesUntilTheOtherProgramLetsGo) {
  LockHolder holder(dir / "echo.sqd", 300);
  ASSERT_GT(holder.pid, 0);
  CountingWait wait(1000, 50);
  AreaLock lock(area, wait);
  EXPECT_TRUE(lock.Held());
  EXPECT_GE(wait.asked, 1);
  // Held now by us: a second take succeeds without asking.
  CountingWait again(1000, 0);
  EXPECT_TRUE(AreaLock(area, again).Held());
  EXPECT_EQ(again.asked, 0);
}

// An area that no waiting makes writable is not tried again: the wait is
// told why, with the file.
TEST_F(LockRetry, ReadOnlyFilesAreSaidAtOnceNotRetried) {
  std::string sqd = dir / "echo.sqd";
  ReadOnlyFiles readOnly({sqd, dir / "echo.sqi"});
  if (!readOnly.ok) GTEST_SKIP() << readOnly.why;
  // Opened again: the files are read-only from the start.
  MSGA* again = MsgOpenArea((dir / "echo").c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_NE(again, nullptr) << "a read-only base is still read";
  CountingWait wait(3, 0);
  EXPECT_FALSE(AreaLock(again, wait).Held());
  EXPECT_EQ(wait.asked, 0);
  ASSERT_EQ(wait.told.size(), 1u);
  EXPECT_EQ(wait.told[0].text, "Can't lock area!");
  EXPECT_EQ(wait.told[0].path, sqd);
  EXPECT_EQ(wait.told[0].cause, "is read-only");
  EXPECT_TRUE(wait.told[0].error == EACCES || wait.told[0].error == EPERM || wait.told[0].error == EROFS)
      << strerror(wait.told[0].error);
  MsgCloseArea(again);
}

TEST_F(LockRetry, ABaseGoneWhileOpenIsSaidMissing) {
  namespace fs = std::filesystem;
  std::string sqd = dir / "echo.sqd";
  struct Case {
    const char* why;
    void (*change)(const std::string& sqd);
    int error;
  };
  const Case cases[] = {
      {"a directory in place of the data file",
       [](const std::string& p) { fs::remove(p), fs::create_directory(p); }, EISDIR},
      {"the data file deleted", [](const std::string& p) { fs::remove(p); }, ENOENT},
  };
  const std::string saved = ReadFile(sqd);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove_all(sqd);
    WriteFile(sqd, saved);
    MSGA* open = MsgOpenArea((dir / "echo").c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    ASSERT_NE(open, nullptr);
    c.change(sqd);
    CountingWait wait(3, 0);
    EXPECT_FALSE(AreaLock(open, wait).Held());
    EXPECT_EQ(wait.asked, 0);
    ASSERT_EQ(wait.told.size(), 1u);
    EXPECT_EQ(wait.told[0].path, sqd);
    EXPECT_EQ(wait.told[0].cause, "is missing");
    EXPECT_EQ(wait.told[0].error, c.error) << strerror(wait.told[0].error);
    MsgCloseArea(open);
  }
  fs::remove_all(sqd);
  WriteFile(sqd, saved);
}

TEST(LockRetryMsg, MsgAreaLocksAtOnce) {
  ResetSettings();
  TempDir dir;
  MSGA* area = MsgOpenArea(dir.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SDM);
  ASSERT_NE(area, nullptr);
  CountingWait wait(1, 0);
  EXPECT_TRUE(AreaLock(area, wait).Held());
  EXPECT_EQ(wait.asked, 0);
  EXPECT_EQ(MsgCloseArea(area), 0);
}

// A holder that takes the lock while an outer one has it (a copy within one
// area locks the handle as source and as destination) lets go without
// ending the outer one's lock: a second handle, as another program would,
// still finds the area locked until the outermost guard is gone.
TEST(AreaLockNested, AnInnerHolderLeavesTheOuterLockHeld) {
  ResetSettings();
  struct Base {
    const char* kind;
    word type;
    const char* name;
  };
  const Base bases[] = {{"Squish", MSGTYPE_SQUISH, "echo"}, {"JAM", MSGTYPE_JAM, "crashmail-echo"}};
  for (const Base& b : bases) {
    SCOPED_TRACE(b.kind);
    TempDir dir;
    if (b.type == MSGTYPE_JAM) {
      CopyJamBase(b.name, dir.path);
    } else {
      for (const char* ext : {".sqd", ".sqi"})
        WriteFile(dir / "echo" + ext, ReadFile(TestData(std::string("fixtures/squish/echo") + ext)));
    }
    const std::string path = dir / b.name;
    MSGA* mine = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, b.type);
    MSGA* other = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, b.type);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(other, nullptr);
    {
      AreaLock outer(mine);
      ASSERT_TRUE(outer.Held());
      {
        CountingWait wait(3, 0);
        AreaLock inner(mine, wait);
        EXPECT_TRUE(inner.Held());
        EXPECT_EQ(wait.asked, 0) << "the handle holds it already";
        AreaLock innermost(mine);
        EXPECT_TRUE(innermost.Held());
      }
      AreaLock theirs(other);
      EXPECT_FALSE(theirs.Held()) << "the inner holders ended the outer lock";
      EXPECT_EQ(msgapierr, MERR_SHARE);
    }
    AreaLock theirs(other);
    EXPECT_TRUE(theirs.Held()) << "the outer lock was not released";
    theirs.Release();
    EXPECT_EQ(MsgCloseArea(other), 0);
    EXPECT_EQ(MsgCloseArea(mine), 0);
  }
}

}  // namespace
