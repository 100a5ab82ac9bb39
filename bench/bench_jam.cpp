// JAM operations on a generated base of 100,000 messages, each reported as a
// ratio ("x_raw") to reading or writing the same bytes raw in the same run:
// open vs reading .jdx and .jhr (what finding the live messages needs),
// header walk vs reading .jdx and .jhr, whole reads vs reading all three
// files, appends vs raw appends of the same bytes to the three files, kills
// vs the three small writes each needs, uid lookups vs reading the index once
// and searching it in memory.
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

void BM_OpenArea(benchmark::State& state) {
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
BENCHMARK(BM_OpenArea);

template <bool kWhole>
void Walk(benchmark::State& state) {
  const std::string& b = Base();
  OursAgainstBestRaw(
      state, [&](long) { WalkArea(b, kType, kWhole); },
      [&] {
        RawRead(b + ".jdx");
        RawRead(b + ".jhr");
        if (kWhole) RawRead(b + ".jdt");
      });
}

void BM_HeaderWalk(benchmark::State& state) { Walk<false>(state); }
BENCHMARK(BM_HeaderWalk)->Unit(benchmark::kMillisecond);

void BM_ReadWhole(benchmark::State& state) { Walk<true>(state); }
BENCHMARK(BM_ReadWhole)->Unit(benchmark::kMillisecond);

void CopyBase(const std::string& from, const std::string& to) {
  for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"})
    std::filesystem::copy_file(from + ext, to + ext,
                               std::filesystem::copy_options::overwrite_existing);
}

void BM_Append10000Locked(benchmark::State& state) {
  const std::string& b = Base();
  std::string copy = b + "-append";
  OursThenRaw(
      state, [&] { CopyBase(b, copy); },
      [&] {
        MSGA* area = MsgOpenArea(copy.c_str(), MSGAREA_NORMAL, kType);
        MsgLock(area);
        for (int i = 0; i < 10000; ++i) Add(area, BodyFor(i), i);
        MsgUnlock(area);
        MsgCloseArea(area);
      },
      // Raw: the same bytes appended to the same files, one write per record.
      [&] {
        int h = open((copy + ".jhr").c_str(), O_WRONLY | O_APPEND);
        int d = open((copy + ".jdt").c_str(), O_WRONLY | O_APPEND);
        int x = open((copy + ".jdx").c_str(), O_WRONLY | O_APPEND);
        std::vector<char> rec(2048, 'r');
        for (int i = 0; i < 10000; ++i) {
          // text, header with names, subject and MSGID, index record
          if (write(d, rec.data(), BodyFor(i).size()) < 0) break;
          if (write(h, rec.data(), 76 + 4 * 8 + 40 + 30 + 25) < 0) break;
          if (write(x, rec.data(), 8) < 0) break;
        }
        close(h);
        close(d);
        close(x);
      });
}
BENCHMARK(BM_Append10000Locked)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Kill1000Middle(benchmark::State& state) {
  const std::string& b = Base();
  std::string copy = b + "-kill";
  OursThenRaw(
      state, [&] { CopyBase(b, copy); },
      [&] { KillFromMiddle(copy, kType, 1000); },
      // Raw: per kill the fixed header read and written back, the index
      // record and the base header written.
      [&] {
        int h = open((copy + ".jhr").c_str(), O_RDWR);
        int x = open((copy + ".jdx").c_str(), O_RDWR);
        char buf[1024] = {};
        for (int i = 0; i < 1000; ++i) {
          off_t at = 1024 + (off_t)(kMessages / 2 + i) * 200;
          if (pread(h, buf, 76, at) < 0 || pwrite(h, buf, 76, at) < 0) break;
          if (pwrite(x, buf, 8, (off_t)(kMessages / 2 + i) * 8) < 0) break;
          if (pwrite(h, buf, 1024, 0) < 0) break;
        }
        close(h);
        close(x);
      });
}
BENCHMARK(BM_Kill1000Middle)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_UidLookups(benchmark::State& state) {
  const std::string& b = Base();
  MSGA* area = MsgOpenArea(b.c_str(), MSGAREA_NORMAL, kType);
  MsgLock(area);
  std::mt19937 rng(7);
  std::vector<UMSGID> probes(10000);
  for (UMSGID& u : probes) u = rng() % (kMessages + 10) + 1;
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
  MsgUnlock(area);
  MsgCloseArea(area);
}
BENCHMARK(BM_UidLookups)->Unit(benchmark::kMillisecond);

}  // namespace
