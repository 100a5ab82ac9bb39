// The area scans and the area list, headless, each reported as a ratio to a
// raw baseline measured in the same run:
//  - Alt-S over 2,000 Squish areas holding 1,000,000 messages, against
//    opening and reading the same .sqi and .sql files raw;
//  - start-up over 20,000 Squish areas, against the same raw reads;
//  - the resident memory 2,000 listed Squish areas add ("x_index": to the
//    size of their index data);
//  - Alt-S over 2,000 *.MSG areas, against listing the same directories and
//    reading their lastread files raw;
//  - one cursor key in the area list with 20 and with 20,000 areas: the cost
//    of a key must not grow with the number of areas.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "startup/startup.h"
#include "areas/areas.h"
#include "msgapi/msgapi.h"
#include "mail_text.h"
#include "scratch_dir.h"
#include "platform/platform.h"
#include "support/headless.h"
#include "screen/screen.h"
#include "model/model.h"

namespace {

// Dividing the two totals gives 500 index records for each Squish area, so both counts must be
// changed together to keep the area size.
constexpr int kAreas = 2000;
constexpr int kSquishMessages = 1000000;
// Also the modulus for the lastread number. MsgAreas stores that number in one byte followed by a
// zero byte, so this can't go above 256 without changing the encoding.
constexpr int kMsgPerArea = 10;

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

const std::string& BenchDir() {
  return BenchScratchDir("areas");
}

// Each Area is allocated separately, so its address stays put when the vector grows and the raw
// next and prev links remain valid. The links die with the list. first() needs at least one area.
struct AreaList {
  std::vector<std::unique_ptr<Area>> owned;
  Area* first() const { return owned.front().get(); }
  void Add(const std::string& path, word type, int i) {
    auto a = std::make_unique<Area>();
    a->path = path;
    a->baseType = type;
    a->tag = "TAG" + std::to_string(i);
    a->description = "Benchmark area " + std::to_string(i);
    // The new area is linked before it is pushed, while owned.back() is still its predecessor. The
    // first area has none and skips this.
    if (!owned.empty()) {
      owned.back()->next = a.get();
      a->prev = owned.back().get();
    }
    owned.push_back(std::move(a));
  }
};

void PutLe32(std::string& out, uint32_t v) {
  // Low byte first whatever the host order: 556 (0x22C) becomes 2C 02 00 00.
  for (int i = 0; i < 4; ++i) out.push_back((char)(v >> (8 * i)));
}

bool WriteAll(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // because buffered bytes may fail to reach the disk only then.
  return fclose(f) == 0 && ok;
}

// The scan reads only the index and the lastread file, so those are written
// directly: `perArea` rising ids per area, a lastread id somewhere inside.
AreaList MakeSquishAreas(const std::string& dir, int areas, int perArea) {
  AreaList list;
  std::filesystem::create_directories(dir);
  for (int i = 0; i < areas; ++i) {
    std::string base = dir + "/a" + std::to_string(i);
    std::string index;
    for (int n = 1; n <= perArea; ++n) {
      PutLe32(index, 256 + 300 * n);
      PutLe32(index, (uint32_t)n * 2);
      PutLe32(index, (uint32_t)(n * 2654435761u) & 0x7FFFFFFF);
    }
    std::string lastread;
    PutLe32(lastread, (uint32_t)(i % perArea) * 2);
    if (!WriteAll(base + ".sqi", index) || !WriteAll(base + ".sql", lastread)) abort();
    list.Add(base, MSGTYPE_SQUISH, i);
  }
  return list;
}

AreaList& SquishAreas() {
  static AreaList list = MakeSquishAreas(BenchDir() + "/squish", kAreas, kSquishMessages / kAreas);
  return list;
}

// Start-up: 20,000 areas of 50 messages each.
AreaList& ManySquishAreas() {
  static AreaList list = MakeSquishAreas(BenchDir() + "/many", 20000, 50);
  return list;
}

// Real *.MSG areas written through our library.
AreaList& MsgAreas() {
  static AreaList list;
  if (!list.owned.empty()) return list;
  MINF minf;
  MsgOpenApi(&minf);
  std::string dir = BenchDir() + "/msg";
  std::filesystem::create_directories(dir);
  std::string body = "A short message body.\rSecond line.\r";
  for (int i = 0; i < kAreas; ++i) {
    std::string path = dir + "/a" + std::to_string(i);
    MSGA* area = MsgOpenArea(path.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SDM);
    if (!area) abort();
    for (int n = 0; n < kMsgPerArea; ++n) {
      XMSG x;
      snprintf(x.from, sizeof x.from, "Writer %d", n);
      snprintf(x.to, sizeof x.to, "All");
      snprintf(x.subj, sizeof x.subj, "Message %d", n);
      MSGH* msg = MsgOpenMsg(area, MOPEN_CREATE, 0);
      if (!msg) abort();
      // The extra byte in both lengths is the terminating zero that std::string keeps after its
      // text.
      MsgWriteMsg(msg, 0, &x, body.data(), (dword)body.size() + 1, (dword)body.size() + 1, 0,
                  nullptr);
      MsgCloseMsg(msg);
    }
    MsgCloseArea(area);
    // The braces build a string of exactly two bytes, zero included: area 13 gives 03 00, the low
    // byte first. RawMsgSeconds reads the same two bytes back.
    std::string lastread = {(char)(i % kMsgPerArea), 0};
    if (!WriteAll(path + "/lastread", lastread)) abort();
    list.Add(path, MSGTYPE_SDM, i);
  }
  return list;
}

double RawSquishSeconds(const AreaList& list) {
  // One read of up to 64 KB takes in a whole 6,000-byte index. Beyond 5,461 records per area the
  // baseline would read only part of the file and the ratio would no longer compare equal work.
  std::vector<char> buf(1 << 16);
  auto start = Clock::now();
  for (const auto& a : list.owned) {
    int fd = open((a->path + ".sqi").c_str(), O_RDONLY);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0) {
      ssize_t got = read(fd, buf.data(), (size_t)st.st_size < buf.size() ? st.st_size : buf.size());
      // The results are handed to DoNotOptimize so that the compiler can't treat the work on them
      // as dead and drop it.
      benchmark::DoNotOptimize(got);
    }
    if (fd >= 0) close(fd);
    fd = open((a->path + ".sql").c_str(), O_RDONLY);
    uint32_t id = 0;
    if (fd >= 0) {
      benchmark::DoNotOptimize(pread(fd, &id, 4, 0));
      close(fd);
    }
    benchmark::DoNotOptimize(id);
  }
  return Since(start);
}

double RawMsgSeconds(const AreaList& list) {
  auto start = Clock::now();
  for (const auto& a : list.owned) {
    DIR* d = opendir(a->path.c_str());
    // Names starting with a dot are left out, which covers the directory's own two entries;
    // lastread is counted along with the messages.
    long count = 0;
    if (d) {
      while (dirent* e = readdir(d)) count += e->d_name[0] != '.';
      closedir(d);
    }
    int fd = open((a->path + "/lastread").c_str(), O_RDONLY);
    uint16_t id = 0;
    if (fd >= 0) {
      benchmark::DoNotOptimize(read(fd, &id, 2));
      close(fd);
    }
    benchmark::DoNotOptimize(count);
    benchmark::DoNotOptimize(id);
  }
  return Since(start);
}

void ScanBench(benchmark::State& state, AreaList& list, double (*raw)(const AreaList&)) {
  TermOpenHeadless(25, 80);
  StartUpSettings() = Settings{};
  double scan = 0, base = 0;
  long rounds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    ScanAllAreas(list.first(), false);
    scan += Since(start);
    base += raw(list);
    ++rounds;
  }
  if (!list.owned.back()->scanned) state.SkipWithError("last area not scanned");
  state.counters["scan_ms"] = scan / (double)rounds * 1e3;
  state.counters["raw_ms"] = base / (double)rounds * 1e3;
  state.counters["ratio_to_raw"] = scan / base;
}

void BM_ScanSquishAreas(benchmark::State& state) {
  ScanBench(state, SquishAreas(), RawSquishSeconds);
}
BENCHMARK(BM_ScanSquishAreas)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_StartupSquish20000(benchmark::State& state) {
  ScanBench(state, ManySquishAreas(), RawSquishSeconds);
}
BENCHMARK(BM_StartupSquish20000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Resident memory that 2,000 scanned Squish areas in the area list add,
// against the index data of those areas.
void BM_ListMemory2000(benchmark::State& state) {
  TermOpenHeadless(25, 80);
  StartUpSettings() = Settings{};
  std::string dir = BenchDir() + "/memory";
  AreaList made = MakeSquishAreas(dir, kAreas, kSquishMessages / kAreas);
  made.owned.clear();
  long before = ResidentBytes(), grown = 0;
  for (auto _ : state) {
    AreaList list;
    for (int i = 0; i < kAreas; ++i) list.Add(dir + "/a" + std::to_string(i), MSGTYPE_SQUISH, i);
    ScanAllAreas(list.first(), false);
    HeadlessPushKey(K_ENTER);
    benchmark::DoNotOptimize(AreaListScreen(DispatcherRunState(), list.first(), false, list.first()));
    grown = std::max(grown, ResidentBytes() - before);
  }
  double index = (double)kSquishMessages * 12;
  state.counters["rss_kb"] = (double)grown / 1024;
  state.counters["index_kb"] = index / 1024;
  state.counters["x_index"] = (double)grown / index;
}
BENCHMARK(BM_ListMemory2000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ScanMsgAreas(benchmark::State& state) { ScanBench(state, MsgAreas(), RawMsgSeconds); }
BENCHMARK(BM_ScanMsgAreas)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Seconds per key over a call of the list with `keys` cursor keys.
double ListSecondsPerKey(int areaCount, int keys) {
  AreaList list;
  for (int i = 0; i < areaCount; ++i) list.Add("/nonexistent", MSGTYPE_SQUISH, i);
  for (int i = 0; i < areaCount; i += 3) {
    list.owned[i]->scanned = 1;
    list.owned[i]->highMsg = i;
    list.owned[i]->lastRead = i / 2;
  }
  for (int k = 0; k < keys; ++k) HeadlessPushKey(k % 50 == 49 ? K_PGDN : K_DOWN);
  HeadlessPushKey(K_ENTER);
  auto start = Clock::now();
  Area* chosen = AreaListScreen(DispatcherRunState(), list.first(), false, list.first());
  benchmark::DoNotOptimize(chosen);
  return Since(start) / keys;
}

void BM_AreaListKey(benchmark::State& state) {
  TermOpenHeadless(25, 80);
  StartUpSettings() = Settings{};
  constexpr int kKeys = 2000;
  double small = 0, large = 0;
  long rounds = 0;
  for (auto _ : state) {
    small += ListSecondsPerKey(20, kKeys);
    large += ListSecondsPerKey(20000, kKeys);
    ++rounds;
  }
  state.counters["us_per_key_20"] = small / (double)rounds * 1e6;
  state.counters["us_per_key_20000"] = large / (double)rounds * 1e6;
  state.counters["ratio_20000_to_20"] = large / small;
}
BENCHMARK(BM_AreaListKey)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
