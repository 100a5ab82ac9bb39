// Squish operations on a generated base of 100,000 messages, each reported
// as a ratio ("x_raw") to reading or writing the same files raw in the same
// run: open vs the minimal open (both files opened, the 256-byte header
// read), header walk and whole reads vs reading the data file, appends vs raw
// appends of the same bytes, kills vs moving the index tail, uid lookups
// (area locked) vs reading the index once and searching it in memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "msgapi/msgapi.h"
#include "scratch_dir.h"

namespace {

// Generates one large base on first use and measures library operations against raw file work on
// the same data. The read-only benchmarks and the uid lookups open the base itself, while appends
// and kills work on copies, so the base keeps its size whatever order they run in. Library time is
// averaged over the iterations and raw time is the fastest of several runs; Report receives both
// as seconds per iteration. Base is called ahead of each timing loop, which keeps the generation
// out of the results.
constexpr dword kMessages = 100000;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Returns -1 if no message could be opened for writing, otherwise the result of MsgWriteMsg. The
// body goes in with its terminating zero counted, the control text without one.
int Add(MSGA* area, const std::string& body, int i) {
  MSGH* h = MsgOpenMsg(area, MOPEN_CREATE, 0);
  if (!h) return -1;
  XMSG x;
  snprintf(x.from, sizeof x.from, "Writer %d", i % 97);
  snprintf(x.to, sizeof x.to, i % 10 ? "All" : "Sysop Name");
  snprintf(x.subj, sizeof x.subj, "Subject number %d", i);
  // The second word takes the low 16 bits of i, so it wraps: messages 0 and 65536 carry the same
  // value.
  x.date_written = SCOMBO{(word)(1 | 1 << 5 | 44 << 9), (word)(i & 0xFFFF)};
  std::string ctrl = "\x01MSGID: 2:5020/1 " + std::to_string(i);
  int rc = MsgWriteMsg(h, 0, &x, body.c_str(), (dword)body.size() + 1, (dword)body.size() + 1,
                       (dword)ctrl.size(), ctrl.c_str());
  MsgCloseMsg(h);
  return rc;
}

// Depends on i alone, so the raw append can work out the same sizes as the library run. The length
// is 200 to 999 letters plus the carriage return: i = 10 gives 200 + 370 = 570 times 'k' and then
// the return, 571 bytes.
std::string BodyFor(int i) { return std::string(200 + (i * 37) % 800, 'a' + i % 26) + "\r"; }

// The base, generated with our own library once per run.
const std::string& Base() {
  static std::string base = [] {
    std::string b = BenchScratchDir("squish") + "/big";
    MSGA* area = MsgOpenArea(b.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
    // The lock is held across all the additions and released before the area is closed.
    MsgLock(area);
    for (dword i = 0; i < kMessages; ++i) Add(area, BodyFor((int)i), (int)i);
    MsgUnlock(area);
    MsgCloseArea(area);
    return b;
  }();
  return base;
}

double RawRead(const std::string& path) {
  auto t = Clock::now();
  int fd = open(path.c_str(), O_RDONLY);
  std::vector<char> buf(1 << 20);
  size_t total = 0;
  // Reads on until the end of the file or an error; the total is kept only so that the loop has a
  // visible result.
  for (ssize_t got; (got = read(fd, buf.data(), buf.size())) > 0;) total += (size_t)got;
  close(fd);
  benchmark::DoNotOptimize(total);
  return Since(t);
}

// Best of a few raw runs, so that the ratio is not flattered by one slow one.
template <typename F>
double Best(F f, int runs = 5) {
  // Starts above any real run time in seconds, so the first run replaces it. F must return a
  // double, because std::min needs both arguments to have one type.
  double best = 1e9;
  for (int i = 0; i < runs; ++i) best = std::min(best, f());
  return best;
}

void Report(benchmark::State& state, double ours, double raw) {
  state.counters["x_raw"] = ours / raw;
  state.counters["raw_ms"] = raw * 1000;
}

void BM_OpenArea(benchmark::State& state) {
  const std::string& b = Base();
  double ours = 0;
  long n = 0;
  for (auto _ : state) {
    auto t = Clock::now();
    MSGA* area = MsgOpenArea(b.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    benchmark::DoNotOptimize(area->num_msg);
    MsgCloseArea(area);
    ours += Since(t);
    ++n;
  }
  // The raw side is timed after the loop and includes both closes, just as the library side
  // includes MsgCloseArea. A single raw open is very short, so 200 runs are tried to find an
  // undisturbed one.
  Report(state, ours / n, Best([&] {
           auto t = Clock::now();
           int d = open((b + ".sqd").c_str(), O_RDWR | O_CLOEXEC);
           int i = open((b + ".sqi").c_str(), O_RDWR | O_CLOEXEC);
           unsigned char hdr[256];
           benchmark::DoNotOptimize(pread(d, hdr, sizeof hdr, 0));
           close(i);
           close(d);
           return Since(t);
         }, 200));
}
BENCHMARK(BM_OpenArea);

void BM_HeaderWalk(benchmark::State& state) {
  const std::string& b = Base();
  double ours = 0;
  long n = 0;
  for (auto _ : state) {
    auto t = Clock::now();
    MSGA* area = MsgOpenArea(b.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    XMSG x;
    for (dword m = 1; m <= area->num_msg; ++m) {
      MSGH* h = MsgOpenMsg(area, MOPEN_READ, m);
      // Zero lengths and null buffers ask for the header alone, without body or control text.
      MsgReadMsg(h, &x, 0, 0, nullptr, 0, nullptr);
      MsgCloseMsg(h);
    }
    MsgCloseArea(area);
    ours += Since(t);
    ++n;
  }
  // The raw side reads the entire data file, bodies included, so this ratio can fall below 1 when
  // the walk skips the bodies.
  Report(state, ours / n, Best([&] { return RawRead(b + ".sqd"); }));
}
BENCHMARK(BM_HeaderWalk)->Unit(benchmark::kMillisecond);

void BM_ReadWhole(benchmark::State& state) {
  const std::string& b = Base();
  double ours = 0;
  long n = 0;
  std::vector<char> body(1 << 16), ctrl(1024);
  for (auto _ : state) {
    auto t = Clock::now();
    MSGA* area = MsgOpenArea(b.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    XMSG x;
    for (dword m = 1; m <= area->num_msg; ++m) {
      MSGH* h = MsgOpenMsg(area, MOPEN_READ, m);
      // The lengths come from the message and not from the buffers, so the buffers must be large
      // enough for whatever Base writes: at most 1,001 bytes of body and 22 of control text.
      // Longer generated messages would need larger buffers here.
      MsgReadMsg(h, &x, 0, (dword)MsgGetTextLen(h), body.data(), (dword)MsgGetCtrlLen(h),
                 ctrl.data());
      MsgCloseMsg(h);
    }
    MsgCloseArea(area);
    ours += Since(t);
    ++n;
  }
  Report(state, ours / n, Best([&] { return RawRead(b + ".sqd"); }));
}
BENCHMARK(BM_ReadWhole)->Unit(benchmark::kMillisecond);

// Overwrites what an earlier round left behind, so each round starts from the full base. A failed
// copy throws and does not return an error.
void CopyBase(const std::string& from, const std::string& to) {
  for (const char* ext : {".sqd", ".sqi"})
    std::filesystem::copy_file(from + ext, to + ext,
                               std::filesystem::copy_options::overwrite_existing);
}

void BM_Append10000Locked(benchmark::State& state) {
  const std::string& b = Base();
  std::string copy = b + "-append";
  double ours = 0, raw = 0;
  long n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CopyBase(b, copy);
    state.ResumeTiming();
    auto t = Clock::now();
    MSGA* area = MsgOpenArea(copy.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    MsgLock(area);
    for (int i = 0; i < 10000; ++i) Add(area, BodyFor(i), i);
    MsgUnlock(area);
    MsgCloseArea(area);
    ours += Since(t);
    ++n;
    state.PauseTiming();
    // Raw: the same bytes appended to the same files, one write per record.
    raw += Best(
        [&] {
          // The copy is renewed before the clock starts, since the library run and earlier raw
          // runs have already lengthened these files.
          CopyBase(b, copy);
          auto r = Clock::now();
          int d = open((copy + ".sqd").c_str(), O_WRONLY | O_APPEND);
          int x = open((copy + ".sqi").c_str(), O_WRONLY | O_APPEND);
          std::vector<char> rec(28 + 238 + 1100, 'r');
          for (int i = 0; i < 10000; ++i) {
            // The longest body is 1,000 bytes, so the largest write is 28 + 238 + 20 + 1,000 + 1 =
            // 1,287 bytes and fits the 1,366 of rec. BodyFor is called inside the timed loop here
            // as well, as it is on the library side.
            if (write(d, rec.data(), 28 + 238 + 20 + BodyFor(i).size() + 1) < 0) break;
            if (write(x, rec.data(), 12) < 0) break;
          }
          close(d);
          close(x);
          return Since(r);
        },
        3);
    state.ResumeTiming();
  }
  Report(state, ours / n, raw / n);
}
BENCHMARK(BM_Append10000Locked)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Kill1000Middle(benchmark::State& state) {
  const std::string& b = Base();
  std::string copy = b + "-kill";
  double ours = 0, raw = 0;
  long n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CopyBase(b, copy);
    state.ResumeTiming();
    auto t = Clock::now();
    MSGA* area = MsgOpenArea(copy.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    // The message count is read again for every kill, so the target stays in the middle while the
    // area shrinks. No area lock is taken around the loop.
    for (int i = 0; i < 1000; ++i) MsgKillMsg(area, area->num_msg / 2);
    MsgCloseArea(area);
    ours += Since(t);
    ++n;
    state.PauseTiming();
    // Raw: the index tail read and written back one place down, per kill.
    raw += Best(
        [&] {
          CopyBase(b, copy);
          auto r = Clock::now();
          int x = open((copy + ".sqi").c_str(), O_RDWR);
          std::vector<char> tail(kMessages * 12);
          for (int i = 0; i < 1000; ++i) {
            // For i = 0 the tail starts at byte 600,000 and is written back at 599,988, over the
            // entry of message 50,000, the one the library kills first. The file is not shortened,
            // so the tail runs to the original end each time and len grows slowly.
            size_t from = (size_t)(kMessages - i) / 2 * 12, len = kMessages * 12 - from;
            if (pread(x, tail.data(), len, (off_t)from) < 0) break;
            if (pwrite(x, tail.data(), len, (off_t)from - 12) < 0) break;
          }
          close(x);
          return Since(r);
        },
        3);
    state.ResumeTiming();
  }
  Report(state, ours / n, raw / n);
}
BENCHMARK(BM_Kill1000Middle)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_UidLookups(benchmark::State& state) {
  const std::string& b = Base();
  MSGA* area = MsgOpenArea(b.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  MsgLock(area);
  // The fixed seed gives the same probes in every run. They range from 1 to 100,010, ten beyond
  // the message count, so lookups past the last message can occur too.
  std::mt19937 rng(7);
  std::vector<UMSGID> probes(10000);
  for (UMSGID& u : probes) u = rng() % (kMessages + 10) + 1;
  double ours = 0;
  long n = 0;
  for (auto _ : state) {
    auto t = Clock::now();
    for (UMSGID u : probes) benchmark::DoNotOptimize(MsgUidToMsgn(area, u, UID_NEXT));
    ours += Since(t);
    ++n;
  }
  MsgUnlock(area);
  MsgCloseArea(area);
  // Raw: the index read once, each lookup a binary search in memory.
  double raw = Best([&] {
    auto r = Clock::now();
    int x = open((b + ".sqi").c_str(), O_RDONLY);
    std::vector<unsigned char> idx((size_t)kMessages * 12);
    benchmark::DoNotOptimize(pread(x, idx.data(), idx.size(), 0));
    close(x);
    for (UMSGID u : probes) {
      // Finds the first entry whose uid is not below u, the counterpart of UID_NEXT; lo ends at
      // kMessages if there is none. The uid sits at byte 4 of each 12-byte entry, so the first
      // probe, mid = 50,000, reads from byte 600,004.
      size_t lo = 0, hi = kMessages;
      while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        UMSGID at;
        std::memcpy(&at, &idx[mid * 12 + 4], 4);
        if (at < u) lo = mid + 1; else hi = mid;
      }
      benchmark::DoNotOptimize(lo);
    }
    return Since(r);
  });
  Report(state, ours / n, raw);
}
BENCHMARK(BM_UidLookups)->Unit(benchmark::kMillisecond);

}  // namespace
