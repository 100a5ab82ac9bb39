// Pack, re-index and fix of Squish bases and renumbering of *.MSG areas:
// what the messages read like afterwards, the files left behind, and the
// originals after every failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "msgapi/msgapi.h"
#include "squish_validate.h"
#include "support/test_support.h"

namespace {

struct Seen {
  UMSGID uid;
  XMSG x;
  std::string ctrl, body;
};

std::vector<Seen> ReadAll(const std::string& path, word type) {
  std::vector<Seen> out;
  MSGA* area = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, type);
  if (!area) return out;
  for (dword n : MsgListNumbers(area)) {
    MSGH* h = MsgOpenMsg(area, MOPEN_READ, n);
    if (!h) continue;
    Seen s;
    s.uid = MsgMsgnToUid(area, n);
    int32_t len = MsgGetTextLen(h), clen = MsgGetCtrlLen(h);
    s.body.assign((size_t)len, '\0');
    s.ctrl.assign((size_t)clen, '\0');
    MsgReadMsg(h, &s.x, 0, (dword)len, s.body.data(), (dword)clen, s.ctrl.data());
    MsgCloseMsg(h);
    out.push_back(s);
  }
  MsgCloseArea(area);
  return out;
}

void ExpectSameMessages(const std::vector<Seen>& a, const std::vector<Seen>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i].uid, b[i].uid);
    EXPECT_STREQ(a[i].x.from, b[i].x.from);
    EXPECT_STREQ(a[i].x.subj, b[i].x.subj);
    EXPECT_EQ(a[i].x.replyto, b[i].x.replyto);
    EXPECT_EQ(0, memcmp(a[i].x.replies, b[i].x.replies, sizeof a[i].x.replies));
    EXPECT_EQ(a[i].ctrl, b[i].ctrl);
    EXPECT_EQ(a[i].body, b[i].body);
  }
}

off_t SizeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace

TEST(SquishMaintain, PackDropsKilledFramesAndKeepsEveryMessageAndUid) {
  TempDir dir;
  CopySquishBase("fixtures/squish", "echo-killed", dir.path);
  const std::string base = dir / "echo-killed";
  std::vector<Seen> before = ReadAll(base, MSGTYPE_SQUISH);
  std::string sql = ReadFile(base + ".sql");
  chmod((base + ".sqd").c_str(), 0640);

  EXPECT_EQ(MsgPackArea(base.c_str()), 10);
  ASSERT_NO_FATAL_FAILURE(ExpectSameMessages(ReadAll(base, MSGTYPE_SQUISH), before));
  EXPECT_EQ(ValidateSquish(base), "");
  CheckSqread(base);
  // The two killed frames (375 and 274 bytes of data) are gone.
  EXPECT_EQ(SizeOf(base + ".sqd"), 8285 - (28 + 375) - (28 + 274));
  EXPECT_EQ(SizeOf(base + ".sqi"), 10 * 12);
  EXPECT_EQ(ReadFile(base + ".sql"), sql);
  struct stat st;
  ASSERT_EQ(stat((base + ".sqd").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_FALSE(Exists(base + "_tmp.sqd"));
  EXPECT_FALSE(Exists(base + "_tmp.sqi"));

  // The lastread slots and uid lookups still name the same messages.
  MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(MsgUidToMsgn(area, 4, UID_PREV), 3u);
  EXPECT_EQ(MsgUidToMsgn(area, 12, UID_EXACT), 10u);
  // New messages continue above the old uids.
  MSGH* h = MsgOpenMsg(area, MOPEN_CREATE, 0);
  ASSERT_NE(h, nullptr);
  XMSG x;
  strcpy(x.from, "After Pack");
  ASSERT_EQ(MsgWriteMsg(h, 0, &x, "new\r", 4, 4, 0, nullptr), 0);
  MsgCloseMsg(h);
  EXPECT_EQ(MsgMsgnToUid(area, 11), 13u);
  MsgCloseArea(area);
  EXPECT_EQ(ValidateSquish(base), "");
}

TEST(SquishMaintain, FailuresLeaveTheBaseAsItWas) {
  TempDir dir;
  CopySquishBase("fixtures/squish", "echo-killed", dir.path);
  const std::string base = dir / "echo-killed";
  const std::string sqd = ReadFile(base + ".sqd"), sqi = ReadFile(base + ".sqi");

  // Another program holds the area.
  MSGA* other = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(MsgLock(other), 0);
  for (auto op : {MsgPackArea, MsgReindexArea, MsgFixArea}) {
    EXPECT_EQ(op(base.c_str()), -1);
    EXPECT_EQ(msgapierr, MERR_SHARE);
  }
  MsgUnlock(other);
  MsgCloseArea(other);

  // The disk fills up while the new data file is written.
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  int32_t packed = MsgPackArea(base.c_str());
  int err = msgapierr;
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(packed, -1);
  EXPECT_EQ(err, MERR_NODS);

  EXPECT_EQ(ReadFile(base + ".sqd"), sqd);
  EXPECT_EQ(ReadFile(base + ".sqi"), sqi);
  EXPECT_FALSE(Exists(base + "_tmp.sqd"));
  EXPECT_FALSE(Exists(base + "_tmp.sqi"));
  EXPECT_EQ(MsgPackArea((dir / "missing").c_str()), -1);
}

TEST(SquishMaintain, ReindexRebuildsALostIndexFromTheChain) {
  TempDir dir;
  CopySquishBase("fixtures/squish", "echo-killed", dir.path);
  const std::string base = dir / "echo-killed";
  std::vector<Seen> before = ReadAll(base, MSGTYPE_SQUISH);
  const std::string sqd = ReadFile(base + ".sqd");
  // Every record zeroed: the data file alone still knows the messages.
  WriteFile(base + ".sqi", std::string(12 * 12, '\0'));

  EXPECT_EQ(MsgReindexArea(base.c_str()), 10);
  ASSERT_NO_FATAL_FAILURE(ExpectSameMessages(ReadAll(base, MSGTYPE_SQUISH), before));
  EXPECT_EQ(ValidateSquish(base), "");
  CheckSqread(base);
  // A sound chain needs no new data file: the free frames stay for reuse.
  EXPECT_EQ(ReadFile(base + ".sqd"), sqd);
}

TEST(SquishMaintain, FixKeepsWhatTheIndexStillReachesPastABrokenChain) {
  TempDir dir;
  CopySquishBase("fixtures/squish", "echo-killed", dir.path);
  const std::string base = dir / "echo-killed";
  std::vector<Seen> before = ReadAll(base, MSGTYPE_SQUISH);
  // Message 5 (frame 2619) loses its link to message 6.
  std::string sqd = ReadFile(base + ".sqd");
  memset(&sqd[2619 + 4], 0, 4);
  WriteFile(base + ".sqd", sqd);

  EXPECT_EQ(MsgReindexArea(base.c_str()), -1);
  EXPECT_EQ(msgapierr, MERR_BADF);
  EXPECT_EQ(ReadFile(base + ".sqd"), sqd);

  EXPECT_EQ(MsgFixArea(base.c_str()), 10);
  ASSERT_NO_FATAL_FAILURE(ExpectSameMessages(ReadAll(base, MSGTYPE_SQUISH), before));
  EXPECT_EQ(ValidateSquish(base), "");
  CheckSqread(base);
}

TEST(SquishMaintain, FixKeepsIntactMessagesWhateverTheirLinksAndSaysWhyItDropsOne) {
  // Frames of echo: message 5 at 2176, 7 at 3051, 10 at 4018.
  struct Case {
    const char* what;
    uint32_t frame;
    size_t field;    // byte offset in the frame header
    uint32_t value;  // written there
    int dropped;     // message number left out, 0 for none
    const char* why;
  };
  const Case cases[] = {
      {"next link past the file", 2176, 4, 0xFFFFFF00u, 0, ""},
      {"prev link past the file", 2176, 8, 0x7FFFFFF0u, 0, ""},
      {"next link into the base header", 2176, 4, 0x00000010u, 0, ""},
      {"wrong frame id", 3051, 0, 0x12345678u, 7, "wrong frame id"},
      {"text past the end of the file", 4018, 16, 0x00100000u, 10, "past the end of the file"},
      {"control information longer than the message", 4018, 20, 0x00010000u, 10, "control information"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    CopySquishBase("fixtures/squish", "echo", dir.path);
    const std::string base = dir / "echo";
    std::vector<Seen> before = ReadAll(base, MSGTYPE_SQUISH);
    std::string sqd = ReadFile(base + ".sqd");
    for (int i = 0; i < 4; ++i) sqd[c.frame + c.field + i] = (char)(c.value >> (8 * i));
    WriteFile(base + ".sqd", sqd);

    std::vector<std::string> dropped;
    int32_t kept = MsgFixAreaTelling(base.c_str(), &dropped);
    if (c.dropped == 0) {
      EXPECT_EQ(kept, 12);
      EXPECT_TRUE(dropped.empty()) << dropped[0];
      ExpectSameMessages(ReadAll(base, MSGTYPE_SQUISH), before);
    } else {
      EXPECT_EQ(kept, 11);
      ASSERT_EQ(dropped.size(), 1u);
      EXPECT_NE(dropped[0].find("Message " + std::to_string(c.dropped) + " "), std::string::npos) << dropped[0];
      EXPECT_NE(dropped[0].find(c.why), std::string::npos) << dropped[0];
      before.erase(before.begin() + (c.dropped - 1));
      ExpectSameMessages(ReadAll(base, MSGTYPE_SQUISH), before);
    }
    EXPECT_EQ(ValidateSquish(base), "");
    CheckSqread(base);
  }
}

TEST(SquishMaintain, FixGivesMessagesWithoutAUsableUidNewOnes) {
  TempDir dir;
  CopySquishBase("fixtures/squish", "echo", dir.path);
  const std::string base = dir / "echo";
  std::vector<Seen> before = ReadAll(base, MSGTYPE_SQUISH);
  ASSERT_EQ(before.size(), 12u);
  // The index lost, and message 3's header says it has no uid of its own.
  WriteFile(base + ".sqi", "");
  std::string sqd = ReadFile(base + ".sqd");
  uint32_t third = 256;
  for (int i = 0; i < 2; ++i) third = Le32(sqd, third + 4);
  sqd[third + 28 + 2] &= ~0x02;  // attr bit 0x20000
  WriteFile(base + ".sqd", sqd);

  EXPECT_EQ(MsgFixArea(base.c_str()), 12);
  std::vector<Seen> after = ReadAll(base, MSGTYPE_SQUISH);
  ASSERT_EQ(after.size(), 12u);
  // Message 3 now comes last, with the next free uid; the rest keep theirs.
  EXPECT_STREQ(after[11].x.subj, before[2].x.subj);
  EXPECT_EQ(after[11].uid, 13u);
  EXPECT_EQ(after[2].uid, before[3].uid);
  EXPECT_EQ(ValidateSquish(base), "");
  CheckSqread(base);
}

TEST(SdmMaintain, RenumberClosesGapsAndMovesLinksLastreadAndHighWater) {
  TempDir dir;
  CopyTestData("fixtures/msg/gaps", dir.path + "/gaps");
  const std::string area = dir / "gaps";
  // Links between the messages: 4 answers 2 and is answered by 7.
  MSGA* a = MsgOpenArea(area.c_str(), MSGAREA_NORMAL, MSGTYPE_SDM);
  ASSERT_NE(a, nullptr);
  for (auto [n, replyto, reply] : {std::tuple{4u, 2u, 7u}, {7u, 4u, 0u}, {2u, 0u, 4u}, {8u, 5u, 0u}}) {
    MSGH* h = MsgOpenMsg(a, MOPEN_RW, n);
    ASSERT_NE(h, nullptr);
    XMSG x;
    MsgReadMsg(h, &x, 0, 0, nullptr, 0, nullptr);
    x.replyto = replyto;
    x.replies[0] = reply;
    ASSERT_EQ(MsgWriteMsg(h, 0, &x, nullptr, 0, 0, 0, nullptr), 0);
    MsgCloseMsg(h);
  }
  MsgCloseArea(a);
  std::vector<Seen> before = ReadAll(area, MSGTYPE_SDM);
  // Two readers' words: message 6, and 5 (gone: the one below it counts).
  WriteFile(area + "/lastread", std::string("\x06\x00\x05\x00", 4));

  EXPECT_EQ(MsgRenumberArea(area.c_str(), "lastread"), 5);
  std::vector<Seen> after = ReadAll(area, MSGTYPE_SDM);
  ASSERT_EQ(after.size(), 5u);
  std::vector<UMSGID> numbers;
  for (const Seen& s : after) numbers.push_back(s.uid);
  EXPECT_EQ(numbers, (std::vector<UMSGID>{2, 3, 4, 5, 6}));
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].body, before[i].body);
    EXPECT_STREQ(after[i].x.subj, before[i].x.subj);
  }
  // 2 stays 2, 4 became 3, 7 became 5; the link to the missing 5 is dropped.
  EXPECT_EQ(after[0].x.replies[0], 3u);
  EXPECT_EQ(after[1].x.replyto, 2u);
  EXPECT_EQ(after[1].x.replies[0], 5u);
  EXPECT_EQ(after[3].x.replyto, 3u);
  EXPECT_EQ(after[4].x.replyto, 0u);
  EXPECT_EQ(ReadFile(area + "/lastread"), std::string("\x04\x00\x03\x00", 4));
  // The tosser's high-water record stays 1.msg and names the new 8 (now 6).
  std::string hwm = ReadFile(area + "/1.msg");
  ASSERT_GE(hwm.size(), 190u);
  EXPECT_EQ((unsigned char)hwm[184], 6);
  for (const char* gone : {"/7.msg", "/8.msg", "/.kelpo-renumber.tmp"}) EXPECT_FALSE(Exists(area + gone)) << gone;

  // Nothing to close up: the area stays as it is.
  EXPECT_EQ(MsgRenumberArea(area.c_str(), "lastread"), 5);
  EXPECT_EQ(ReadAll(area, MSGTYPE_SDM).size(), 5u);
  EXPECT_EQ(MsgRenumberArea((dir / "none").c_str(), nullptr), -1);
}

extern long fileCrashAtCall;

namespace {

// The gaps area with reply links between its messages (4 answers 2 and is
// answered by 7; 8 answers the missing 5) and a lastread file naming 6 and
// the missing 5.
std::string LinkedGapsArea(const TempDir& dir) {
  CopyTestData("fixtures/msg/gaps", dir.path + "/gaps");
  const std::string area = dir / "gaps";
  MSGA* a = MsgOpenArea(area.c_str(), MSGAREA_NORMAL, MSGTYPE_SDM);
  for (auto [n, replyto, reply] : {std::tuple{4u, 2u, 7u}, {7u, 4u, 0u}, {2u, 0u, 4u}, {8u, 5u, 0u}}) {
    MSGH* h = MsgOpenMsg(a, MOPEN_RW, n);
    XMSG x;
    MsgReadMsg(h, &x, 0, 0, nullptr, 0, nullptr);
    x.replyto = replyto;
    x.replies[0] = reply;
    MsgWriteMsg(h, 0, &x, nullptr, 0, 0, 0, nullptr);
    MsgCloseMsg(h);
  }
  MsgCloseArea(a);
  WriteFile(area + "/lastread", std::string("\x06\x00\x05\x00", 4));
  return area;
}

// Each message as subject, links and body: what a renumbering must carry.
std::vector<std::string> Described(const std::string& area) {
  std::vector<std::string> out;
  for (const Seen& s : ReadAll(area, MSGTYPE_SDM))
    out.push_back(std::to_string(s.uid) + " " + s.x.subj + " re " + std::to_string(s.x.replyto) + "/" +
                  std::to_string(s.x.replies[0]) + " " + s.body);
  return out;
}

}  // namespace

TEST(SdmMaintain, ARenumberCutOffAtAnyStepIsFinishedAtTheNextOpening) {
  std::vector<std::string> before, after;
  std::string lastreadAfter;
  {
    TempDir dir;
    std::string area = LinkedGapsArea(dir);
    before = Described(area);
    ASSERT_EQ(MsgRenumberArea(area.c_str(), "lastread"), 5);
    after = Described(area);
    lastreadAfter = ReadFile(area + "/lastread");
  }
  ASSERT_NE(before, after);
  for (long n = 1;; ++n) {
    SCOPED_TRACE("cut off before step " + std::to_string(n));
    TempDir dir;
    std::string area = LinkedGapsArea(dir);
    pid_t pid = fork();
    if (pid == 0) {
      fileCrashAtCall = n;
      _exit(MsgRenumberArea(area.c_str(), "lastread") == 5 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
    // The next opening finishes it: every message once, under its new
    // number, with its links and the lastread words following.
    std::vector<std::string> now = Described(area);
    if (now != before) {
      EXPECT_EQ(now, after);
      EXPECT_EQ(ReadFile(area + "/lastread"), lastreadAfter);
    } else {
      EXPECT_EQ(ReadFile(area + "/lastread"), std::string("\x06\x00\x05\x00", 4));
    }
    EXPECT_FALSE(Exists(area + "/.kelpo-renumber.plan"));
    EXPECT_FALSE(Exists(area + "/.kelpo-renumber.tmp"));
    if (!killed) break;
  }
}

TEST(SdmMaintain, AnEmptyMessageFileIsAnEmptySlotNotAMessageInUse) {
  TempDir dir;
  CopyTestData("fixtures/msg/gaps", dir.path + "/gaps");
  const std::string area = dir / "gaps";
  std::vector<Seen> before = ReadAll(area, MSGTYPE_SDM);
  // Left by a writer killed between creating and writing it, in the middle
  // of the area where the renumbering puts a message, and one past the end.
  WriteFile(area + "/3.msg", "");
  WriteFile(area + "/12.msg", "");
  ASSERT_EQ(ReadAll(area, MSGTYPE_SDM).size(), before.size());

  EXPECT_EQ(MsgRenumberArea(area.c_str(), nullptr), (int32_t)before.size());
  std::vector<Seen> after = ReadAll(area, MSGTYPE_SDM);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].uid, i + 2);
    EXPECT_EQ(after[i].body, before[i].body);
  }
  EXPECT_EQ(ReadFile(area + "/12.msg"), "");
}
