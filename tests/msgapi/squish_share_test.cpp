// Sharing a base with other programs: the lock on byte 0 of the data file,
// concurrent writers in child processes, writers killed mid-write, a full
// disk, files replaced by a packer, changes made through another handle.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "msgapi/msgapi.h"
#include "squish_validate.h"
#include "support/test_support.h"

extern long squishLockWaitMs;
extern long squishCrashAtWrite;
extern long fileCrashAtCall;
extern long squishPackGapMs;

namespace {

int Add(MSGA* area, const std::string& to, const std::string& body) {
  MSGH* h = MsgOpenMsg(area, MOPEN_CREATE, 0);
  if (!h) return -1;
  XMSG x;
  strncpy(x.from, "Writer", sizeof x.from - 1);
  strncpy(x.to, to.c_str(), sizeof x.to - 1);
  strncpy(x.subj, "shared", sizeof x.subj - 1);
  x.date_written = SCOMBO{(word)(1 | 1 << 5 | 45 << 9), 0};
  int rc = MsgWriteMsg(h, 0, &x, body.c_str(), (dword)body.size() + 1, (dword)body.size() + 1, 0,
                       nullptr);
  MsgCloseMsg(h);
  return rc;
}

std::string Body(MSGA* area, dword n) {
  MSGH* h = MsgOpenMsg(area, MOPEN_READ, n);
  if (!h) return "<none>";
  std::vector<char> buf(MsgGetTextLen(h) + 1, '\0');
  int32_t got = MsgReadMsg(h, nullptr, 0, (dword)buf.size() - 1, buf.data(), 0, nullptr);
  MsgCloseMsg(h);
  return got < 0 ? "<unreadable>" : std::string(buf.data());
}

// Another program taking the lock the way the tosser does: a classic POSIX
// record lock on byte 0 of the .sqd, held until told to let go.
struct Holder {
  pid_t pid = -1;
  int release_fd = -1;
  explicit Holder(const std::string& sqd) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(release[1]);  // or the read below never sees the end
      int fd = open(sqd.c_str(), O_RDWR);
      struct flock fl = {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_len = 1;
      char c = fcntl(fd, F_SETLK, &fl) == 0 ? 'y' : 'n';
      if (write(ready[1], &c, 1) != 1) _exit(1);
      if (read(release[0], &c, 1) < 0) _exit(1);
      _exit(0);
    }
    char c = 0;
    if (read(ready[0], &c, 1) != 1 || c != 'y') pid = -1;
    close(ready[0]);
    close(ready[1]);
    close(release[0]);
    release_fd = release[1];
  }
  void Release() {
    if (pid <= 0) return;
    close(release_fd);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~Holder() { Release(); }
};

// Whether a separate process can lock [start, start+1) of the file right now,
// with a classic record lock (how) 0, or with flock (how 1).
bool OtherCanLock(const std::string& path, off_t start, int how = 0) {
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(path.c_str(), O_RDWR);
    if (how == 1) _exit(flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = 1;
    _exit(fcntl(fd, F_SETLK, &fl) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int WaitExit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
}

MSGA* Open(const std::string& base) {
  return MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
}

// Message n gets a new text, as a change made in the editor stores it.
int Replace(MSGA* area, dword n, const std::string& body) {
  MSGH* h = MsgOpenMsg(area, MOPEN_CREATE, n);
  if (!h) return -1;
  XMSG x;
  strncpy(x.from, "Writer", sizeof x.from - 1);
  strncpy(x.to, "All", sizeof x.to - 1);
  strncpy(x.subj, "changed", sizeof x.subj - 1);
  x.date_written = SCOMBO{(word)(1 | 1 << 5 | 45 << 9), 0};
  int rc = MsgWriteMsg(h, 0, &x, body.c_str(), (dword)body.size() + 1, (dword)body.size() + 1, 0,
                       nullptr);
  MsgCloseMsg(h);
  return rc;
}

// What the tossers' checker objects to in a base, one finding a line; notes
// (harmless states such as a frame in no chain) are left out.
std::string StrictProblems(const std::string& base) {
  std::string cmd = "python3 " + std::string(KELPO_SOURCE_DIR) + "/tests/tools/sqread.py --check --text " +
                    base + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "cannot run sqread";
  std::string out;
  char line[4096];
  while (fgets(line, sizeof line, p))
    if (strncmp(line, "problem: ", 9) == 0 && strncmp(line + 9, "note:", 5) != 0) out += line + 9;
  int rc = pclose(p);
  if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0) out += "sqread failed\n";
  return out;
}

}  // namespace

TEST(SquishShare, AnotherProgramsLockMakesUpdatesFailAndLeavesReadsWorking) {
  TempDir dir;
  CopySquishBase("fixtures/squish", "echo", dir.path);
  std::string base = dir / "echo", sqd = base + ".sqd";
  MSGA* area = Open(base);
  ASSERT_NE(area, nullptr);
  long saved = squishLockWaitMs;
  squishLockWaitMs = 200;
  {
    Holder tosser(sqd);
    ASSERT_GT(tosser.pid, 0);
    std::string before = ReadFile(sqd);
    EXPECT_EQ(MsgLock(area), -1);
    EXPECT_EQ(msgapierr, MERR_SHARE);
    EXPECT_EQ(MsgKillMsg(area, 1), -1);
    EXPECT_EQ(msgapierr, MERR_SHARE);
    EXPECT_EQ(MsgOpenMsg(area, MOPEN_CREATE, 0), nullptr);
    EXPECT_EQ(msgapierr, MERR_SHARE);
    EXPECT_EQ(ReadFile(sqd), before);
    EXPECT_EQ(Body(area, 8), "");
    EXPECT_EQ(MsgUidToMsgn(area, 12, UID_EXACT), 12u);
    EXPECT_EQ(area->num_msg, 12u);
    // The failed try left no count behind: an unlock is a no-op and the
    // lock is not secretly held.
    EXPECT_EQ(MsgUnlock(area), 0);
  }
  squishLockWaitMs = saved;
  EXPECT_TRUE(OtherCanLock(sqd, 0));

  ASSERT_EQ(MsgLock(area), 0);
  EXPECT_FALSE(OtherCanLock(sqd, 0));
  EXPECT_TRUE(OtherCanLock(sqd, 1));     // byte 0 only
  EXPECT_TRUE(OtherCanLock(sqd, 0, 1));  // and no flock
  EXPECT_TRUE(OtherCanLock(base + ".sqi", 0));
  ASSERT_EQ(MsgLock(area), 0);  // not counted
  // Opening and closing other descriptors of the file keeps the lock.
  close(open(sqd.c_str(), O_RDONLY));
  ASSERT_EQ(Add(area, "All", "while locked"), 0);
  EXPECT_FALSE(OtherCanLock(sqd, 0));
  ASSERT_EQ(MsgUnlock(area), 0);
  EXPECT_TRUE(OtherCanLock(sqd, 0));
  MsgCloseArea(area);
  EXPECT_EQ(ValidateSquish(base), "");
}

TEST(SquishShare, TwoProcessesAppendingUnderTheLockLoseNothing) {
  TempDir dir;
  std::string base = dir / "shared";
  MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
  ASSERT_NE(area, nullptr);
  MsgCloseArea(area);
  constexpr int kEach = 200;
  pid_t kids[2];
  for (int k = 0; k < 2; ++k) {
    kids[k] = fork();
    if (kids[k] == 0) {
      MSGA* a = Open(base);
      if (!a) _exit(2);
      for (int i = 0; i < kEach; ++i) {
        while (MsgLock(a) != 0) usleep(200);
        int rc = Add(a, "All", "child " + std::to_string(k) + " message " + std::to_string(i));
        MsgUnlock(a);
        if (rc != 0) _exit(3);
      }
      _exit(MsgCloseArea(a) == 0 ? 0 : 4);
    }
  }
  for (pid_t pid : kids) EXPECT_EQ(WaitExit(pid), 0);
  EXPECT_EQ(ValidateSquish(base), "");
  ASSERT_NE(area = Open(base), nullptr);
  ASSERT_EQ(area->num_msg, 2u * kEach);
  std::set<UMSGID> uids;
  int next[2] = {0, 0};
  for (dword n = 1; n <= area->num_msg; ++n) {
    uids.insert(MsgMsgnToUid(area, n));
    std::string body = Body(area, n);
    int k = body[6] - '0';
    ASSERT_TRUE(k == 0 || k == 1) << body;
    EXPECT_EQ(body, "child " + std::to_string(k) + " message " + std::to_string(next[k]));
    ++next[k];
  }
  EXPECT_EQ(uids.size(), 2u * kEach);
  MsgCloseArea(area);
}

TEST(SquishShare, AWriterKilledAtAnyWriteLosesAtMostItsMessage) {
  // Appending at the end of a base (echo) and reusing free frames (echo-killed).
  for (const char* name : {"echo", "echo-killed"}) {
    for (long n = 1;; ++n) {
      SCOPED_TRACE(std::string(name) + " killed at write " + std::to_string(n));
      TempDir dir;
      CopySquishBase("fixtures/squish", name, dir.path);
      std::string base = dir / name;
      MSGA* area = Open(base);
      ASSERT_NE(area, nullptr);
      dword before = area->num_msg;
      std::vector<std::string> old;
      for (dword i = 1; i <= before; ++i) old.push_back(Body(area, i));
      MsgCloseArea(area);
      const std::string bodies[] = {"short", std::string(3000, 'L'), "again short"};
      pid_t pid = fork();
      if (pid == 0) {
        MSGA* a = Open(base);
        squishCrashAtWrite = n;
        for (const std::string& b : bodies)
          if (Add(a, "All", b) != 0) _exit(1);
        _exit(0);
      }
      int rc = WaitExit(pid);
      ASSERT_TRUE(rc == 0 || rc == -SIGKILL) << rc;
      ASSERT_NE(area = Open(base), nullptr) << msgapierr;
      ASSERT_GE(area->num_msg, before);
      for (dword i = 1; i <= before; ++i) EXPECT_EQ(Body(area, i), old[i - 1] ) << i;
      // What follows is each finished message in order: a message is
      // counted only once it is complete.
      dword extra = area->num_msg - before;
      for (dword i = 1; i <= extra; ++i) {
        std::string got = Body(area, before + i);
        EXPECT_EQ(got, bodies[i - 1]) << i;
      }
      MsgCloseArea(area);
      // Opened once by us, whatever the writer left is finished or undone:
      // at most a frame that nothing links to is left.
      EXPECT_EQ(StrictProblems(base), "");
      if (rc == 0) {
        EXPECT_EQ(ValidateSquish(base), "");
        // Each addition writes its frame, its index record, the header's
        // end of the file, the link to it and the header that counts it.
        EXPECT_GT(n, 3 * 5);
        break;
      }
    }
  }
}

TEST(SquishShare, AKillCutOffAtAnyWriteLosesAtMostTheKilledMessage) {
  for (long n = 1;; ++n) {
    SCOPED_TRACE("killed at write " + std::to_string(n));
    TempDir dir;
    CopySquishBase("fixtures/squish", "echo-killed", dir.path);
    std::string base = dir / "echo-killed";
    MSGA* area = Open(base);
    ASSERT_NE(area, nullptr);
    std::vector<std::string> old;
    for (dword i = 1; i <= area->num_msg; ++i) old.push_back(Body(area, i));
    MsgCloseArea(area);
    pid_t pid = fork();
    if (pid == 0) {
      MSGA* a = Open(base);
      squishCrashAtWrite = n;
      _exit(MsgKillMsg(a, 3) == 0 && MsgKillMsg(a, 1) == 0 ? 0 : 1);
    }
    int rc = WaitExit(pid);
    ASSERT_TRUE(rc == 0 || rc == -SIGKILL) << rc;
    ASSERT_NE(area = Open(base), nullptr) << msgapierr;
    // Every message still counted reads as an original, in order; only the
    // two being killed (the first and third) may be gone or unreadable.
    std::vector<std::string> core, seen;
    int missing = 0;
    for (size_t i = 0; i < old.size(); ++i)
      if (i != 0 && i != 2) core.push_back(old[i]);
    for (dword i = 1; i <= area->num_msg; ++i) {
      std::string got = Body(area, i);
      if (got == "<none>")
        ++missing;
      else if (got != old[0] && got != old[2])
        seen.push_back(got);
    }
    EXPECT_EQ(seen, core);
    EXPECT_LE(missing, 2);
    EXPECT_GE(area->num_msg, old.size() - 2);
    MsgCloseArea(area);
    if (rc == 0) {
      EXPECT_EQ(ValidateSquish(base), "");
      EXPECT_GT(n, 2 * 4);
      break;
    }
  }
}

TEST(SquishShare, AReplacementCutOffAtAnyWriteLeavesTheOldTextOrTheNew) {
  struct Case {
    const char* base;
    dword n;
    std::string body;
  };
  // A longer text in a new frame at the end, for the first and the last
  // message (the header's chain ends move); a short one in a free frame.
  const Case cases[] = {
      {"echo", 1, std::string(3000, 'R')},
      {"echo", 12, std::string(2500, 'Z')},
      {"echo-killed", 5, "short new text"},
  };
  for (const Case& c : cases) {
    for (long n = 1;; ++n) {
      SCOPED_TRACE(std::string(c.base) + " message " + std::to_string(c.n) + " killed at write " +
                   std::to_string(n));
      TempDir dir;
      CopySquishBase("fixtures/squish", c.base, dir.path);
      std::string base = dir / c.base;
      MSGA* area = Open(base);
      ASSERT_NE(area, nullptr);
      std::vector<std::string> old;
      for (dword i = 1; i <= area->num_msg; ++i) old.push_back(Body(area, i));
      UMSGID uid = MsgMsgnToUid(area, c.n);
      MsgCloseArea(area);
      pid_t pid = fork();
      if (pid == 0) {
        MSGA* a = Open(base);
        squishCrashAtWrite = n;
        _exit(Replace(a, c.n, c.body) == 0 ? 0 : 1);
      }
      int rc = WaitExit(pid);
      ASSERT_TRUE(rc == 0 || rc == -SIGKILL) << rc;
      CheckSqread(base, false);
      ASSERT_NE(area = Open(base), nullptr) << msgapierr;
      ASSERT_EQ(area->num_msg, old.size());
      for (dword i = 1; i <= area->num_msg; ++i) {
        std::string got = Body(area, i);
        if (i == c.n && rc != 0) {
          EXPECT_TRUE(got == old[i - 1] || got == c.body) << got.substr(0, 40);
        } else {
          EXPECT_EQ(got, i == c.n ? c.body : old[i - 1]) << i;
        }
      }
      EXPECT_EQ(MsgMsgnToUid(area, c.n), uid);
      MsgCloseArea(area);
      if (rc == 0) {
        EXPECT_EQ(ValidateSquish(base), "");
        CheckSqread(base);
        // Write the frame, link it both ways, index it, free the old one.
        EXPECT_GT(n, 4);
        break;
      }
    }
  }
}

TEST(SquishShare, AChangeCutOffIsFinishedByTheNextWriterThatHadTheAreaOpen) {
  // Cut off after the header names the new last frame, before the frame
  // before it links to it: a writer appending after the header's last frame
  // would leave the chain broken.
  TempDir dir;
  CopySquishBase("fixtures/squish", "echo", dir.path);
  std::string base = dir / "echo";
  MSGA* area = Open(base);
  ASSERT_NE(area, nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    MSGA* a = Open(base);
    squishCrashAtWrite = 3;
    _exit(Replace(a, 12, std::string(2500, 'Z')) == 0 ? 0 : 1);
  }
  ASSERT_EQ(WaitExit(pid), -SIGKILL);
  EXPECT_NE(StrictProblems(base), "");
  usleep(2000);
  ASSERT_EQ(Add(area, "All", "after the cut-off change"), 0);
  MsgCloseArea(area);
  EXPECT_EQ(StrictProblems(base), "");
  ASSERT_NE(area = Open(base), nullptr);
  ASSERT_EQ(area->num_msg, 13u);
  EXPECT_EQ(Body(area, 12), std::string(2500, 'Z'));
  EXPECT_EQ(Body(area, 13), "after the cut-off change");
  MsgCloseArea(area);
  EXPECT_EQ(ValidateSquish(base), "");
}

TEST(SquishShare, AReplacementOnAFullDiskFailsAndKeepsTheOldText) {
  TempDir dir;
  CopySquishBase("fixtures/squish", "echo", dir.path);
  std::string base = dir / "echo";
  std::string before = ReadFile(base + ".sqd"), index = ReadFile(base + ".sqi");
  MSGA* area = Open(base);
  ASSERT_NE(area, nullptr);
  std::string old3 = Body(area, 3);
  MsgCloseArea(area);
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {(rlim_t)before.size() + 1000, (rlim_t)before.size() + 1000};
    setrlimit(RLIMIT_FSIZE, &lim);
    MSGA* a = Open(base);
    if (!a) _exit(1);
    if (Replace(a, 3, std::string(4000, 'B')) == 0) _exit(2);
    if (msgapierr != MERR_NODS) _exit(3);
    if (Body(a, 3) != old3) _exit(5);
    // Nothing of the failed change is left in the files.
    if (ReadFile(base + ".sqd") != before || ReadFile(base + ".sqi") != index) _exit(6);
    // The message can be changed again once there is room for its text.
    _exit(Replace(a, 3, "fits") == 0 && MsgCloseArea(a) == 0 ? 0 : 4);
  }
  ASSERT_EQ(WaitExit(pid), 0);
  area = Open(base);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(Body(area, 3), "fits");
  EXPECT_EQ(MsgMsgnToUid(area, 3), 3u);
  EXPECT_EQ(area->num_msg, 12u);
  MsgCloseArea(area);
  EXPECT_EQ(ValidateSquish(base), "");
  CheckSqread(base);
}

TEST(SquishShare, AFullDiskFailsTheWriteAndLeavesTheBaseSound) {
  TempDir dir;
  CopySquishBase("fixtures/squish", "echo", dir.path);
  std::string base = dir / "echo";
  off_t size = (off_t)ReadFile(base + ".sqd").size();
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {(rlim_t)size + 3500, (rlim_t)size + 3500};
    setrlimit(RLIMIT_FSIZE, &lim);
    MSGA* a = Open(base);
    if (!a) _exit(1);
    int done = 0;
    while (done < 50 && Add(a, "All", std::string(1000, 'F')) == 0) ++done;
    if (msgapierr != MERR_NODS) _exit(2);
    _exit(MsgCloseArea(a) == 0 ? 100 + done : 3);
  }
  int rc = WaitExit(pid);
  ASSERT_GE(rc, 100) << rc;
  int done = rc - 100;
  EXPECT_EQ(done, 2);  // 3500 bytes hold two messages of 1000 + 266
  EXPECT_EQ(ValidateSquish(base), "");
  MSGA* area = Open(base);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->num_msg, 12u + done);
  EXPECT_EQ(Body(area, area->num_msg), std::string(1000, 'F'));
  EXPECT_EQ(ReadFile(base + ".sqd").size(), (size_t)size + done * (1000 + 1 + 266));
  MsgCloseArea(area);
}

TEST(SquishShare, FilesReplacedByAPackerAreNoticed) {
  TempDir dir;
  CopySquishBase("fixtures/squish", "echo", dir.path);
  std::string base = dir / "echo";
  MSGA* area = Open(base);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(MsgMsgnToUid(area, 10), 10u);
  EXPECT_EQ(area->num_msg, 12u);
  // The packer writes new files and renames them over the old ones.
  WriteFile(dir / "new.sqd", ReadFile(TestData("fixtures/squish/echo-killed.sqd")));
  WriteFile(dir / "new.sqi", ReadFile(TestData("fixtures/squish/echo-killed.sqi")));
  ASSERT_EQ(rename((dir / "new.sqd").c_str(), (base + ".sqd").c_str()), 0);
  ASSERT_EQ(rename((dir / "new.sqi").c_str(), (base + ".sqi").c_str()), 0);
  // Operations within a millisecond share one look at the base; the packer
  // is another program, done a moment before the next operation.
  usleep(2000);
  EXPECT_EQ(MsgMsgnToUid(area, 10), 12u);
  EXPECT_EQ(area->num_msg, 10u);
  ASSERT_EQ(MsgLock(area), 0);
  EXPECT_FALSE(OtherCanLock(base + ".sqd", 0));  // the lock is on the new file
  ASSERT_EQ(Add(area, "All", "into the packed base"), 0);
  MsgUnlock(area);
  MsgCloseArea(area);
  EXPECT_EQ(ValidateSquish(base), "");
  ASSERT_NE(area = Open(base), nullptr);
  EXPECT_EQ(area->num_msg, 11u);
  EXPECT_EQ(Body(area, 11), "into the packed base");
  MsgCloseArea(area);
}

TEST(SquishShare, ChangesByAnotherWriterAreSeenAtTheNextOperation) {
  TempDir dir;
  CopySquishBase("fixtures/squish", "echo", dir.path);
  std::string base = dir / "echo";
  MSGA* reader = Open(base);
  MSGA* writer = Open(base);
  ASSERT_TRUE(reader && writer);
  ASSERT_EQ(Add(writer, "All", "added elsewhere"), 0);
  EXPECT_EQ(Body(reader, 13), "added elsewhere");
  EXPECT_EQ(reader->num_msg, 13u);
  MSGH* h = MsgOpenMsg(reader, MOPEN_READ, 2);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(MsgKillMsg(writer, 2), 0);
  XMSG x;
  char buf[16];
  EXPECT_EQ(MsgReadMsg(h, &x, 0, sizeof buf, buf, 0, nullptr), -1);  // vanished
  MsgCloseMsg(h);
  EXPECT_EQ(MsgUidToMsgn(reader, 3, UID_EXACT), 2u);
  EXPECT_EQ(MsgUidToMsgn(reader, 2, UID_NEXT), 2u);
  EXPECT_EQ(reader->num_msg, 12u);
  // Another process adds: seen at the first operation a moment later.
  pid_t pid = fork();
  if (pid == 0) {
    MSGA* a = Open(base);
    _exit(a && Add(a, "All", "from another process") == 0 && MsgCloseArea(a) == 0 ? 0 : 1);
  }
  ASSERT_EQ(WaitExit(pid), 0);
  usleep(2000);
  EXPECT_EQ(Body(reader, 13), "from another process");
  EXPECT_EQ(reader->num_msg, 13u);
  MsgCloseArea(writer);
  MsgCloseArea(reader);
  EXPECT_EQ(ValidateSquish(base), "");
}

namespace {

// Each message of the base as our library reads it: subject and text.
std::vector<std::string> Bodies(const std::string& base) {
  std::vector<std::string> out;
  MSGA* area = Open(base);
  if (!area) return {"<cannot open: " + std::to_string(msgapierr) + ">"};
  for (dword i = 1; i <= area->num_msg; ++i) {
    XMSG x;
    MSGH* h = MsgOpenMsg(area, MOPEN_READ, i);
    bool ok = h && MsgReadMsg(h, &x, 0, 0, nullptr, 0, nullptr) >= 0;
    if (h) MsgCloseMsg(h);
    out.push_back((ok ? std::string(x.subj) : "<no header>") + "\n" + Body(area, i));
  }
  MsgCloseArea(area);
  return out;
}

// A state, between two writes of an update, that the checker objects to:
// the write it is cut off before, the start of the checker's first finding,
// and why no order of the writes avoids it. The count, the index and the
// chains of a base live in four places (the header, the .sqi, the links of
// two frames), one write each, and a doubly linked chain is edited by two
// writes: a state between such writes is seen at least once per operation.
struct Window {
  long write;
  const char* complaint;
  const char* why;
};

const char kLinkThenCount[] =
    "the last frame links to the new one; the header names and counts it by the next write";
const char kTakeFree[] =
    "the first free frame left the header; the next free frame's back link is cleared by the next write";
const char kTakeBetween[] =
    "the free frame before the one taken links past it; the frame after links back by the next write"
    " (the header notes the take first, for the next opening)";
const char kJoinFree[] =
    "the freed frame is linked from the free chain's last frame; the header names it by the next write";
const char kBackLink[] =
    "the chain reaches the new frame; the frame after it links back by the next write";
const char kChainEnd[] =
    "the header names the new last frame; the frame before it links to it by the next write";
const char kIndexAfterChain[] =
    "the chain holds the new frame; its index record, in the other file, follows";
const char kIndexFirst[] =
    "the index records moved down (in their own file, first: they tell the next opening to finish the kill)";
const char kSkipThenBack[] =
    "the frame before skips the killed one; the frame after links back by the next write";
const char kCountAfterChain[] =
    "the chain let go of the frame; the header counts one less by the next write";
const char kLetGoLast[] =
    "the frame before the last lets go of it; the header names and counts it until the next write";

struct CutCase {
  const char* what;
  const char* base;    // fixture the operation runs on
  const char* second;  // the destination of a move, else nullptr
  // The operation, in a child process; true when it reported success.
  bool (*run)(MSGA* area, MSGA* second);
  // Every other cut-off point leaves the old base or the new one, with at
  // most a frame in no chain. After our library has opened the base, every
  // point leaves a base the checker accepts: a cut-off addition, kill or
  // change is finished or undone on open.
  std::vector<Window> windows;
  // Made to the base before the operation, when not null.
  void (*prepare)(const std::string& base) = nullptr;
};

// The case's base, and the destination of a move in a folder of its own.
void SetUpCase(const CutCase& c, const TempDir& dir, std::string* base, std::string* other) {
  CopySquishBase("fixtures/squish", c.base, dir.path);
  *base = dir / c.base;
  if (c.prepare) c.prepare(*base);
  if (!c.second) return;
  mkdir((dir.path + "/other").c_str(), 0755);
  CopySquishBase("fixtures/squish", c.second, dir.path + "/other");
  *other = dir.path + "/other/" + c.second;
}

// Three free frames: 263 bytes, 3609 and 294 (messages 8, 10 and 11 of the
// echo fixture, killed in that order).
void ThreeFreeFrames(const std::string& base) {
  MSGA* a = Open(base);
  ASSERT_NE(a, nullptr);
  for (dword n : {8, 9, 9}) ASSERT_EQ(MsgKillMsg(a, n), 0);
  MsgCloseArea(a);
}

bool AddLong(MSGA* a, MSGA*) { return Add(a, "All", std::string(3000, 'L')) == 0; }
bool AddShort(MSGA* a, MSGA*) { return Add(a, "All", "short") == 0; }
bool ChangeFirst(MSGA* a, MSGA*) { return Replace(a, 1, std::string(3000, 'R')) == 0; }
bool ChangeLast(MSGA* a, MSGA*) { return Replace(a, a->num_msg, std::string(2500, 'Z')) == 0; }
bool ChangeIntoFree(MSGA* a, MSGA*) { return Replace(a, 5, "short new text") == 0; }
// The text as it was, a new header: a frame of the same size at the end.
bool ChangeHeaderOnly(MSGA* a, MSGA*) { return Replace(a, 6, Body(a, 6)) == 0; }
// 1000 bytes of text: only the second free frame holds them.
bool AddIntoMiddleFree(MSGA* a, MSGA*) { return Add(a, "All", std::string(1000, 'M')) == 0; }
bool ChangeIntoMiddleFree(MSGA* a, MSGA*) { return Replace(a, 2, std::string(1000, 'C')) == 0; }
bool ChangeSmallerAtEnd(MSGA* a, MSGA*) { return Replace(a, 10, "shorter") == 0; }
bool KillFirst(MSGA* a, MSGA*) { return MsgKillMsg(a, 1) == 0; }
bool KillThird(MSGA* a, MSGA*) { return MsgKillMsg(a, 3) == 0; }
bool KillLast(MSGA* a, MSGA*) { return MsgKillMsg(a, a->num_msg) == 0; }
// A move files the message in the other area first and only then removes it.
bool MoveThird(MSGA* a, MSGA* to) { return Add(to, "All", Body(a, 3)) == 0 && MsgKillMsg(a, 3) == 0; }

}  // namespace

TEST(SquishShare, EveryWriteOfAnUpdateCanBeCutOffAndTheCheckerStillAcceptsTheBase) {
  const CutCase cases[] = {
      {"a new message at the end", "echo", nullptr, AddLong, {{5, "message chain ends at", kLinkThenCount}}},
      {"a new message in a free frame", "echo-killed", nullptr, AddShort,
       {{2, "free chain: frame at 3051 has prev_frame", kTakeFree}, {6, "message chain ends at", kLinkThenCount}}},
      {"the first message of a base", "empty", nullptr, AddShort, {}},
      {"a new message in a free frame between two others", "echo", nullptr, AddIntoMiddleFree,
       {{3, "free chain: frame at 7655 has prev_frame 4018, expected 3353", kTakeBetween},
        {7, "message chain ends at 4018 but the header names 7977", kLinkThenCount}},
       ThreeFreeFrames},
      {"a change of the first message", "echo", nullptr, ChangeFirst,
       {{3, "message chain: frame at 752 has prev_frame 256", kBackLink},
        {4, "index record 1 points to 256", kIndexAfterChain}}},
      {"a change of the last message", "echo", nullptr, ChangeLast,
       {{3, "message chain ends at 7977 but the header names", kChainEnd},
        {4, "index record 12 points to 7977", kIndexAfterChain}}},
      {"a change of the header only, in the middle", "echo", nullptr, ChangeHeaderOnly,
       {{4, "message chain: frame at 3051 has prev_frame 2619", kBackLink},
        {5, "index record 6 points to 2619", kIndexAfterChain}}},
      {"a change to a shorter text, with no free frame", "echo", nullptr, ChangeSmallerAtEnd,
       {{4, "message chain: frame at 7655 has prev_frame 4018", kBackLink},
        {5, "index record 10 points to 4018", kIndexAfterChain}}},
      {"a change into a free frame", "echo-killed", nullptr, ChangeIntoFree,
       {{2, "free chain: frame at 3051 has prev_frame", kTakeFree},
        {6, "message chain: frame at 3353 has prev_frame 2619", kBackLink},
        {7, "index record 5 points to 2619", kIndexAfterChain},
        {10, "free chain ends at 2619 but the header names 3051", kJoinFree}}},
      {"a change into a free frame between two others", "echo", nullptr, ChangeIntoMiddleFree,
       {{3, "free chain: frame at 7655 has prev_frame 4018, expected 3353", kTakeBetween},
        {7, "message chain: frame at 1264 has prev_frame 752, expected 4018", kBackLink},
        {8, "index record 2 points to 752", kIndexAfterChain},
        {11, "free chain ends at 752 but the header names 7655", kJoinFree}},
       ThreeFreeFrames},
      {"a kill of the first message", "echo", nullptr, KillFirst,
       {{2, "index record 1 points to 752", kIndexFirst},
        {3, "message chain: frame at 752 has prev_frame 0, expected 256", kBackLink}}},
      {"a kill in the middle, onto a free chain", "echo-killed", nullptr, KillThird,
       {{2, "index record 3 points to 2176", kIndexFirst},
        {3, "message chain: frame at 2176 has prev_frame 1264", kSkipThenBack},
        {4, "message chain has 9 frames, header says 10", kCountAfterChain},
        {7, "free chain ends at 1264 but the header names 3051", kJoinFree}}},
      {"a kill of the last message", "echo", nullptr, KillLast,
       {{2, "message chain ends at 7655 but the header names 7977", kLetGoLast}}},
      {"a move into another base", "echo", "echo-killed", MoveThird,
       {{5, "message chain ends at", kLinkThenCount},
        {7, "index record 3 points to 1773", kIndexFirst},
        {8, "message chain: frame at 1773 has prev_frame 1264", kSkipThenBack},
        {9, "message chain has 11 frames, header says 12", kCountAfterChain}}},
  };
  for (const CutCase& c : cases) {
    // The state after the whole operation, from a run that is not cut off.
    std::vector<std::string> before, after, before2, after2;
    {
      TempDir dir;
      std::string base, other;
      SetUpCase(c, dir, &base, &other);
      if (c.second) before2 = Bodies(other);
      before = Bodies(base);
      MSGA* a = Open(base);
      MSGA* b = c.second ? Open(other) : nullptr;
      ASSERT_TRUE(c.run(a, b)) << c.what;
      MsgCloseArea(a);
      if (b) MsgCloseArea(b);
      after = Bodies(base);
      if (c.second) after2 = Bodies(other);
      ASSERT_NE(before, after) << c.what;
      EXPECT_EQ(StrictProblems(base), "") << c.what;
    }
    std::vector<long> want, got;
    for (const Window& w : c.windows) want.push_back(w.write);
    std::string seen;
    for (long n = 1;; ++n) {
      SCOPED_TRACE(std::string(c.what) + ", cut off before write " + std::to_string(n));
      TempDir dir;
      std::string base, other;
      SetUpCase(c, dir, &base, &other);
      pid_t pid = fork();
      if (pid == 0) {
        MSGA* a = Open(base);
        MSGA* b = c.second ? Open(other) : nullptr;
        squishCrashAtWrite = n;
        _exit(c.run(a, b) ? 0 : 1);
      }
      int rc = WaitExit(pid);
      ASSERT_TRUE(rc == 0 || rc == -SIGKILL) << rc;
      std::string found = StrictProblems(base) + (c.second ? StrictProblems(other) : "");
      if (!found.empty()) {
        got.push_back(n);
        seen += "before write " + std::to_string(n) + ":\n" + found;
        for (const Window& w : c.windows) {
          if (w.write != n) continue;
          EXPECT_EQ(found.rfind(w.complaint, 0), 0u) << w.why << "\n" << found;
        }
      }
      // Our library reads the old state or the new one, never a mixture.
      std::vector<std::string> now = Bodies(base);
      EXPECT_TRUE(now == before || now == after) << now.size();
      if (c.second) {
        std::vector<std::string> now2 = Bodies(other);
        EXPECT_TRUE(now2 == before2 || now2 == after2) << now2.size();
        // Never gone from both.
        EXPECT_FALSE(now == after && now2 == before2);
      }
      // Opened once by our library, the base is one the checker accepts.
      EXPECT_EQ(StrictProblems(base) + (c.second ? StrictProblems(other) : ""), "") << "was:\n" << found;
      if (rc == 0) {
        EXPECT_EQ(now, after);
        break;
      }
    }
    EXPECT_EQ(got, want) << c.what << "\n" << seen;
  }
}

// The pack writes a new pair of files and renames them over the old ones,
// data file first. Cut off between the two renames, the new data file is
// paired with the old index: no order of two renames avoids that state, and
// the other tools' packer leaves the same. Our next opening puts the new
// index in place once it has lain there longer than a live packer takes
// between its renames.
TEST(SquishShare, APackCutOffAtAnyStepLeavesTheMessagesAndIsFinishedOnOpen) {
  const long gap = squishPackGapMs;
  squishPackGapMs = 0;
  std::vector<std::string> before;
  {
    TempDir dir;
    CopySquishBase("fixtures/squish", "echo-killed", dir.path);
    before = Bodies(dir / "echo-killed");
  }
  std::vector<long> windows;
  std::string seen;
  for (long n = 1;; ++n) {
    SCOPED_TRACE("cut off before step " + std::to_string(n));
    TempDir dir;
    CopySquishBase("fixtures/squish", "echo-killed", dir.path);
    std::string base = dir / "echo-killed";
    pid_t pid = fork();
    if (pid == 0) {
      fileCrashAtCall = n;
      _exit(MsgPackArea(base.c_str()) == 10 ? 0 : 1);
    }
    int rc = WaitExit(pid);
    ASSERT_TRUE(rc == 0 || rc == -SIGKILL) << rc;
    std::string found = StrictProblems(base);
    if (!found.empty()) {
      windows.push_back(n);
      seen += "before step " + std::to_string(n) + ":\n" + found;
    }
    EXPECT_EQ(Bodies(base), before);
    EXPECT_EQ(StrictProblems(base), "") << "was:\n" << found;
    if (rc != 0) {
      // Temporary files left by a pack cut off before its renames are
      // replaced by the next one.
      EXPECT_EQ(MsgPackArea(base.c_str()), 10);
      EXPECT_EQ(Bodies(base), before);
      EXPECT_EQ(StrictProblems(base), "");
      EXPECT_EQ(access((base + "_tmp.sqi").c_str(), F_OK), -1);
    } else {
      // Write the two new files (data, index), rename them, and more.
      EXPECT_GT(n, 4);
      break;
    }
  }
  ASSERT_EQ(windows.size(), 1u) << seen;
  EXPECT_EQ(seen.rfind("before step " + std::to_string(windows[0]) + ":\nindex record 4 points to 2176", 0), 0u)
      << seen;
  squishPackGapMs = gap;
}
