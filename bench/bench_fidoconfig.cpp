// Reading a husky fidoconfig of 10,000 and 20,000 areas spread over ten
// include files (variables, a defaults line, a conditional and links on the
// lines, as real files have them), headless, through ReadConfig:
//  - as a ratio to reading and splitting the same files into lines raw in
//    the same run;
//  - the ratio of the 20,000 read to the 10,000 one: linear means about 2.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/headless.h"
#include "scratch_dir.h"
#include "screen/screen.h"
#include "startup/config_shared.h"
#include "startup/startup.h"

namespace {

using Clock = std::chrono::steady_clock;
// MakeNode divides the area count by this without keeping a remainder, so a benchmark size must be
// a multiple of 10, or ReadOnce finds too few areas and aborts.
constexpr int kIncludes = 10;

void WriteText(const std::string& path, const std::string& text) {
  FILE* out = fopen(path.c_str(), "wb");
  // fclose writes out what is still buffered, so its result counts as much as that of fwrite.
  if (!out || fwrite(text.data(), 1, text.size(), out) != text.size() || fclose(out) != 0) abort();
}

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

const std::string& BenchDir() { return BenchScratchDir("fidoconfig"); }

struct Node {
  std::string home;  // kelpo.cfg
  // The main config and its includes, which RawOnce reads; kelpo.cfg, a single line pointing at
  // the main config, is left out.
  std::vector<std::string> files;
};

Node MakeNode(int areas) {
  Node node;
  node.home = BenchDir() + "/n" + std::to_string(areas);
  std::filesystem::create_directories(node.home);
  std::string main =
      "# benchmark node\nSysop Bench Sysop\nAddress 2:5020/1\nAddress 2:5020/2\n"
      "set MSGBASE=/var/spool/fido/msgbase\nset UPLINK=2:5020/100\n"
      "NetmailArea NetMail [MSGBASE]/netmail -b Squish\n"
      "EchoAreaDefaults -b Squish -dupeCheck move -p 60 [UPLINK]\n";
  // With 20,000 areas each include holds 2,000, so file 3 gets areas 6000 to 7999.
  int per = areas / kIncludes;
  for (int f = 0; f < kIncludes; f++) {
    std::string name = node.home + "/echo" + std::to_string(f) + ".cfg";
    std::string text = "# part " + std::to_string(f) + "\n";
    for (int i = f * per; i < (f + 1) * per; i++) {
      std::string n = std::to_string(i);
      // Every hundredth area sits in its own conditional. The main config sets MSGBASE ahead of
      // its include lines, so the condition holds and these areas count towards the total ReadOnce
      // expects.
      if (i % 100 == 0) text += "ifdef MSGBASE\n";
      text += "EchoArea FIDO.ECHO." + n + " [MSGBASE]/echo" + n + " -d \"Echo area number " + n +
              "\" -a 2:5020/2 -$m 500 [UPLINK] 2:5020/200 -def\n";
      if (i % 100 == 0) text += "endif\n";
    }
    WriteText(name, text);
    node.files.push_back(name);
    main += "include [configdir]echo" + std::to_string(f) + ".cfg\n";
  }
  WriteText(node.home + "/config", main);
  node.files.push_back(node.home + "/config");
  WriteText(node.home + "/kelpo.cfg", "FIDOCONFIG " + node.home + "/config\n");
  return node;
}

double ReadOnce(const Node& node, int areas) {
  TermOpenHeadless(25, 80);
  // Starting from fresh settings keeps the areas of an earlier round out of the count. It has to
  // come before homeDir is set, which it would otherwise wipe, and before the clock starts.
  StartUpSettings() = Settings{};
  ResetStuffedKeys();
  StartUpSettings().homeDir = node.home;
  auto start = Clock::now();
  ReadConfig();
  double seconds = Since(start);
  int count = (int)settings.areas.all.size();
  // The netmail area comes on top of the echo areas, so 10,000 become 10,001. It is first in the
  // list, which makes entry 1 the first echo area; its "-a 2:5020/2" names the second Address
  // line, index 1 counted from zero.
  if (count != areas + 1 || settings.areas.all[1]->akaIndex != 1) {
    fprintf(stderr, "read %d areas, expected %d\n", count, areas + 1);
    abort();
  }
  return seconds;
}

double RawOnce(const Node& node) {
  auto start = Clock::now();
  size_t lines = 0;
  for (const std::string& name : node.files) {
    FILE* in = fopen(name.c_str(), "rb");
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

void BM_FidoConfig(benchmark::State& state) {
  int areas = (int)state.range(0);
  Node node = MakeNode(areas);
  double read = 0, raw = 0;
  for (auto _ : state) {
    double s = ReadOnce(node, areas);
    // Only the time inside ReadConfig is reported; the reset, the check and the raw read stay out
    // of it.
    state.SetIterationTime(s);
    read += s;
    raw += RawOnce(node);
  }
  state.counters["ratio_to_raw"] = read / raw;
}
BENCHMARK(BM_FidoConfig)->Arg(10000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FidoConfigScaling(benchmark::State& state) {
  Node small = MakeNode(10000), large = MakeNode(20000);
  double smallSeconds = 0, largeSeconds = 0;
  for (auto _ : state) {
    smallSeconds += ReadOnce(small, 10000);
    largeSeconds += ReadOnce(large, 20000);
  }
  // Both sums cover the same number of rounds, so they divide directly, while the milliseconds
  // below need the iteration count.
  state.counters["ratio_20000_to_10000"] = largeSeconds / smallSeconds;
  state.counters["ms_20000"] = 1000 * largeSeconds / (double)state.iterations();
}
BENCHMARK(BM_FidoConfigScaling)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
