// The message tools on generated Squish bases, each as a ratio to a baseline
// measured in the same run:
//   - the text search in one area and over all areas (about 1 GB of data
//     files of mail-like messages, a third of them Russian, every hundredth
//     with a hit; set
//     KELPO_BENCH_SEARCH_MB for another size) against `grep -F -i -c` over
//     the same files: "x_grep" is grep's time over ours, so 0.5 means half
//     grep's throughput;
//   - list mode's first page on a 100,000-message area against the same on a
//     1,000-message one ("x_small": the cost should not grow with the area);
//   - the built-in pack of a 100,000-message base with every tenth message
//     killed against copying its two files ("x_copy").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "startup/startup.h"
#include "support/headless.h"
#include "msgapi/msgapi.h"
#include "mail_text.h"
#include "scratch_dir.h"
#include "screen/screen.h"
#include "tools/tools.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

template <typename F>
double Best(F f, int runs = 3) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) best = std::min(best, f());
  return best;
}

void WriteBase(const std::string& path, int count, int first, bool mixed = false) {
  if (!WriteMailBase(path, count, first, mixed)) std::abort();
}

uint64_t FileSize(const std::string& path) {
  std::error_code ec;
  return std::filesystem::file_size(path, ec);
}

// Eight configured areas that together hold the data files of the search.
std::vector<Area*>& SearchAreas() {
  static std::vector<Area*> areas = [] {
    const char* mb = getenv("KELPO_BENCH_SEARCH_MB");
    uint64_t target = (mb ? strtoull(mb, nullptr, 10) : 1024) << 20;
    std::vector<Area*> list;
    StartUpSettings().areas = AreaList{};
    for (int a = 0; a < 8; ++a) {
      auto area = std::make_unique<Area>();
      area->path = BenchScratchDir("tools") + "/search" + std::to_string(a);
      area->tag = "AREA" + std::to_string(a);
      area->description = area->tag;
      area->baseType = MSGTYPE_SQUISH;
      list.push_back(AddArea(StartUpSettings().areas, std::move(area)));
    }
    uint64_t total = 0;
    int next = 0;
    while (total < target) {
      for (Area* a : list) {
        WriteBase(a->path, 5000, next, true);
        next += 5000;
      }
      total = 0;
      for (Area* a : list) total += FileSize(a->path + ".sqd");
    }
    return list;
  }();
  return areas;
}

// The search for "QuIcKsIlVeR" (every hundredth message has a hit) over
// one area or all, against grep over the same data files. A third of the
// mail is Russian, labelled CP866, the rest labelled CP437. Arg 1: with
// CODEPAGE CP866, each message is read with its control information and
// searched in the charset its kludge names, folded by the code page.
void Search(benchmark::State& state, bool all) {
  std::vector<Area*>& areas = SearchAreas();
  TermOpenHeadless(25, 80);
  if (state.range(0)) SetLocalCodepage("CP866");
  // The dialog ends once the queue is empty: a key typed ahead would stop
  // the search itself.
  HeadlessOnKeyRead([] {
    if (HeadlessKeysLeft() == 0) HeadlessPushKey(K_ESC);
  });
  MSGA* current = MsgOpenArea(areas[0]->path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  long hits = 0;
  HitViewer viewer = [&](MessageText*, Area*, MSGA*) {
    ++hits;
    return HitResult::GoOn;
  };
  std::string cmd = "grep -F -i -c QuIcKsIlVeR";
  uint64_t bytes = 0;
  for (const Area* a : areas) {
    cmd += " " + a->path + ".sqd";
    bytes += FileSize(a->path + ".sqd");
    if (!all) break;
  }
  // Not /dev/null: grep stops at the first hit when nobody reads its output.
  cmd += " >" + BenchScratchDir("tools") + "/grep.out";
  // Ours and grep take turns; the best of each counts.
  double ours = 1e9, grep = 1e9;
  long n = 0;
  for (auto _ : state) {
    DispatcherRunState().search = SearchState{};
    DispatcherRunState().search.lines[0] = SearchLine{"QuIcKsIlVeR", false, false, false, true};
    DispatcherRunState().search.allAreas = all;
    DispatcherRunState().search.allMessages = true;
    HeadlessPushKey(K_CTRL_ENTER);
    auto t = Clock::now();
    TextSearch(DispatcherRunState(), current, areas[0], 0, viewer);
    ours = std::min(ours, Since(t));
    ++n;
    t = Clock::now();
    if (system(cmd.c_str()) < 0) std::abort();
    grep = std::min(grep, Since(t));
  }
  HeadlessOnKeyRead(nullptr);
  MsgCloseArea(current);
  ResetLocalCodepage();
  state.counters["x_grep"] = grep / ours;
  state.counters["MB"] = (double)bytes / (1 << 20);
  state.counters["grep_ms"] = grep * 1000;
  state.counters["ours_ms"] = ours * 1000;
  state.counters["hits"] = (double)hits / n;
}

void BM_SearchOneArea(benchmark::State& state) { Search(state, false); }
BENCHMARK(BM_SearchOneArea)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(0)->Arg(1);

void BM_SearchAllAreas(benchmark::State& state) { Search(state, true); }
BENCHMARK(BM_SearchAllAreas)->Unit(benchmark::kMillisecond)->Iterations(2)->Arg(0)->Arg(1);

double FirstPage(const std::string& path) {
  Area area;
  area.path = path;
  area.baseType = MSGTYPE_SQUISH;
  MSGA* h = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  HeadlessPushKey(K_ESC);
  auto t = Clock::now();
  benchmark::DoNotOptimize(MessageList(DispatcherRunState(), h, &area, h->num_msg / 2, false, [](const char*) { return (Area*)nullptr; }));
  double took = Since(t);
  MsgCloseArea(h);
  return took;
}

const std::string& ListBase(int count) {
  static std::string small, big;
  std::string& b = count > 1000 ? big : small;
  if (b.empty()) {
    b = BenchScratchDir("tools") + "/list" + std::to_string(count);
    WriteBase(b, count, 0);
  }
  return b;
}

void BM_ListFirstPage100k(benchmark::State& state) {
  TermOpenHeadless(25, 80);
  const std::string& big = ListBase(100000);
  const std::string& small = ListBase(1000);
  double ours = 0;
  long n = 0;
  for (auto _ : state) {
    ours += FirstPage(big);
    ++n;
  }
  state.counters["x_small"] = (ours / n) / Best([&] { return FirstPage(small); }, 5);
}
BENCHMARK(BM_ListFirstPage100k)->Unit(benchmark::kMillisecond);

void BM_Pack100k(benchmark::State& state) {
  static std::string base = [] {
    std::string b = BenchScratchDir("tools") + "/pack";
    WriteBase(b, 100000, 0);
    MSGA* area = MsgOpenArea(b.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    MsgLock(area);
    for (dword m = area->num_msg; m >= 10; m -= 10) MsgKillMsg(area, m);
    MsgUnlock(area);
    MsgCloseArea(area);
    return b;
  }();
  const std::string work = base + "-work", copy = base + "-copy";
  auto copyFiles = [&](const std::string& to) {
    for (const char* ext : {".sqd", ".sqi"})
      std::filesystem::copy_file(base + ext, to + ext, std::filesystem::copy_options::overwrite_existing);
  };
  double ours = 0;
  long n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    copyFiles(work);
    state.ResumeTiming();
    auto t = Clock::now();
    benchmark::DoNotOptimize(MsgPackArea(work.c_str()));
    ours += Since(t);
    ++n;
  }
  double raw = Best([&] {
    auto t = Clock::now();
    copyFiles(copy);
    return Since(t);
  });
  state.counters["x_copy"] = (ours / n) / raw;
  state.counters["copy_ms"] = raw * 1000;
}
BENCHMARK(BM_Pack100k)->Unit(benchmark::kMillisecond);

}  // namespace
