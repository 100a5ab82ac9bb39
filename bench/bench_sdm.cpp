// *.MSG areas, each reported as a ratio to a raw baseline measured in the
// same run over the same directory of 5,000 messages:
//  - opening the area (listing it) against a bare readdir;
//  - reading every message (header, control information, body) through the
//    library against opening and reading each file whole;
//  - number lookups on an unchanged area (the re-list check) against a stat.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "msgapi/msgapi.h"
#include "scratch_dir.h"

namespace {

// Times three library paths over one generated directory, each followed in the same loop round by
// its raw counterpart, so that both meet the same files and cache state. The library and raw
// seconds add up separately and go to Report with the round count. AreaDir builds the directory on
// its first call, and the benchmarks call it before their loops to keep file creation out of the
// measurements. The raw work runs with the benchmark timer on, so the counters are the figures to
// compare, not the printed time.
constexpr int kMessages = 5000;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

const std::string& AreaDir() {
  static std::string dir = [] {
    std::string d = BenchScratchDir("sdm");
    std::string text = "\x01MSGID: 2:250/1 12345678\r\x01PID: bench\r";
    for (int l = 0; l < 8; ++l) text += "A line of message text that is about sixty characters long.\r";
    for (int n = 2; n < kMessages + 2; ++n) {
      // The header is 190 zero bytes with only the used fields filled in: sender at 0, recipient
      // at 36, date at 144. The zeros left over terminate the strings; the date takes 19 bytes, so
      // byte 163 stays its terminator.
      std::string file(190, '\0');
      std::memcpy(file.data(), "Bench Sender", 12);
      std::memcpy(file.data() + 36, "All", 3);
      std::memcpy(file.data() + 144, "15 Jan 24  11:58:02", 19);
      file += text;
      file += '\0';
      int fd = open((d + "/" + std::to_string(n) + ".msg").c_str(), O_WRONLY | O_CREAT, 0644);
      if (fd >= 0) {
        benchmark::DoNotOptimize(write(fd, file.data(), file.size()));
        close(fd);
      }
    }
    return d;
  }();
  return dir;
}


double RawList() {
  auto start = Clock::now();
  DIR* d = opendir(AreaDir().c_str());
  // Names starting with a dot are left out, which drops the "." and ".." entries.
  long count = 0;
  while (dirent* e = readdir(d)) count += e->d_name[0] != '.';
  closedir(d);
  benchmark::DoNotOptimize(count);
  return Since(start);
}

double RawReadAll() {
  auto start = Clock::now();
  // A generated file is under a kilobyte, so a single read into this buffer takes it whole.
  std::vector<char> buf(65536);
  for (int n = 2; n < kMessages + 2; ++n) {
    int fd = open((AreaDir() + "/" + std::to_string(n) + ".msg").c_str(), O_RDONLY);
    if (fd < 0) continue;
    benchmark::DoNotOptimize(read(fd, buf.data(), buf.size()));
    close(fd);
  }
  return Since(start);
}

// Takes sums in seconds over all rounds; scale turns them into the named unit. With 0.05 s over 10
// rounds and a scale of 1e3, the counter shows 5 ms. The ratio needs no division by rounds, since
// both sums cover the same number.
void Report(benchmark::State& state, double ours, double raw, long rounds, const char* unit,
            double scale) {
  state.counters[std::string("ours_") + unit] = ours / (double)rounds * scale;
  state.counters[std::string("raw_") + unit] = raw / (double)rounds * scale;
  state.counters["ratio_to_raw"] = ours / raw;
}

void BM_SdmOpenArea(benchmark::State& state) {
  AreaDir();
  double ours = 0, raw = 0;
  long rounds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    MSGA* area = MsgOpenArea(AreaDir().c_str(), MSGAREA_NORMAL, MSGTYPE_SDM | MSGTYPE_ECHO);
    // A listing that missed files would do less work and look fast, so the count must match the
    // files written.
    if (!area || area->num_msg != (dword)kMessages) state.SkipWithError("area not listed");
    MsgCloseArea(area);
    ours += Since(start);
    raw += RawList();
    ++rounds;
  }
  Report(state, ours, raw, rounds, "ms", 1e3);
}

void BM_SdmReadAll(benchmark::State& state) {
  AreaDir();
  // Opened once before the loop, so listing the directory is not part of the read figure.
  MSGA* area = MsgOpenArea(AreaDir().c_str(), MSGAREA_NORMAL, MSGTYPE_SDM | MSGTYPE_ECHO);
  double ours = 0, raw = 0;
  long rounds = 0;
  std::vector<char> body(65536), ctrl(4096);
  for (auto _ : state) {
    auto start = Clock::now();
    for (dword n : MsgListNumbers(area)) {
      MSGH* h = MsgOpenMsg(area, MOPEN_READ, n);
      if (!h) continue;
      XMSG x;
      benchmark::DoNotOptimize(
          MsgReadMsg(h, &x, 0, (dword)body.size(), body.data(), (dword)ctrl.size(), ctrl.data()));
      MsgCloseMsg(h);
    }
    ours += Since(start);
    raw += RawReadAll();
    ++rounds;
  }
  MsgCloseArea(area);
  Report(state, ours, raw, rounds, "ms", 1e3);
}

void BM_SdmLookupUnchanged(benchmark::State& state) {
  AreaDir();
  MSGA* area = MsgOpenArea(AreaDir().c_str(), MSGAREA_NORMAL, MSGTYPE_SDM | MSGTYPE_ECHO);
  double ours = 0, raw = 0;
  long rounds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    benchmark::DoNotOptimize(MsgUidToMsgn(area, 2500, UID_NEXT));
    ours += Since(start);
    // The clock is restarted for the stat alone. Both spans are so short that the cost of reading
    // the clock weighs on each.
    start = Clock::now();
    struct stat st;
    benchmark::DoNotOptimize(stat(AreaDir().c_str(), &st));
    raw += Since(start);
    ++rounds;
  }
  MsgCloseArea(area);
  Report(state, ours, raw, rounds, "us", 1e6);
}

BENCHMARK(BM_SdmOpenArea)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdmReadAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdmLookupUnchanged);

}  // namespace
