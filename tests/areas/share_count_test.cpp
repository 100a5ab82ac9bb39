// Counting a Squish area from its index and lastread files while a tosser in
// another process appends to the base, in single additions and in locked
// batches (which leave zero records and a counted-but-unindexed tail behind
// for a while).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "areas/area_fixture.h"
#include "areas/areas.h"
#include "msgapi/msgapi.h"
#include "store/store.h"
#include "support/test_support.h"

namespace {

// Message k (uid k: one writer, no kills) is to "Sysop" when k % 3 == 0.
int AddNumbered(MSGA* area, int k) {
  MSGH* h = MsgOpenMsg(area, MOPEN_CREATE, 0);
  if (!h) return -1;
  XMSG x;
  strcpy(x.from, "Tosser");
  strcpy(x.to, k % 3 == 0 ? "Sysop" : "All");
  snprintf(x.subj, sizeof x.subj, "number %d", k);
  std::string body = "body of " + std::to_string(k);
  // The body goes out in one write, so its length is given both as the size of this piece and as
  // the total.
  int rc = MsgWriteMsg(h, 0, &x, body.data(), (dword)body.size(), (dword)body.size(), 0, nullptr);
  // The message is closed even after a failed write, to release the handle, and a failed close
  // counts as a failure too.
  return MsgCloseMsg(h) == 0 ? rc : -1;
}

// Runs in the forked child. It leaves through _exit so that the parent's test state and the
// TempDir destructor do not run here as well, which would delete the base under the reader. The
// exit code tells what failed: 2 open, 3 add, 4 close.
[[noreturn]] void Tosser(const std::string& base, int total) {
  MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  if (!area) _exit(2);
  // The inner loop advances k. From 1, two batches of seven lead to 8 and 15, single additions
  // follow up to 20, and there the batches start again. If the lock is not granted, the round adds
  // a single message instead.
  for (int k = 1; k <= total;) {
    bool batch = k % 20 < 10 && MsgLock(area) == 0;
    for (int i = 0; i < (batch ? 7 : 1) && k <= total; ++i, ++k)
      if (AddNumbered(area, k) != 0) _exit(3);
    if (batch) MsgUnlock(area);
    usleep(300);
  }
  _exit(MsgCloseArea(area) == 0 ? 0 : 4);
}

TEST(ShareCount, CountsStaySaneWhileATosserAppends) {
  ResetHeadless();
  StartUpSettings().squishOffset = 2;
  StartUpSettings().names[0] = NameEntry{"Sysop", SquishHash("Sysop")};
  TempDir dir;
  std::string base = dir / "echo";
  // Created and closed before the fork, because the child opens the base without asking for it to
  // be created.
  MSGA* create = MsgOpenArea(base.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
  ASSERT_NE(create, nullptr);
  MsgCloseArea(create);
  AreaSet set;
  Area* area = set.Add("ECHO", "echo", MSGTYPE_SQUISH | MSGTYPE_ECHO, base);

  const int total = 300;
  pid_t pid = fork();
  if (pid == 0) Tosser(base, total);

  // Faults are collected and reported after the child has been waited for. A fatal assertion
  // inside the loop would leave the child writing.
  std::vector<std::string> faults;
  int32_t seen = 0;
  UMSGID lastread = 0;
  int status = 0;
  bool done = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (!done && std::chrono::steady_clock::now() < deadline) {
    // Asked before the count, so the pass that sees the child finished still counts once more on
    // the complete base.
    done = waitpid(pid, &status, WNOHANG) == pid;
    std::vector<UMSGID> mine;
    CountSquishIndex(area, true, &mine);
    std::string at = " at count " + std::to_string(area->msgCount);
    if (area->msgCount < seen) faults.push_back("count went down from " + std::to_string(seen) + at);
    if (area->msgCount > total || area->highMsg != area->msgCount)
      faults.push_back("count out of range" + at);
    if (area->lastRead < 0 || area->lastRead > area->msgCount)
      faults.push_back("lastread " + std::to_string(area->lastRead) + at);
    // Messages up to the lastread one are all written: their count is exact.
    if (lastread != 0 && area->msgCount >= (int32_t)lastread && area->lastRead != (int32_t)lastread)
      faults.push_back("lastread " + std::to_string(area->lastRead) + " for uid " +
                       std::to_string(lastread) + at);
    if (area->lowMsg != (area->msgCount > 0 ? 1 : 0)) faults.push_back("low message" + at);
    // Uid and position are the same number in this base, so a uid can be held against the count
    // directly.
    for (UMSGID uid : mine)
      if (uid % 3 != 0 || uid <= lastread || uid > (UMSGID)area->msgCount)
        faults.push_back("personal uid " + std::to_string(uid) + at);
    seen = area->msgCount;
    // The user reads on: the lastread pointer follows the count.
    if (area->msgCount > 0 && (UMSGID)area->msgCount / 2 > lastread) {
      // Half of the count, rounded down: at 7 messages the pointer moves to 3. It is written only
      // when it moves forward.
      lastread = (UMSGID)area->msgCount / 2;
      WriteLastread(area, lastread);
    }
  }
  if (!done) {
    kill(pid, SIGKILL);
    // Waiting after the kill makes sure that the child is gone before the directory is removed.
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(done) << "the tosser did not finish";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (const std::string& f : faults) ADD_FAILURE() << f;

  // With the writer finished nothing may be missing any more, so the results are compared exactly
  // and not by range.
  std::vector<UMSGID> mine;
  CountSquishIndex(area, true, &mine);
  EXPECT_EQ(area->msgCount, total);
  EXPECT_EQ(area->lastRead, (int32_t)lastread);
  std::vector<UMSGID> expect;
  for (UMSGID uid = lastread + 1; uid <= (UMSGID)total; ++uid)
    if (uid % 3 == 0) expect.push_back(uid);
  EXPECT_EQ(mine, expect);
  EXPECT_EQ(ReadLastread(area), lastread);
}

}  // namespace
