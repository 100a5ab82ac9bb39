// JAM operations on a generated base of 100,000 messages, each reported as a
// ratio ("x_raw") to doing the same with plain reads and writes of the same
// files in the same run:
//   open            vs reading .jdx and .jhr (what finding the live messages
//                   needs: the index and every header it names);
//   header walk     vs the index read and, for each record, its header and
//                   subfields read at their offset;
//   whole reads     vs the same and each text read at its offset;
//   appends         vs, per message, the base header read again (other tools
//                   write it without their lock), the text, the header with
//                   its subfields, the index record and the base header
//                   written, under one lock;
//   kills           vs, per kill, the lock taken, the base header and the
//                   fixed header read again, the fixed header, the index
//                   record and the base header written, the lock released;
//   uid lookups     vs the index read once and searched in memory, with the
//                   area locked and without the lock.
// For information beside them: "x_seq", the walks against reading the files
// front to back, and "x_bytes", appends and kills against the bare writes
// with neither the lock nor the reads again.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "area_ops.h"
#include "msgapi/msgapi.h"
#include "ours_vs_raw.h"
#include "scratch_dir.h"

namespace {

constexpr dword kMessages = 100000;
constexpr word kType = MSGTYPE_JAM | MSGTYPE_ECHO;

int Add(MSGA* area, const std::string& body, int i) {
  MSGH* h = MsgOpenMsg(area, MOPEN_CREATE, 0);
  if (!h) return -1;
  XMSG x;
  snprintf(x.from, sizeof x.from, "Writer %d", i % 97);
  snprintf(x.to, sizeof x.to, i % 10 ? "All" : "Sysop Name");
  snprintf(x.subj, sizeof x.subj, "Subject number %d", i);
  x.date_written = SCOMBO{(word)(1 | 1 << 5 | 44 << 9), (word)(i & 0xFFFF)};
  std::string ctrl = "\x01MSGID: 2:5020/1 " + std::to_string(i);
  int rc = MsgWriteMsg(h, 0, &x, body.c_str(), (dword)body.size() + 1, (dword)body.size() + 1,
                       (dword)ctrl.size(), ctrl.c_str());
  MsgCloseMsg(h);
  return rc;
}

std::string BodyFor(int i) { return std::string(200 + (i * 37) % 800, 'a' + i % 26) + "\r"; }

// The base, generated with our own library once per run.
const std::string& Base() {
  static std::string base = [] {
    std::string b = BenchScratchDir("jam") + "/big";
    MSGA* area = MsgOpenArea(b.c_str(), MSGAREA_CRIFNEC, kType);
    MsgLock(area);
    for (dword i = 0; i < kMessages; ++i) Add(area, BodyFor((int)i), (int)i);
    MsgUnlock(area);
    MsgCloseArea(area);
    return b;
  }();
  return base;
}

void RawRead(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  std::vector<char> buf(1 << 20);
  size_t total = 0;
  for (ssize_t got; (got = read(fd, buf.data(), buf.size())) > 0;) total += (size_t)got;
  close(fd);
  benchmark::DoNotOptimize(total);
}

template <typename F>
double Timed(F f) {
  auto t = BenchClock::now();
  f();
  return SecondsSince(t);
}

// A second baseline beside the goal's, as counter `name`: ours / it.
template <typename F>
void ReportAlso(benchmark::State& state, const char* name, F raw, int runs = 5) {
  double best = BestOf([&] { return Timed(raw); }, runs);
  state.counters[name] = state.counters["ours_ms"] / (best * 1000);
}

uint32_t Le32(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The raw reads a reader guided by the index does: the index once, then per
// record its header and subfields in one read (a second when the subfields
// are long), and for whole reads its text.
void RawGuidedRead(const std::string& b, bool whole) {
  int h = open((b + ".jhr").c_str(), O_RDONLY);
  int d = open((b + ".jdt").c_str(), O_RDONLY);
  int x = open((b + ".jdx").c_str(), O_RDONLY);
  struct stat st;
  fstat(x, &st);
  std::vector<unsigned char> idx((size_t)st.st_size);
  if (pread(x, idx.data(), idx.size(), 0) != (ssize_t)idx.size()) idx.clear();
  constexpr size_t kFirst = 76 + 256;
  std::vector<unsigned char> buf(1 << 16);
  size_t total = 0;
  for (size_t r = 0; r + 8 <= idx.size(); r += 8) {
    uint32_t ofs = Le32(&idx[r + 4]);
    if (ofs == 0xFFFFFFFFu) continue;
    ssize_t got = pread(h, buf.data(), kFirst, ofs);
    if (got < 76) break;
    uint32_t sub = std::min<uint32_t>(Le32(&buf[8]), (uint32_t)buf.size() - 76);
    if (76 + sub > (size_t)got && pread(h, buf.data() + got, 76 + sub - got, ofs + got) < 0) break;
    total += buf[76];
    if (whole) {
      uint32_t at = Le32(&buf[60]), len = std::min<uint32_t>(Le32(&buf[64]), (uint32_t)buf.size());
      if (pread(d, buf.data(), len, at) < 0) break;
      total += buf[0];
    }
  }
  close(x);
  close(d);
  close(h);
  benchmark::DoNotOptimize(total);
}

bool LockByte(int fd, short type) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

void BM_JamOpenArea(benchmark::State& state) {
  const std::string& b = Base();
  OursAgainstBestRaw(
      state,
      [&](long) {
        MSGA* area = MsgOpenArea(b.c_str(), MSGAREA_NORMAL, kType);
        benchmark::DoNotOptimize(area->num_msg);
        MsgCloseArea(area);
      },
      [&] {
        RawRead(b + ".jdx");
        RawRead(b + ".jhr");
      },
      20);
}
BENCHMARK(BM_JamOpenArea)->Unit(benchmark::kMillisecond);

template <bool kWhole>
void Walk(benchmark::State& state) {
  const std::string& b = Base();
  OursAgainstBestRaw(
      state, [&](long) { WalkArea(b, kType, kWhole); }, [&] { RawGuidedRead(b, kWhole); });
  ReportAlso(state, "x_seq", [&] {
    RawRead(b + ".jdx");
    RawRead(b + ".jhr");
    if (kWhole) RawRead(b + ".jdt");
  });
}

void BM_JamHeaderWalk(benchmark::State& state) { Walk<false>(state); }
BENCHMARK(BM_JamHeaderWalk)->Unit(benchmark::kMillisecond);

void BM_JamReadWhole(benchmark::State& state) { Walk<true>(state); }
BENCHMARK(BM_JamReadWhole)->Unit(benchmark::kMillisecond);

// New files each time: ext4 flushes a file that was truncated when it is
// closed, and that flush of the whole copy would be counted to whoever
// closes it first.
void CopyBase(const std::string& from, const std::string& to) {
  for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) {
    std::filesystem::remove(to + ext);
    std::filesystem::copy_file(from + ext, to + ext);
  }
}

// The bytes of one of the appended headers with its subfields: names,
// subject and MSGID.
constexpr size_t kAppendedHeader = 76 + 4 * 8 + 40 + 30 + 25;

void BM_JamAppend10000Locked(benchmark::State& state) {
  const std::string& b = Base();
  std::string copy = b + "-append";
  // The area is opened untimed (its open is measured on its own); the raw
  // appends open the three files.
  MSGA* area = nullptr;
  OursThenRaw(
      state, [&] { CopyBase(b, copy); },
      [&] { area = MsgOpenArea(copy.c_str(), MSGAREA_NORMAL, kType); },
      [&] {
        MsgLock(area);
        for (int i = 0; i < 10000; ++i) Add(area, BodyFor(i), i);
        MsgUnlock(area);
        MsgCloseArea(area);
      },
      [&] {
        int h = open((copy + ".jhr").c_str(), O_RDWR);
        int d = open((copy + ".jdt").c_str(), O_RDWR);
        int x = open((copy + ".jdx").c_str(), O_RDWR);
        struct stat st;
        fstat(h, &st);
        off_t hend = st.st_size;
        fstat(d, &st);
        off_t dend = st.st_size;
        fstat(x, &st);
        off_t xend = st.st_size;
        std::vector<char> rec(2048, 'r');
        char base[1024];
        LockByte(h, F_WRLCK);
        for (int i = 0; i < 10000; ++i) {
          size_t text = BodyFor(i).size();
          if (pread(h, base, sizeof base, 0) < 0) break;
          if (pwrite(d, rec.data(), text, dend) < 0) break;
          if (pwrite(h, rec.data(), kAppendedHeader, hend) < 0) break;
          if (pwrite(x, rec.data(), 8, xend) < 0) break;
          if (pwrite(h, base, sizeof base, 0) < 0) break;
          dend += (off_t)text;
          hend += (off_t)kAppendedHeader;
          xend += 8;
        }
        LockByte(h, F_UNLCK);
        close(h);
        close(d);
        close(x);
      });
  ReportAlso(
      state, "x_bytes",
      [&] {
        // On the copy as the last run left it: appends cost the same there.
        int h = open((copy + ".jhr").c_str(), O_WRONLY | O_APPEND);
        int d = open((copy + ".jdt").c_str(), O_WRONLY | O_APPEND);
        int x = open((copy + ".jdx").c_str(), O_WRONLY | O_APPEND);
        std::vector<char> rec(2048, 'r');
        for (int i = 0; i < 10000; ++i) {
          if (write(d, rec.data(), BodyFor(i).size()) < 0) break;
          if (write(h, rec.data(), kAppendedHeader) < 0) break;
          if (write(x, rec.data(), 8) < 0) break;
        }
        close(h);
        close(d);
        close(x);
      },
      3);
}
BENCHMARK(BM_JamAppend10000Locked)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_JamKill1000Middle(benchmark::State& state) {
  const std::string& b = Base();
  std::string copy = b + "-kill";
  auto raw = [&](bool shared) {
    int h = open((copy + ".jhr").c_str(), O_RDWR);
    int x = open((copy + ".jdx").c_str(), O_RDWR);
    char buf[1024] = {}, base[1024];
    for (int i = 0; i < 1000; ++i) {
      off_t at = 1024 + (off_t)(kMessages / 2 + i) * 200;
      if (shared && (!LockByte(h, F_WRLCK) || pread(h, base, sizeof base, 0) < 0)) break;
      if (pread(h, buf, 76, at) < 0 || pwrite(h, buf, 76, at) < 0) break;
      if (pwrite(x, buf, 8, (off_t)(kMessages / 2 + i) * 8) < 0) break;
      if (pwrite(h, buf, 1024, 0) < 0) break;
      if (shared) LockByte(h, F_UNLCK);
    }
    close(h);
    close(x);
  };
  // Opened untimed, as for the appends.
  MSGA* area = nullptr;
  OursThenRaw(
      state, [&] { CopyBase(b, copy); },
      [&] { area = MsgOpenArea(copy.c_str(), MSGAREA_NORMAL, kType); },
      [&] {
        for (int i = 0; i < 1000; ++i) MsgKillMsg(area, area->num_msg / 2);
        MsgCloseArea(area);
      },
      [&] { raw(true); });
  ReportAlso(state, "x_bytes", [&] { raw(false); }, 3);
}
BENCHMARK(BM_JamKill1000Middle)->Unit(benchmark::kMillisecond)->Iterations(2);

// 10,000 lookups on a handle that has made one before, with the area locked
// or not.
void UidLookups(benchmark::State& state, bool locked) {
  const std::string& b = Base();
  MSGA* area = MsgOpenArea(b.c_str(), MSGAREA_NORMAL, kType);
  if (locked) MsgLock(area);
  std::mt19937 rng(7);
  std::vector<UMSGID> probes(10000);
  for (UMSGID& u : probes) u = rng() % (kMessages + 10) + 1;
  MsgUidToMsgn(area, 1, UID_NEXT);
  OursAgainstBestRaw(
      state,
      [&](long) {
        for (UMSGID u : probes) benchmark::DoNotOptimize(MsgUidToMsgn(area, u, UID_NEXT));
      },
      // Raw: the index read once, each lookup a binary search in memory.
      [&] {
        int x = open((b + ".jdx").c_str(), O_RDONLY);
        std::vector<unsigned char> idx((size_t)kMessages * 8);
        benchmark::DoNotOptimize(pread(x, idx.data(), idx.size(), 0));
        close(x);
        // The live records' numbers, then a binary search among them.
        std::vector<UMSGID> live;
        live.reserve(kMessages);
        for (dword r = 0; r < kMessages; ++r) {
          UMSGID ofs;
          std::memcpy(&ofs, &idx[r * 8 + 4], 4);
          if (ofs != 0xFFFFFFFFu) live.push_back(r + 1);
        }
        for (UMSGID u : probes)
          benchmark::DoNotOptimize(std::lower_bound(live.begin(), live.end(), u));
      });
  if (locked) MsgUnlock(area);
  MsgCloseArea(area);
}

void BM_JamUidLookupsLocked(benchmark::State& state) { UidLookups(state, true); }
BENCHMARK(BM_JamUidLookupsLocked)->Unit(benchmark::kMillisecond);

void BM_JamUidLookupsUnlocked(benchmark::State& state) { UidLookups(state, false); }
BENCHMARK(BM_JamUidLookupsUnlocked)->Unit(benchmark::kMillisecond);

}  // namespace
