// A reader walking a base while a tosser in another process adds and kills
// messages, and a packer replaces the files under the reader's open handle.
// Every message body carries its writer's tag and serial number, so a read
// of torn, stale or misplaced bytes shows as a body that fails its pattern.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "msgapi/msgapi.h"
#include "squish_validate.h"
#include "support/test_support.h"

namespace {

// The body of serial `seq` from writer `tag`: a first line naming them, then
// a length that varies with seq (so freed frames get reused by shorter ones
// and skipped by longer ones) filled with a byte derived from both.
std::string Pattern(char tag, int seq) {
  std::string s = std::string(1, tag) + ":" + std::to_string(seq) + "\r";
  size_t len = 20 + (size_t)(seq * 37 % 400);
  char fill = (char)('a' + (seq + tag) % 26);
  s.append(len, fill);
  return s;
}

// Parses a body back into (tag, seq); false when it is not exactly a pattern.
bool ParseBody(const std::string& body, char* tag, int* seq) {
  if (body.size() < 4 || body[1] != ':') return false;
  size_t cr = body.find('\r');
  if (cr == std::string::npos || cr < 3) return false;
  int n = 0;
  for (size_t i = 2; i < cr; ++i) {
    if (body[i] < '0' || body[i] > '9') return false;
    n = n * 10 + (body[i] - '0');
  }
  if (body != Pattern(body[0], n)) return false;
  *tag = body[0];
  *seq = n;
  return true;
}

std::string Subject(char tag, int seq) { return std::string(1, tag) + "#" + std::to_string(seq); }

int AddMessage(MSGA* area, char tag, int seq) {
  MSGH* h = MsgOpenMsg(area, MOPEN_CREATE, 0);
  if (!h) return -1;
  XMSG x;
  strcpy(x.from, "Tosser");
  strcpy(x.to, seq % 3 ? "All" : "Sysop");
  snprintf(x.subj, sizeof x.subj, "%s", Subject(tag, seq).c_str());
  x.attr = MSGFWD;
  x.date_written = SCOMBO{(word)(1 | 1 << 5 | 45 << 9), 0};
  std::string body = Pattern(tag, seq);
  int rc = MsgWriteMsg(h, 0, &x, body.data(), (dword)body.size(), (dword)body.size(), 0, nullptr);
  if (MsgCloseMsg(h) != 0) rc = -1;
  return rc;
}

// What one read of message n gave.
enum class Got { kGone, kGood, kGarbage };

Got ReadOne(MSGH* h, std::string* why, char* tag = nullptr, int* seq = nullptr) {
  XMSG x;
  int32_t len = MsgGetTextLen(h);
  if (len < 0) return Got::kGone;
  if (len > 1 << 20) {
    *why = "text length " + std::to_string(len);
    return Got::kGarbage;
  }
  std::string body((size_t)len, '\0');
  int32_t got = MsgReadMsg(h, &x, 0, (dword)len, body.data(), 0, nullptr);
  if (got < 0) return Got::kGone;
  body.resize((size_t)got);
  // Text ends at its NUL, whether or not the writer counted it.
  if (size_t nul = body.find('\0'); nul != std::string::npos) body.resize(nul);
  char t = 0;
  int s = 0;
  if (!ParseBody(body, &t, &s) || Subject(t, s) != x.subj) {
    std::string shown;
    for (char c : body.substr(0, 24) + (body.size() > 24 ? "..." + body.substr(body.size() - 6) : ""))
      shown += (unsigned char)c < 32 ? "\\x" + std::to_string((unsigned char)c) : std::string(1, c);
    *why = "subject \"" + std::string(x.subj) + "\" body \"" + shown + "\"";
    return Got::kGarbage;
  }
  if (tag) *tag = t;
  if (seq) *seq = s;
  return Got::kGood;
}

// The tosser: bursts of messages, some under the area lock as one batch, and
// now and then a kill of one of its own earlier messages. It reports every
// add and kill that succeeded on the pipe as "a <seq>" / "k <seq>" lines.
void Tosser(const std::string& base, int out, unsigned seed, int bursts) {
  MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  if (!area) _exit(2);
  std::mt19937 rng(seed);
  int seq = 0;
  auto say = [&](char what, int n) {
    char line[32];
    int len = snprintf(line, sizeof line, "%c %d\n", what, n);
    if (write(out, line, (size_t)len) != len) _exit(3);
  };
  for (int b = 0; b < bursts; ++b) {
    bool batch = rng() % 3 == 0 && MsgLock(area) == 0;
    int count = 1 + (int)(rng() % 6);
    for (int i = 0; i < count; ++i) {
      ++seq;
      if (AddMessage(area, 'T', seq) == 0) say('a', seq);
    }
    if (rng() % 4 == 0 && (batch || MsgLock(area) == 0)) {
      batch = true;
      // Under the lock nobody renumbers: find one of ours and kill it.
      dword n = 1 + (dword)(rng() % (area->num_msg ? area->num_msg : 1));
      MSGH* h = n <= area->num_msg ? MsgOpenMsg(area, MOPEN_READ, n) : nullptr;
      std::string why;
      char tag = 0;
      int s = 0;
      Got got = h ? ReadOne(h, &why, &tag, &s) : Got::kGone;
      if (h) MsgCloseMsg(h);
      if (got == Got::kGood && tag == 'T' && MsgKillMsg(area, n) == 0) say('k', s);
    }
    if (batch) MsgUnlock(area);
    usleep(200 + rng() % 800);
  }
  _exit(MsgCloseArea(area) == 0 ? 0 : 4);
}

std::string ReadAll(int fd) {
  std::string all;
  char buf[4096];
  ssize_t got;
  while ((got = read(fd, buf, sizeof buf)) > 0) all.append(buf, (size_t)got);
  return all;
}

struct Ledger {
  std::set<int> added, killed;
};

Ledger ParseLedger(const std::string& text) {
  Ledger l;
  char what = 0;
  int n = 0;
  const char* p = text.c_str();
  int used = 0;
  while (sscanf(p, "%c %d\n%n", &what, &n, &used) == 2) {
    (what == 'a' ? l.added : l.killed).insert(n);
    p += used;
  }
  return l;
}

// tag+seq of every message in the base, from a fresh handle.
std::multiset<std::pair<char, int>> Census(const std::string& base, std::string* bad) {
  std::multiset<std::pair<char, int>> found;
  MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  if (!area) {
    *bad = "cannot open";
    return found;
  }
  for (dword n = 1; n <= area->num_msg; ++n) {
    MSGH* h = MsgOpenMsg(area, MOPEN_READ, n);
    std::string why;
    char tag = 0;
    int seq = 0;
    if (!h || ReadOne(h, &why, &tag, &seq) != Got::kGood) {
      *bad = "message " + std::to_string(n) + ": " + why;
    } else {
      found.insert({tag, seq});
    }
    if (h) MsgCloseMsg(h);
  }
  MsgCloseArea(area);
  return found;
}

// What the base holds beyond or short of what should be there, readably.
std::string Difference(const std::multiset<std::pair<char, int>>& found,
                       const std::multiset<std::pair<char, int>>& expect) {
  std::string out;
  auto name = [](const std::pair<char, int>& m) { return std::string(1, m.first) + std::to_string(m.second); };
  for (const auto& m : expect)
    if (found.count(m) < expect.count(m)) out += " missing " + name(m);
  for (const auto& m : found)
    if (found.count(m) > expect.count(m)) out += " extra " + name(m);
  return out;
}

TEST(ShareSoak, ReaderWalksAndWritesWhileATosserAddsAndKills) {
  for (unsigned seed : {1u, 7u, 42u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir dir;
    std::string base = dir / "soak";
    MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
    ASSERT_NE(area, nullptr);
    int seq = 0;
    std::set<int> mine, mine_killed, theirs_killed;
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(AddMessage(area, 'R', ++seq), 0);
      mine.insert(seq);
    }
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(pipefd[0]);
      Tosser(base, pipefd[1], seed, 60);
    }
    close(pipefd[1]);

    std::mt19937 rng(seed * 31 + 5);
    std::vector<std::string> garbage;
    int reads = 0;
    auto check = [&](MSGH* h, dword n) {
      std::string why;
      if (ReadOne(h, &why) == Got::kGarbage)
        garbage.push_back("message " + std::to_string(n) + ": " + why);
      else
        ++reads;
    };
    // The walk ends when the tosser is done; the deadline only keeps a hung
    // tosser from hanging the test.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    int status = 0;
    bool done = false;
    while (!done && std::chrono::steady_clock::now() < deadline) {
      done = waitpid(pid, &status, WNOHANG) == pid;
      int op = (int)(rng() % 10);
      dword num = area->num_msg;
      dword n = num ? 1 + (dword)(rng() % num) : 0;
      if (op <= 2 && n) {
        MSGH* h = MsgOpenMsg(area, MOPEN_READ, n);
        if (h) {
          check(h, n);
          MsgCloseMsg(h);
        }
        for (int k = 0; k < 4; ++k) {
          h = MsgOpenMsg(area, MOPEN_READ, op == 1 ? MSGNUM_PREV : MSGNUM_NEXT);
          if (!h) break;
          check(h, h->msgn);
          MsgCloseMsg(h);
        }
      } else if (op == 3 && n) {
        UMSGID uid = MsgMsgnToUid(area, n);
        dword back = uid ? MsgUidToMsgn(area, uid, UID_EXACT) : 0;
        // The tosser may have killed below n in between: never above.
        if (back > n) garbage.push_back("uid " + std::to_string(uid) + " moved up");
      } else if (op == 4 && n) {
        // Mark received: the header is rewritten in place.
        MSGH* h = MsgOpenMsg(area, MOPEN_RW, n);
        if (h) {
          XMSG x;
          if (MsgReadMsg(h, &x, 0, 0, nullptr, 0, nullptr) >= 0 && x.subj[0]) {
            x.attr |= MSGREAD;
            MsgWriteMsg(h, 0, &x, nullptr, 0, 0, 0, nullptr);
          }
          MsgCloseMsg(h);
        }
      } else if (op == 5 && n && rng() % 4 == 0) {
        if (MsgLock(area) == 0) {
          n = area->num_msg ? 1 + (dword)(rng() % area->num_msg) : 0;
          MSGH* h = n ? MsgOpenMsg(area, MOPEN_READ, n) : nullptr;
          std::string why;
          char tag = 0;
          int s = 0;
          Got got = h ? ReadOne(h, &why, &tag, &s) : Got::kGone;
          if (h) MsgCloseMsg(h);
          if (got == Got::kGarbage) garbage.push_back("locked read: " + why);
          if (got == Got::kGood && MsgKillMsg(area, n) == 0)
            (tag == 'R' ? mine_killed : theirs_killed).insert(s);
          MsgUnlock(area);
        }
      } else if (op == 6 && rng() % 3 == 0) {
        if (MsgLock(area) == 0) {
          for (int k = 0; k < 3; ++k)
            if (AddMessage(area, 'R', ++seq) == 0) mine.insert(seq);
          MsgUnlock(area);
        }
      } else if (op == 7) {
        if (AddMessage(area, 'R', ++seq) == 0) mine.insert(seq);
      }
    }
    if (!done) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    Ledger ledger = ParseLedger(ReadAll(pipefd[0]));
    close(pipefd[0]);
    ASSERT_TRUE(done) << "the tosser did not finish";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(MsgCloseArea(area), 0);
    for (const std::string& g : garbage) ADD_FAILURE() << g;
    EXPECT_GT(reads, 0);
    EXPECT_GT(ledger.added.size(), 60u);

    EXPECT_EQ(ValidateSquish(base), "");
    std::string bad;
    auto found = Census(base, &bad);
    EXPECT_EQ(bad, "");
    std::multiset<std::pair<char, int>> expect;
    for (int s : ledger.added)
      if (!ledger.killed.count(s) && !theirs_killed.count(s)) expect.insert({'T', s});
    for (int s : mine)
      if (!mine_killed.count(s)) expect.insert({'R', s});
    EXPECT_EQ(Difference(found, expect), "");
  }
}

// The packer: under the old base's lock it copies every message but the first
// into a new base and renames the new files over the old ones, as a packer
// purging the oldest message does. Reports each dropped message as "k <tag>
// <seq>" and exits 0 after `packs` packs.
void Packer(const std::string& base, int out, int packs) {
  for (int p = 0; p < packs; ++p) {
    MSGA* old = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    if (!old) _exit(2);
    while (MsgLock(old) != 0) usleep(500);
    std::string tmp = base + "_tmp";
    MSGA* fresh = MsgOpenArea(tmp.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
    if (!fresh) _exit(3);
    for (dword n = 1; n <= old->num_msg; ++n) {
      MSGH* h = MsgOpenMsg(old, MOPEN_READ, n);
      std::string why;
      char tag = 0;
      int seq = 0;
      // A message still being written is not copied: its writer finds
      // its number gone from the new base.
      Got got = h ? ReadOne(h, &why, &tag, &seq) : Got::kGone;
      if (h) MsgCloseMsg(h);
      if (got == Got::kGarbage) _exit(4);
      if (got == Got::kGone) continue;
      if (n == 1) {
        char line[32];
        int len = snprintf(line, sizeof line, "k %c %d\n", tag, seq);
        if (write(out, line, (size_t)len) != len) _exit(5);
      } else if (AddMessage(fresh, tag, seq) != 0) {
        _exit(6);
      }
    }
    if (MsgCloseArea(fresh) != 0) _exit(7);
    if (rename((tmp + ".sqd").c_str(), (base + ".sqd").c_str()) != 0 ||
        rename((tmp + ".sqi").c_str(), (base + ".sqi").c_str()) != 0)
      _exit(8);
    MsgUnlock(old);
    MsgCloseArea(old);
    usleep(3000);
  }
  _exit(0);
}

TEST(ShareSoak, APackerReplacesTheFilesUnderAnOpenHandle) {
  for (unsigned seed : {3u, 11u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir dir;
    std::string base = dir / "packed";
    MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
    ASSERT_NE(area, nullptr);
    int seq = 0;
    std::multiset<std::pair<char, int>> expect;
    for (int i = 0; i < 30; ++i) {
      ASSERT_EQ(AddMessage(area, 'R', ++seq), 0);
      expect.insert({'R', seq});
    }
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(pipefd[0]);
      Packer(base, pipefd[1], 12);
    }
    close(pipefd[1]);
    std::mt19937 rng(seed);
    std::vector<std::string> garbage;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    int status = 0;
    bool done = false;
    while (!done && std::chrono::steady_clock::now() < deadline) {
      done = waitpid(pid, &status, WNOHANG) == pid;
      int op = (int)(rng() % 6);
      dword num = area->num_msg;
      dword n = num ? 1 + (dword)(rng() % num) : 0;
      std::string why;
      if (op <= 2 && n) {
        MSGH* h = MsgOpenMsg(area, MOPEN_READ, n);
        for (int k = 0; h && k < 5; ++k) {
          if (ReadOne(h, &why) == Got::kGarbage) garbage.push_back(why);
          MsgCloseMsg(h);
          h = MsgOpenMsg(area, MOPEN_READ, op == 1 ? MSGNUM_PREV : MSGNUM_NEXT);
        }
        if (h) MsgCloseMsg(h);
      } else if (op == 3 && n) {
        UMSGID uid = MsgMsgnToUid(area, n);
        dword back = uid ? MsgUidToMsgn(area, uid, UID_NEXT) : 0;
        if (back > area->num_msg) garbage.push_back("uid lookup past the end");
      } else if (op == 4 && n) {
        MSGH* h = MsgOpenMsg(area, MOPEN_RW, n);
        XMSG x;
        if (h && MsgReadMsg(h, &x, 0, 0, nullptr, 0, nullptr) >= 0) {
          x.attr |= MSGREAD;
          MsgWriteMsg(h, 0, &x, nullptr, 0, 0, 0, nullptr);
        }
        if (h) MsgCloseMsg(h);
      } else if (op == 5) {
        if (AddMessage(area, 'R', ++seq) == 0) expect.insert({'R', seq});
      }
    }
    if (!done) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    std::string log = ReadAll(pipefd[0]);
    close(pipefd[0]);
    ASSERT_TRUE(done) << "the packer did not finish";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(MsgCloseArea(area), 0);
    for (const std::string& g : garbage) ADD_FAILURE() << g;
    char tag = 0;
    int s = 0, used = 0;
    for (const char* p = log.c_str(); sscanf(p, "k %c %d\n%n", &tag, &s, &used) == 2; p += used) {
      auto it = expect.find({tag, s});
      if (it == expect.end()) ADD_FAILURE() << "packer dropped unknown " << tag << s;
      else expect.erase(it);
    }
    EXPECT_EQ(ValidateSquish(base), "");
    std::string bad;
    auto found = Census(base, &bad);
    EXPECT_EQ(bad, "");
    EXPECT_EQ(Difference(found, expect), "");
  }
}

// The moment between a packer's two renames, held open: the new .sqd is in
// place, the old .sqi still is. A reader keeps reading the old pair; a writer
// waits for the new index and then writes into the new base.
TEST(ShareSoak, HalfWayThroughAPackReadersKeepTheOldPairAndWritersWait) {
  TempDir dir;
  std::string base = dir / "echo";
  CopySquishBase("fixtures/squish", "echo", dir.path);
  MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(area->num_msg, 12u);
  UMSGID uid10 = MsgMsgnToUid(area, 10);
  WriteFile(dir / "new.sqd", ReadFile(TestData("fixtures/squish/echo-killed.sqd")));
  WriteFile(dir / "new.sqi", ReadFile(TestData("fixtures/squish/echo-killed.sqi")));
  ASSERT_EQ(rename((dir / "new.sqd").c_str(), (base + ".sqd").c_str()), 0);
  usleep(2000);
  EXPECT_EQ(MsgMsgnToUid(area, 10), uid10);
  MSGH* h = MsgOpenMsg(area, MOPEN_READ, 12);
  EXPECT_NE(h, nullptr);
  if (h) MsgCloseMsg(h);
  EXPECT_EQ(area->num_msg, 12u);

  pid_t pid = fork();
  if (pid == 0) {
    usleep(100 * 1000);
    _exit(rename((dir / "new.sqi").c_str(), (base + ".sqi").c_str()) == 0 ? 0 : 1);
  }
  EXPECT_EQ(AddMessage(area, 'R', 1), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(area->num_msg, 11u);
  EXPECT_EQ(MsgCloseArea(area), 0);
  EXPECT_EQ(ValidateSquish(base), "");
  ASSERT_NE(area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH), nullptr);
  h = MsgOpenMsg(area, MOPEN_READ, 11);
  ASSERT_NE(h, nullptr);
  std::string why;
  char tag = 0;
  int seq = 0;
  EXPECT_EQ(ReadOne(h, &why, &tag, &seq), Got::kGood) << why;
  EXPECT_EQ(tag, 'R');
  MsgCloseMsg(h);
  MsgCloseArea(area);
}

// The *.MSG tosser: each new message is <highest + 1>.msg, created
// exclusively and written in one piece; now and then it deletes one of its
// own files and rewrites 1.msg as its high-water record. Reports "a <seq>"
// for every file it wrote and "k <seq>" for every one it deleted.
void MsgTosser(const std::string& dir, int out, unsigned seed, int count) {
  std::mt19937 rng(seed);
  std::vector<std::pair<int, int>> own;  // file number, seq
  auto say = [&](char what, int n) {
    char line[32];
    int len = snprintf(line, sizeof line, "%c %d\n", what, n);
    if (write(out, line, (size_t)len) != len) _exit(3);
  };
  auto highest = [&]() {
    int high = 1;
    for (int n = 2; n < 1000; ++n)
      if (access((dir + "/" + std::to_string(n) + ".msg").c_str(), F_OK) == 0) high = n;
    return high;
  };
  auto header = [](const std::string& from, const std::string& subj, unsigned high) {
    std::string h(190, '\0');
    memcpy(&h[0], from.data(), from.size());
    memcpy(&h[36], "All", 3);
    memcpy(&h[72], subj.data(), subj.size());
    memcpy(&h[144], "01 Jan 25  00:00:00", 19);
    h[184] = (char)(high & 0xFF);
    h[185] = (char)(high >> 8);
    h[186] = 0x00;
    h[187] = 0x01;  // local
    return h;
  };
  for (int seq = 1; seq <= count; ++seq) {
    std::string content = header("Tosser", Subject('T', seq), 0) + Pattern('T', seq) + '\0';
    for (int n = highest() + 1;; ++n) {
      std::string path = dir + "/" + std::to_string(n) + ".msg";
      int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0664);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        _exit(4);
      }
      if (write(fd, content.data(), content.size()) != (ssize_t)content.size()) _exit(5);
      close(fd);
      own.push_back({n, seq});
      say('a', seq);
      break;
    }
    if (rng() % 5 == 0 && !own.empty()) {
      size_t i = rng() % own.size();
      if (unlink((dir + "/" + std::to_string(own[i].first) + ".msg").c_str()) == 0)
        say('k', own[i].second);
      own.erase(own.begin() + (long)i);
    }
    if (rng() % 4 == 0) {
      int fd = open((dir + "/1.msg").c_str(), O_WRONLY | O_CREAT, 0664);
      std::string hw = header("CrashMail II", "", (unsigned)highest());
      if (fd < 0 || pwrite(fd, hw.data(), hw.size(), 0) != (ssize_t)hw.size()) _exit(6);
      close(fd);
    }
    usleep(100 + rng() % 400);
  }
  _exit(0);
}

TEST(ShareSoak, MsgAreaWalkedAndWrittenWhileATosserAddsAndDeletes) {
  for (unsigned seed : {2u, 9u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir dir;
    std::string path = dir / "netmail";
    MSGA* area = MsgOpenArea(path.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SDM);
    ASSERT_NE(area, nullptr);
    int seq = 0;
    std::multiset<std::pair<char, int>> mine;
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(AddMessage(area, 'R', ++seq), 0);
      mine.insert({'R', seq});
    }
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(pipefd[0]);
      MsgTosser(path, pipefd[1], seed, 150);
    }
    close(pipefd[1]);
    std::mt19937 rng(seed);
    std::vector<std::string> garbage;
    std::set<dword> numbers_written;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    int status = 0;
    bool done = false;
    while (!done && std::chrono::steady_clock::now() < deadline) {
      done = waitpid(pid, &status, WNOHANG) == pid;
      std::vector<dword> nums = MsgListNumbers(area);
      dword n = nums.empty() ? 0 : nums[rng() % nums.size()];
      int op = (int)(rng() % 6);
      std::string why;
      if (op <= 2 && n) {
        MSGH* h = MsgOpenMsg(area, MOPEN_READ, n);
        for (int k = 0; h && k < 5; ++k) {
          if (ReadOne(h, &why) == Got::kGarbage) garbage.push_back(why);
          MsgCloseMsg(h);
          h = MsgOpenMsg(area, MOPEN_READ, op == 1 ? MSGNUM_PREV : MSGNUM_NEXT);
        }
        if (h) MsgCloseMsg(h);
      } else if (op == 3 && n) {
        MSGH* h = MsgOpenMsg(area, MOPEN_RW, n);
        XMSG x;
        if (h && MsgReadMsg(h, &x, 0, 0, nullptr, 0, nullptr) >= 0) {
          x.attr |= MSGREAD;
          MsgWriteMsg(h, 0, &x, nullptr, 0, 0, 0, nullptr);
        }
        if (h) MsgCloseMsg(h);
      } else if (op == 4) {
        MSGH* h = MsgOpenMsg(area, MOPEN_CREATE, 0);
        XMSG x;
        strcpy(x.from, "Reader");
        strcpy(x.to, "All");
        snprintf(x.subj, sizeof x.subj, "%s", Subject('R', ++seq).c_str());
        std::string body = Pattern('R', seq);
        if (h && MsgWriteMsg(h, 0, &x, body.data(), (dword)body.size(), (dword)body.size(), 0,
                             nullptr) == 0) {
          mine.insert({'R', seq});
          if (!numbers_written.insert(h->msgn).second)
            garbage.push_back("number " + std::to_string(h->msgn) + " given twice");
          if (h->msgn <= 1) garbage.push_back("wrote number " + std::to_string(h->msgn));
        }
        if (h) MsgCloseMsg(h);
      }
    }
    if (!done) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    Ledger ledger = ParseLedger(ReadAll(pipefd[0]));
    close(pipefd[0]);
    ASSERT_TRUE(done) << "the tosser did not finish";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(MsgCloseArea(area), 0);
    for (const std::string& g : garbage) ADD_FAILURE() << g;

    std::multiset<std::pair<char, int>> expect = mine, found;
    for (int s : ledger.added)
      if (!ledger.killed.count(s)) expect.insert({'T', s});
    ASSERT_NE(area = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, MSGTYPE_SDM), nullptr);
    for (dword n : MsgListNumbers(area)) {
      MSGH* h = MsgOpenMsg(area, MOPEN_READ, n);
      std::string why;
      char tag = 0;
      int s = 0;
      if (!h || ReadOne(h, &why, &tag, &s) != Got::kGood)
        ADD_FAILURE() << n << ".msg: " << why;
      else
        found.insert({tag, s});
      if (h) MsgCloseMsg(h);
    }
    MsgCloseArea(area);
    EXPECT_EQ(Difference(found, expect), "");
  }
}

// The tosser links a new frame under the lock, then fills it and its index
// record without the lock: the base header does not change at that last step.
// A reader that looked while the record was still empty must see the message
// once it is filled.
TEST(ShareSoak, AnIndexRecordFilledWithoutAHeaderChangeIsSeen) {
  TempDir dir;
  std::string base = dir / "echo";
  CopySquishBase("fixtures/squish", "echo", dir.path);
  MSGA* writer = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  MSGA* reader = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_TRUE(writer && reader);
  ASSERT_EQ(AddMessage(writer, 'T', 1), 0);
  std::string filled = ReadFile(base + ".sqi");
  ASSERT_GE(filled.size(), 13u * 12);
  std::string pending = filled;
  for (int i = 0; i < 4; ++i) pending[12 * 12 + i] = '\0';
  for (int i = 8; i < 12; ++i) pending[12 * 12 + i] = '\xFF';
  WriteFile(base + ".sqi", pending);
  usleep(2000);
  EXPECT_EQ(MsgOpenMsg(reader, MOPEN_READ, 13), nullptr);  // not available yet
  EXPECT_EQ(reader->num_msg, 13u);
  WriteFile(base + ".sqi", filled);
  usleep(2000);
  MSGH* h = MsgOpenMsg(reader, MOPEN_READ, 13);
  ASSERT_NE(h, nullptr);
  std::string why;
  char tag = 0;
  int seq = 0;
  EXPECT_EQ(ReadOne(h, &why, &tag, &seq), Got::kGood) << why;
  EXPECT_EQ(seq, 1);
  MsgCloseMsg(h);
  EXPECT_EQ(MsgUidToMsgn(reader, MsgMsgnToUid(writer, 13), UID_EXACT), 13u);
  MsgCloseArea(reader);
  MsgCloseArea(writer);
}

// A tosser killed at some moment of its run (in a burst, in a locked batch,
// between the steps of an addition) while the reader goes on: the reader
// never reads garbage, gets the lock afterwards, and its own additions land.
// The killed tosser may leave its last message reserved but never written.
TEST(ShareSoak, ATosserKilledMidRunLeavesTheReaderWorking) {
  for (int steps : {30, 120, 400}) {
    SCOPED_TRACE("killed after " + std::to_string(steps) + " steps");
    TempDir dir;
    std::string base = dir / "killed";
    MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
    ASSERT_NE(area, nullptr);
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(pipefd[0]);
      Tosser(base, pipefd[1], (unsigned)steps, 100000);
    }
    close(pipefd[1]);
    std::vector<std::string> garbage;
    auto walk = [&](int count) {
      for (int i = 0; i < count; ++i) {
        std::string why;
        MSGH* h = MsgOpenMsg(area, MOPEN_READ, i % 5 ? MSGNUM_NEXT : 1 + i % (area->num_msg + 1));
        if (h && ReadOne(h, &why) == Got::kGarbage) garbage.push_back(why);
        if (h) MsgCloseMsg(h);
      }
    };
    // Walk while the tosser logs its first steps/10 additions and kills.
    std::string log;
    for (int lines = 0; lines < steps / 10;) {
      char c;
      if (read(pipefd[0], &c, 1) != 1) break;
      log += c;
      if (c == '\n') {
        ++lines;
        walk(3);
      }
    }
    walk(steps % 7);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    Ledger ledger = ParseLedger(log + ReadAll(pipefd[0]));
    close(pipefd[0]);
    walk(50);
    ASSERT_EQ(MsgLock(area), 0);
    for (int seq = 1; seq <= 3; ++seq) EXPECT_EQ(AddMessage(area, 'R', seq), 0) << "error " << msgapierr;
    MsgUnlock(area);
    EXPECT_EQ(AddMessage(area, 'R', 4), 0);
    walk(50);
    EXPECT_EQ(MsgCloseArea(area), 0);
    for (const std::string& g : garbage) ADD_FAILURE() << g;

    // Read back through a fresh handle: at most one number unreadable.
    ASSERT_NE(area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH), nullptr);
    std::multiset<std::pair<char, int>> found;
    int unreadable = 0;
    for (dword n = 1; n <= area->num_msg; ++n) {
      MSGH* h = MsgOpenMsg(area, MOPEN_READ, n);
      std::string why;
      char tag = 0;
      int seq = 0;
      Got got = h ? ReadOne(h, &why, &tag, &seq) : Got::kGone;
      if (got == Got::kGarbage) ADD_FAILURE() << n << ": " << why;
      if (got == Got::kGood) found.insert({tag, seq});
      if (got == Got::kGone) ++unreadable;
      if (h) MsgCloseMsg(h);
    }
    MsgCloseArea(area);
    EXPECT_LE(unreadable, 1);
    for (int seq = 1; seq <= 4; ++seq) EXPECT_EQ(found.count({'R', seq}), 1u) << seq;
    // Logged additions are there unless logged killed; at most one kill that
    // happened may have missed its log line, and unlogged additions can only
    // be the last of the interrupted burst.
    int last_logged = ledger.added.empty() ? 0 : *ledger.added.rbegin();
    int missing = 0;
    for (int seq : ledger.added)
      if (!ledger.killed.count(seq) && !found.count({'T', seq})) ++missing;
    EXPECT_LE(missing, 1);
    for (const auto& m : found) {
      if (m.first != 'T') continue;
      EXPECT_EQ(found.count(m), 1u) << m.second;
      if (!ledger.added.count(m.second)) {
        EXPECT_GT(m.second, last_logged);
      }
      EXPECT_FALSE(ledger.killed.count(m.second)) << m.second;
    }
  }
}

}  // namespace
