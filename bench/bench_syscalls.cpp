// System calls per Squish operation, counted by wrapping the C library's
// file calls inside this program (the library's code binds to these
// definitions; each forwards to the real call). Counting needs neither
// ptrace nor an extra package, so it runs the same under CI as root.
//
// Each benchmark reports the calls of one operation on a base of 10,000
// messages beside those of an honest baseline measured the same way:
//   open + count     vs the minimal open: both files opened, the 256-byte
//                    header read, both closed
//   uid lookup       vs reading the index once and searching it in memory
//                    (per lookup, the area lock held)
//   append           data-moving calls per message, lock held
//   kill             calls and stats per kill from the middle
//   first lock       stats of the first lock a fresh handle takes (the
//                    check that its two files belong together) and of a
//                    later one
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mail_text.h"
#include "msgapi/msgapi.h"
#include "scratch_dir.h"

namespace {

// Defines the C library's file functions anew, so that calls from the library under test and from
// the baselines pass through Count before they reach the real function. Measure clears the global
// counters, switches counting on for one callable and hands back the result; setup such as copying
// a base or taking a lock stays outside it. The counters are plain globals without
// synchronisation, so measured work belongs on one thread. The results are the custom counters,
// taken from the last iteration and not summed; the printed times include the setup.
struct Counts {
  long calls = 0;  // every file call below
  long stats = 0;  // stat, fstat, lstat, fstatat, access
  long moves = 0;  // read, write, pread, pwrite
};
// Off except inside Measure, so file calls made by the benchmark framework or while generating the
// base leave no trace in the counts.
bool counting = false;
Counts counts;

// A call with neither flag, such as open, close, fcntl or ftruncate, still adds to calls, so calls
// can exceed stats and moves together.
void Count(bool stat, bool move) {
  if (!counting) return;
  ++counts.calls;
  if (stat) ++counts.stats;
  if (move) ++counts.moves;
}

// RTLD_NEXT looks for the name in the objects after this one, which finds the C library's
// function; calling it by its plain name would land in the wrapper again and recurse without end.
// Each wrapper keeps the pointer in a static, so the lookup happens once per function.
template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {
// C linkage gives the wrappers the plain symbol names that other code refers to; with C++ name
// mangling they would not replace anything.
int open(const char* path, int flags, ...) {
  static auto real = Real<int (*)(const char*, int, ...)>("open");
  // Stays 0 when no file is created and is passed on regardless, as the real open ignores it in
  // that case.
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = (mode_t)va_arg(ap, int);
    va_end(ap);
  }
  // Counted before the real call is made, so failed calls count as well. The other wrappers keep
  // the same order.
  Count(false, false);
  return real(path, flags, mode);
}
int close(int fd) {
  static auto real = Real<int (*)(int)>("close");
  Count(false, false);
  return real(fd);
}
// One call is one move whatever its size: a short read that has to be repeated shows up as two.
ssize_t read(int fd, void* buf, size_t n) {
  static auto real = Real<ssize_t (*)(int, void*, size_t)>("read");
  Count(false, true);
  return real(fd, buf, n);
}
ssize_t write(int fd, const void* buf, size_t n) {
  static auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
  Count(false, true);
  return real(fd, buf, n);
}
ssize_t pread(int fd, void* buf, size_t n, off_t ofs) {
  static auto real = Real<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  Count(false, true);
  return real(fd, buf, n, ofs);
}
ssize_t pwrite(int fd, const void* buf, size_t n, off_t ofs) {
  static auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  Count(false, true);
  return real(fd, buf, n, ofs);
}
int stat(const char* path, struct stat* st) {
  static auto real = Real<int (*)(const char*, struct stat*)>("stat");
  Count(true, false);
  return real(path, st);
}
int lstat(const char* path, struct stat* st) {
  static auto real = Real<int (*)(const char*, struct stat*)>("lstat");
  Count(true, false);
  return real(path, st);
}
int fstat(int fd, struct stat* st) {
  static auto real = Real<int (*)(int, struct stat*)>("fstat");
  Count(true, false);
  return real(fd, st);
}
int fstatat(int dirfd, const char* path, struct stat* st, int flags) {
  static auto real = Real<int (*)(int, const char*, struct stat*, int)>("fstatat");
  Count(true, false);
  return real(dirfd, path, st, flags);
}
int access(const char* path, int mode) {
  static auto real = Real<int (*)(const char*, int)>("access");
  Count(true, false);
  return real(path, mode);
}
// The type of the third argument depends on cmd. The wrapper does not look at cmd but takes a
// pointer-sized value and hands it on, which carries a struct flock pointer for record locks. Such
// locks add to calls only.
int fcntl(int fd, int cmd, ...) {
  static auto real = Real<int (*)(int, int, ...)>("fcntl");
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  Count(false, false);
  return real(fd, cmd, arg);
}
int ftruncate(int fd, off_t len) {
  static auto real = Real<int (*)(int, off_t)>("ftruncate");
  Count(false, false);
  return real(fd, len);
}
}

namespace {

// Also sizes the index buffer and the search range of the uid baseline, so Base has to hold
// exactly this many messages.
constexpr dword kMessages = 10000;

int Add(MSGA* area, int i) { return AddMail(area, i < 0 ? 0 : i); }

const std::string& Base() {
  static std::string base = [] {
    std::string b = BenchScratchDir("syscalls") + "/base";
    MSGA* area = MsgOpenArea(b.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
    // The benchmarks here all depend on this base, so without it the program stops.
    if (!area) std::abort();
    MsgLock(area);
    for (dword i = 0; i < kMessages; ++i) Add(area, (int)i);
    MsgUnlock(area);
    MsgCloseArea(area);
    return b;
  }();
  return base;
}

// Gives the benchmarks that change an area their own files, so the base stays at its full size for
// the others. Must be called outside Measure, or the copying would be counted.
std::string Copy(const char* name) {
  std::string to = BenchScratchDir("syscalls") + "/" + name;
  for (const char* ext : {".sqd", ".sqi"})
    std::filesystem::copy_file(Base() + ext, to + ext,
                               std::filesystem::copy_options::overwrite_existing);
  return to;
}

// Returns the counters by value, so the next Measure can clear them without touching an earlier
// result. Calls must not be nested: the inner one would reset the counts and switch counting off
// for the rest of the outer one.
template <typename F>
Counts Measure(F f) {
  counts = Counts{};
  counting = true;
  f();
  counting = false;
  return counts;
}

// A baseline of zero yields a ratio of 0 in place of a division by zero.
void Report(benchmark::State& state, const char* what, double ours, double baseline) {
  state.counters[std::string(what)] = ours;
  state.counters[std::string(what) + "_baseline"] = baseline;
  state.counters["x_baseline"] = baseline > 0 ? ours / baseline : 0;
}

void BM_OpenAndCount(benchmark::State& state) {
  const std::string& b = Base();
  Counts ours, raw;
  for (auto _ : state) {
    ours = Measure([&] {
      MSGA* area = MsgOpenArea(b.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
      benchmark::DoNotOptimize(area->num_msg);
      MsgCloseArea(area);
    });
    // Comes to five calls: two opens, one pread and two closes.
    raw = Measure([&] {
      int d = open((b + ".sqd").c_str(), O_RDWR | O_CLOEXEC);
      int i = open((b + ".sqi").c_str(), O_RDWR | O_CLOEXEC);
      unsigned char hdr[256];
      benchmark::DoNotOptimize(pread(d, hdr, sizeof hdr, 0));
      close(i);
      close(d);
    });
  }
  Report(state, "calls", (double)ours.calls, (double)raw.calls);
  state.counters["stats"] = (double)ours.stats;
}
BENCHMARK(BM_OpenAndCount)->Iterations(3);

void BM_UidLookupsLocked(benchmark::State& state) {
  const std::string& b = Base();
  std::vector<UMSGID> probes;
  // 7919 shares no factor with 10,010, so the 10,000 probes are all different and jump about the
  // range 1 to 10,010: i = 0, 1, 2 give 1, 7920, 5829.
  for (int i = 0; i < 10000; ++i) probes.push_back((UMSGID)((i * 7919) % (kMessages + 10) + 1));
  Counts ours, raw;
  for (auto _ : state) {
    MSGA* area = MsgOpenArea(b.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    MsgLock(area);
    MsgUidToMsgn(area, 1, UID_EXACT);  // the index is read once
    ours = Measure([&] {
      for (UMSGID u : probes) benchmark::DoNotOptimize(MsgUidToMsgn(area, u, UID_NEXT));
    });
    MsgUnlock(area);
    MsgCloseArea(area);
    // Counts three calls for the whole set of probes: open, pread and close. The search below runs
    // in memory and adds none, so the ratio sets all 10,000 library lookups against these three.
    raw = Measure([&] {
      int i = open((b + ".sqi").c_str(), O_RDONLY | O_CLOEXEC);
      std::vector<unsigned char> idx(kMessages * 12);
      benchmark::DoNotOptimize(pread(i, idx.data(), idx.size(), 0));
      close(i);
      for (UMSGID u : probes) {
        size_t lo = 0, hi = kMessages;
        while (lo < hi) {
          size_t mid = (lo + hi) / 2;
          UMSGID at;
          std::memcpy(&at, &idx[mid * 12 + 4], 4);
          if (at < u) lo = mid + 1; else hi = mid;
        }
        benchmark::DoNotOptimize(lo);
      }
    });
  }
  Report(state, "calls_per_10000", (double)ours.calls, (double)raw.calls);
}
BENCHMARK(BM_UidLookupsLocked)->Iterations(3);

void BM_AppendLocked(benchmark::State& state) {
  Counts ours;
  constexpr int kAdds = 1000;
  for (auto _ : state) {
    std::string copy = Copy("append");
    MSGA* area = MsgOpenArea(copy.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    MsgLock(area);
    Add(area, -1);  // the first addition of a lock extends the index
    // Opening, locking, unlocking and closing stay outside, so the figures below are averages of
    // the additions alone. Work done only now and then shows as a fraction: 2,003 moves over 1,000
    // additions would read 2.003.
    ours = Measure([&] {
      for (int i = 0; i < kAdds; ++i) Add(area, i);
    });
    MsgUnlock(area);
    MsgCloseArea(area);
  }
  state.counters["moves_per_append"] = (double)ours.moves / kAdds;
  state.counters["calls_per_append"] = (double)ours.calls / kAdds;
  state.counters["stats_per_append"] = (double)ours.stats / kAdds;
}
BENCHMARK(BM_AppendLocked)->Iterations(1);

void BM_KillMiddle(benchmark::State& state) {
  Counts ours;
  constexpr int kKills = 1000;
  for (auto _ : state) {
    std::string copy = Copy("kill");
    MSGA* area = MsgOpenArea(copy.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    // One kill goes ahead uncounted, so whatever only the first one has to do stays out of the
    // average.
    MsgKillMsg(area, area->num_msg / 2);
    ours = Measure([&] {
      // The middle is worked out afresh for each kill: with 9,999 messages left, number 4,999
      // goes. Unlike the append benchmark, this one holds no area lock, so any locking done per
      // kill is part of the count.
      for (int i = 0; i < kKills; ++i) MsgKillMsg(area, area->num_msg / 2);
    });
    MsgCloseArea(area);
  }
  state.counters["stats_per_kill"] = (double)ours.stats / kKills;
  state.counters["calls_per_kill"] = (double)ours.calls / kKills;
  state.counters["moves_per_kill"] = (double)ours.moves / kKills;
}
BENCHMARK(BM_KillMiddle)->Iterations(1);

// The stats of a lock: the first one on a fresh handle and a later one.
void BM_FirstLock(benchmark::State& state) {
  const std::string& b = Base();
  Counts first, later;
  for (auto _ : state) {
    MSGA* area = MsgOpenArea(b.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    first = Measure([&] { MsgLock(area); });
    MsgUnlock(area);
    later = Measure([&] { MsgLock(area); });
    MsgUnlock(area);
    MsgCloseArea(area);
  }
  state.counters["stats_first_lock"] = (double)first.stats;
  state.counters["stats_later_lock"] = (double)later.stats;
}
BENCHMARK(BM_FirstLock)->Iterations(3);

}  // namespace
