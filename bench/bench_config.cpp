// Importing areas from squish.cfg and areas.bbs, headless:
//  - 10,000 and 20,000 areas (half from each file, plus a tenth more lines
//    whose tags repeat earlier ones and are dropped), as a ratio to reading
//    and splitting the same two files into lines raw in the same run;
//  - the ratio of the 20,000 import to the 10,000 one: the duplicate-tag
//    check must keep the import linear (about 2).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "support/headless.h"
#include "screen/screen.h"
#include "startup/config_shared.h"
#include "startup/startup.h"
#include "scratch_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

void WriteText(const std::string& path, const std::string& text) {
  FILE* out = fopen(path.c_str(), "wb");
  if (!out || fwrite(text.data(), 1, text.size(), out) != text.size() || fclose(out) != 0) abort();
}

void ResetHeadless() {
  TermOpenHeadless(25, 80);
  StartUpSettings() = Settings{};
  ResetStuffedKeys();
}

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

const std::string& BenchDir() {
  return BenchScratchDir("config");
}

struct Files {
  std::string squishCfg, areasBbs;
};

// `areas` distinct tags, half in each file, and areas/10 repeats.
Files MakeFiles(int areas) {
  Files f{BenchDir() + "/squish" + std::to_string(areas) + ".cfg",
          BenchDir() + "/areas" + std::to_string(areas) + ".bbs"};
  if (std::filesystem::exists(f.areasBbs)) return f;
  std::string cfg = "; benchmark\nAreasBBS " + f.areasBbs + "\n", bbs = "Benchmark node ! Sysop\n";
  int half = areas / 2;
  for (int i = 0; i < half; i++)
    cfg += "EchoArea FIDO.ECHO." + std::to_string(i) + " /var/spool/fido/echo" + std::to_string(i) +
           " -$ -p2:280/5 2:280/1 2:280/2\n";
  for (int i = half; i < areas; i++)
    bbs += "$/var/spool/fido/echo" + std::to_string(i) + " fido.echo." + std::to_string(i) + " 2:280/1 2:280/2\n";
  for (int i = 0; i < areas / 10; i++)
    bbs += "/var/spool/fido/dupe" + std::to_string(i) + " Fido.Echo." + std::to_string(i * 7 % areas) + "\n";
  WriteText(f.squishCfg, cfg);
  WriteText(f.areasBbs, bbs);
  return f;
}

void FreeAreas() { StartUpSettings().areas = AreaList{}; }

// Seconds for one import of the files; checks the area count.
double ImportOnce(const Files& f, int areas) {
  ResetHeadless();
  StartUpSettings().akas[0] = {2, 280, 5, 0};
  StartUpSettings().squishCfgPath = f.squishCfg;
  auto start = Clock::now();
  ReadSquishCfg();
  ReadAreasBbs();
  double seconds = Since(start);
  int count = 0;
  for (Area* a = FirstArea(settings.areas); a; a = a->next) count++;
  if (count != areas) {
    fprintf(stderr, "imported %d areas, expected %d\n", count, areas);
    abort();
  }
  FreeAreas();
  FreePassThruTags();
  return seconds;
}

// The raw baseline: the same bytes read and split at line feeds.
double RawOnce(const Files& f) {
  auto start = Clock::now();
  size_t lines = 0;
  for (const std::string* name : {&f.squishCfg, &f.areasBbs}) {
    FILE* in = fopen(name->c_str(), "rb");
    if (!in) abort();
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, in)) > 0)
      for (size_t i = 0; i < n; i++) lines += buf[i] == '\n';
    fclose(in);
  }
  benchmark::DoNotOptimize(lines);
  return Since(start);
}

void BM_ImportAreas(benchmark::State& state) {
  int areas = (int)state.range(0);
  Files f = MakeFiles(areas);
  double import = 0, raw = 0;
  for (auto _ : state) {
    double s = ImportOnce(f, areas);
    state.SetIterationTime(s);
    import += s;
    raw += RawOnce(f);
  }
  state.counters["ratio_to_raw"] = import / raw;
}
BENCHMARK(BM_ImportAreas)->Arg(10000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ImportScaling(benchmark::State& state) {
  Files small = MakeFiles(10000), large = MakeFiles(20000);
  double smallSeconds = 0, largeSeconds = 0;
  for (auto _ : state) {
    smallSeconds += ImportOnce(small, 10000);
    largeSeconds += ImportOnce(large, 20000);
  }
  state.counters["ratio_20000_to_10000"] = largeSeconds / smallSeconds;
  state.counters["ms_20000"] = 1000 * largeSeconds / (double)state.iterations();
}
BENCHMARK(BM_ImportScaling)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
