// A reader key from key press to finished frame, headless: Enter (next
// message) in the area visit, which loads the next message, formats it and
// paints header, body and status line. Reported per key and as a ratio to a
// raw baseline measured in the same run: reading the same message frames
// straight from the .sqd file and copying a screenful of cells. Run on a
// 1,000- and a 100,000-message area: the cost of a key must not grow with
// the size of the area. Also entering an area of each size, and the memory
// the reader holds with the large one open.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "startup/startup.h"
#include "msgapi/msgapi.h"
#include "mail_text.h"
#include "scratch_dir.h"
#include "platform/platform.h"
#include "support/headless.h"
#include "reader/reader.h"
#include "screen/screen.h"
#include "model/model.h"

namespace {

constexpr int kKeysPerVisit = 400;

std::string BasePath(int messages) {
  return BenchScratchDir("reader") + "/area" + std::to_string(messages);
}

// A base of realistic echomail messages, written once per run.
bool MakeBase(const std::string& path, int messages) {
  if (std::filesystem::exists(path + ".sqd")) return true;
  MINF minf;
  MsgOpenApi(&minf);
  MSGA* area = MsgOpenArea(path.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
  if (!area || MsgLock(area) != 0) return false;
  std::string body;
  for (int i = 0; i < 30; ++i)
    body += " XY> quoted text of an earlier message, line " + std::to_string(i) + "\rAnd an answer to it.\r";
  body += "\r--- Bench 1.0\r * Origin: Benchmark node (2:250/1)\rSEEN-BY: 250/1 100\r\x01PATH: 250/1\r";
  std::string ctrl = "\x01MSGID: 2:250/1 12345678\x01PID: Bench 1.0\x01" "CHRS: CP437 2";
  for (int n = 1; n <= messages; ++n) {
    XMSG x;
    snprintf(x.from, sizeof x.from, "Writer %d", n % 97);
    snprintf(x.to, sizeof x.to, "All");
    snprintf(x.subj, sizeof x.subj, "Subject number %d", n);
    x.orig = {2, 250, 1, 0};
    MSGH* msg = MsgOpenMsg(area, MOPEN_CREATE, 0);
    if (!msg) return false;
    int rc = MsgWriteMsg(msg, 0, &x, body.data(), (dword)body.size(), (dword)body.size(), (dword)ctrl.size(),
                         ctrl.data());
    MsgCloseMsg(msg);
    if (rc != 0) return false;
  }
  MsgUnlock(area);
  return MsgCloseArea(area) == 0;
}

// The baseline: the same number of message frames read raw (offsets taken
// from the index) and a screenful of cells written.
double BaselineSecondsPerKey(const std::string& path, int firstMsg) {
  int sqd = open((path + ".sqd").c_str(), O_RDONLY);
  int sqi = open((path + ".sqi").c_str(), O_RDONLY);
  std::vector<char> frame(4096);
  std::vector<Cell> cells(80 * 25);
  auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < kKeysPerVisit; ++k) {
    uint32_t ofs = 0;
    if (pread(sqi, &ofs, 4, (off_t)(firstMsg + k - 1) * 12) != 4) break;
    ssize_t got = pread(sqd, frame.data(), frame.size(), ofs);
    for (size_t i = 0; i < cells.size(); ++i) cells[i].ch = (uint8_t)frame[i % (size_t)(got > 0 ? got : 1)];
    benchmark::DoNotOptimize(cells.data());
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(sqd);
  close(sqi);
  return seconds / kKeysPerVisit;
}

void BM_ReaderNextMessage(benchmark::State& state) {
  const int messages = (int)state.range(0);
  std::string path = BasePath(messages);
  if (!MakeBase(path, messages)) {
    state.SkipWithError("cannot write the base");
    return;
  }
  TermOpenHeadless(25, 80);
  StartUpSettings() = Settings{};
  MINF minf;
  MsgOpenApi(&minf);
  Area area;
  area.path = path;
  area.description = "Benchmark";
  area.baseType = MSGTYPE_SQUISH;
  // Start in the middle of the area, so that the keys walk through it.
  const int first = messages / 2;
  std::string lastread(4, '\0');
  for (int i = 0; i < 4; ++i) lastread[i] = (char)(first >> (8 * i));

  double readerSeconds = 0, baselineSeconds = 0;
  long keys = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FILE* f = fopen((path + ".sql").c_str(), "wb");
    fwrite(lastread.data(), 1, 4, f);
    fclose(f);
    for (int k = 0; k < kKeysPerVisit; ++k) HeadlessPushKey(K_ENTER);
    HeadlessPushKey(K_ESC);
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(RunAreaVisit(DispatcherRunState(), &area));
    readerSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    baselineSeconds += BaselineSecondsPerKey(path, first) * kKeysPerVisit;
    keys += kKeysPerVisit;
    state.ResumeTiming();
  }
  state.counters["us_per_key"] = readerSeconds / (double)keys * 1e6;
  state.counters["baseline_us_per_key"] = baselineSeconds / (double)keys * 1e6;
  state.counters["ratio_to_raw"] = baselineSeconds > 0 ? readerSeconds / baselineSeconds : 0;
  state.SetItemsProcessed(keys);
}

BENCHMARK(BM_ReaderNextMessage)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Entering an area (lastread in its middle) and leaving at the first key:
// open, lastread, the message loaded, formatted and painted. Reported for
// the 100,000-message area as a ratio to the 1,000-message one ("x_small").
double EnterSeconds(Area* area, int messages) {
  std::string lastread(4, '\0');
  for (int i = 0; i < 4; ++i) lastread[i] = (char)((messages / 2) >> (8 * i));
  FILE* f = fopen((area->path + ".sql").c_str(), "wb");
  fwrite(lastread.data(), 1, 4, f);
  fclose(f);
  HeadlessPushKey(K_ESC);
  auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(RunAreaVisit(DispatcherRunState(), area));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Area BenchArea(int messages) {
  Area area;
  area.path = BasePath(messages);
  area.description = "Benchmark";
  area.baseType = MSGTYPE_SQUISH;
  return area;
}

void BM_EnterArea(benchmark::State& state) {
  if (!MakeBase(BasePath(1000), 1000) || !MakeBase(BasePath(100000), 100000)) {
    state.SkipWithError("cannot write the bases");
    return;
  }
  TermOpenHeadless(25, 80);
  StartUpSettings() = Settings{};
  Area small = BenchArea(1000), big = BenchArea(100000);
  // Medians: one entry takes a fraction of a millisecond, so a single slow
  // one on a busy machine must not decide.
  std::vector<double> smallSeconds, bigSeconds;
  for (auto _ : state) {
    smallSeconds.push_back(EnterSeconds(&small, 1000));
    bigSeconds.push_back(EnterSeconds(&big, 100000));
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["us_1000"] = median(smallSeconds) * 1e6;
  state.counters["us_100000"] = median(bigSeconds) * 1e6;
  state.counters["x_small"] = median(bigSeconds) / median(smallSeconds);
}
BENCHMARK(BM_EnterArea)->Unit(benchmark::kMillisecond)->Iterations(50);

// Resident memory the reader adds while it shows a message of the
// 100,000-message area, against the size of that area's index.
void BM_ReaderMemory100k(benchmark::State& state) {
  if (!MakeBase(BasePath(100000), 100000)) {
    state.SkipWithError("cannot write the base");
    return;
  }
  TermOpenHeadless(25, 80);
  StartUpSettings() = Settings{};
  Area area = BenchArea(100000);
  long before = ResidentBytes(), grown = 0;
  HeadlessOnKeyRead([&] { grown = std::max(grown, ResidentBytes() - before); });
  for (auto _ : state) {
    for (int k = 0; k < 20; ++k) HeadlessPushKey(K_ENTER);
    EnterSeconds(&area, 100000);
  }
  HeadlessOnKeyRead(nullptr);
  double index = (double)std::filesystem::file_size(area.path + ".sqi");
  state.counters["rss_kb"] = (double)grown / 1024;
  state.counters["index_kb"] = index / 1024;
  state.counters["x_index"] = (double)grown / index;
}
BENCHMARK(BM_ReaderMemory100k)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
