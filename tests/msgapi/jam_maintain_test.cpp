// Pack, re-index, fix and inspection of JAM bases the tools wrote, damaged
// ones included: numbers kept, the checker content, the lock respected.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "msgapi/msgapi.h"
#include "support/test_support.h"

namespace {

// Runs the pack, fix and re-index jobs on temporary copies of fixture bases and compares what can
// be read before and after. Contents turns a base into one string per message through the message
// API, Checks asks a separate Python reader, and JamInspectArea supplies counts. The last test has
// a child process hold the lock and expects the jobs to refuse.
const word kEcho = MSGTYPE_JAM | MSGTYPE_ECHO;

// Only the exit status counts, as the output is thrown away; a python3 that cannot be started also
// reads as false.
bool Checks(const std::string& base) {
  std::string cmd = "python3 " + std::string(KELPO_SOURCE_DIR) + "/tests/tools/jamread.py " + base +
                    " --check --strict >/dev/null 2>&1";
  return system(cmd.c_str()) == 0;
}

// uid, subject and body of every message.
std::vector<std::string> Contents(const std::string& base) {
  std::vector<std::string> out;
  MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, kEcho);
  // A marker instead of an empty list, so a base that fails to open cannot pass for an empty one.
  if (!area) return {"<no area>"};
  for (dword n = 1; n <= area->num_msg; ++n) {
    MSGH* h = MsgOpenMsg(area, MOPEN_READ, n);
    if (!h) {
      // The marker keeps the message's place, so the entries after it still line up in the
      // comparison.
      out.push_back("<damaged>");
      continue;
    }
    std::string body(MsgGetTextLen(h), '\0');
    XMSG x;
    MsgReadMsg(h, &x, 0, (dword)body.size(), body.data(), 0, nullptr);
    // With the number in the string, a job that renumbers messages fails the comparison even when
    // every text survives.
    out.push_back(std::to_string(MsgMsgnToUid(area, n)) + " " + x.subj + " " + body);
    MsgCloseMsg(h);
  }
  MsgCloseArea(area);
  return out;
}

}  // namespace

TEST(JamMaintain, PackReindexAndFixKeepNumbersAndMendWhatTheToolsLeft) {
  struct Case {
    const char* name;
    const char* job;
    int32_t kept;
    const char* same_as;  // the fixture whose messages the result holds ("" : itself)
  };
  const Case cases[] = {
      {"echo-deleted", "pack", 3, ""},
      {"echo-stale-count", "pack", 8, ""},
      {"echo", "reindex", 5, ""},
      {"damaged-bad-index", "reindex", 5, "echo"},
      {"damaged-bad-index", "fix", 5, "echo"},
      {"crashmail-maint", "fix", 4, ""},
      {"echo-base100", "pack", 5, ""},
      {"crashmail-echo", "pack", 5, ""},  // its wrong CRCs mended
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.job);
    TempDir dir;
    CopyJamBase(c.name, dir.path);
    std::string base = dir / c.name;
    std::vector<std::string> want = Contents(base);
    // The damaged base's own list holds "<damaged>" entries, so the expected list comes from the
    // intact fixture, copied beside it under its own name.
    if (*c.same_as) {
      CopyJamBase(c.same_as, dir.path);
      want = Contents(dir / c.same_as);
    }
    const bool has_jlr = access((base + ".jlr").c_str(), F_OK) == 0;
    // Taken before the job runs. Where there was no .jlr this is empty, so one the job creates
    // must be empty too.
    const std::string jlr = has_jlr ? ReadFile(base + ".jlr") : "";
    std::string job = c.job;
    int32_t kept = job == "pack" ? JamPackArea(base.c_str(), kEcho)
                   : job == "fix" ? JamFixArea(base.c_str(), kEcho)
                                  : JamReindexArea(base.c_str(), kEcho);
    EXPECT_EQ(kept, c.kept) << msgapierr;
    EXPECT_EQ(Contents(base), want);
    if (access((base + ".jlr").c_str(), F_OK) == 0) {
      EXPECT_EQ(ReadFile(base + ".jlr"), jlr);
    }
    // The checker's only complaint left may be the missing .jlr the husky
    // tools never make (crashmail's wrong CRCs are mended).
    if (has_jlr) {
      EXPECT_TRUE(Checks(base));
    }
    for (const char* tmp : {".kelpo-new.jhr", ".kelpo-new.jdt", ".kelpo-new.jdx"})
      EXPECT_NE(access((base + tmp).c_str(), F_OK), 0) << tmp;
    MsgAreaReport r;
    EXPECT_EQ(JamInspectArea(base.c_str(), kEcho, &r), c.kept);
    EXPECT_TRUE(r.indexOk);
    EXPECT_EQ(r.messages, (dword)c.kept);
  }
}

TEST(JamMaintain, APackDropsDeletedTextAndRelinksTheAnswers) {
  TempDir dir;
  CopyJamBase("echo-deleted", dir.path);
  std::string base = dir / "echo-deleted";
  MsgAreaReport before;
  ASSERT_EQ(JamInspectArea(base.c_str(), kEcho, &before), 3);
  EXPECT_EQ(before.freeFrames, 2u);
  EXPECT_GT(before.freeBytes, 0u);
  EXPECT_TRUE(before.indexOk);
  size_t jdt = ReadFile(base + ".jdt").size();
  ASSERT_EQ(JamPackArea(base.c_str(), kEcho), 3);
  EXPECT_LT(ReadFile(base + ".jdt").size(), jdt);
  std::string jdx = ReadFile(base + ".jdx");
  ASSERT_EQ(jdx.size(), 40u);  // numbers 1..5 stay, 2 and 4 empty
  // Index records are 8 bytes long, so number 2 sits at offset (2 - 1) * 8 = 8.
  EXPECT_EQ(jdx.substr(8, 8), std::string(8, '\xff'));
  MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, kEcho);
  ASSERT_NE(area, nullptr);
  MSGH* h = MsgOpenMsg(area, MOPEN_READ, 1);
  XMSG x;
  ASSERT_EQ(MsgReadMsg(h, &x, 0, 0, nullptr, 0, nullptr), 0);
  EXPECT_EQ(x.replies[0], 5u) << "5 answers 1; the deleted 2 no longer stands between";
  MsgCloseMsg(h);
  MsgCloseArea(area);
  MsgAreaReport after;
  EXPECT_EQ(JamInspectArea(base.c_str(), kEcho, &after), 3);
  EXPECT_EQ(after.freeFrames, 0u);
  EXPECT_TRUE(after.chainOk);
}

TEST(JamMaintain, AnotherProgramsLockStopsItAndChangesNothing) {
  TempDir dir;
  CopyJamBase("echo-deleted", dir.path);
  std::string base = dir / "echo-deleted";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // Record locks never conflict within one process, so the rival has to be a real second process.
  pid_t child = fork();
  if (child == 0) {
    int fd = open((base + ".jhr").c_str(), O_RDWR);
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_len = 1;
    // The byte goes into the pipe only once the lock is held, so the parent's read cannot return
    // too early.
    if (fd < 0 || fcntl(fd, F_SETLK, &fl) != 0 || write(ready[1], "x", 1) != 1) _exit(1);
    // The lock lasts as long as the process, which therefore sleeps until the parent's signal.
    pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  const std::string jhr = ReadFile(base + ".jhr"), jdt = ReadFile(base + ".jdt");
  for (auto job : {JamPackArea, JamFixArea, JamReindexArea}) {
    EXPECT_EQ(job(base.c_str(), kEcho), -1);
    EXPECT_EQ(msgapierr, MERR_SHARE);
  }
  EXPECT_EQ(ReadFile(base + ".jhr"), jhr);
  EXPECT_EQ(ReadFile(base + ".jdt"), jdt);
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
}
