// Nodelist lookups in a generated list of 40,000 nodes, compiled to Version 7,
// FD and a user list. Each lookup is reported in microseconds and as a ratio
// ("x_scan") of a linear scan of the raw nodelist text for the same address
// or name, measured in the same run: the file read and its lines walked
// until the address is found (every line for a name), as a reader without
// an index would. "scan_mem_us" is the walk alone, over the text in memory.
// "blocks_max" is the most index blocks one lookup used, beside the tree's
// depth.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <string>
#include <vector>

#include "startup/startup.h"
#include "model/model.h"
#include "nodelist/nodelist.h"
#include "nodelist_gen.h"
#include "platform/platform.h"
#include "support/headless.h"
#include "scratch_dir.h"

namespace {

constexpr int kNodes = 40000;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Fixture {
  std::string dir;
  GenList list;
  GenDepths depth;
  std::vector<NETADDR> addresses;
  std::vector<std::string> names;      // "First Last" as typed
  std::vector<std::string> rawNames;   // the sysop field as in the list
};

const Fixture& Lists() {
  static Fixture f = [] {
    Fixture x;
    x.dir = BenchScratchDir("nodelist");
    x.list.extension = "001";
    AddNodelistText(&x.list, MakeNodelistText(kNodes, 11), 0);
    WriteVersion7(x.list, x.dir);
    WriteFd(x.list, x.dir);
    x.depth = LastDepths();
    WriteUserList(x.list, x.dir + "/fidouser.lst");
    for (size_t i = 0; i < x.list.entries.size(); i += 37) {
      const GenEntry& e = x.list.entries[i];
      if (e.keyword == "Down") continue;
      x.addresses.push_back(e.address);
      std::string typed = e.sysop;
      for (char& c : typed)
        if (c == '_') c = ' ';
      x.names.push_back(typed);
      x.rawNames.push_back(e.sysop);
    }
    StartUpSettings().nodelistDir = StartUpSettings().fdNodelistDir = x.dir;
    StartUpSettings().fidoUserFile = x.dir + "/fidouser.lst";
    StartUpSettings().akas[0] = NETADDR{2, 280, 999, 0};
    TermOpenHeadless(25, 80);
    return x;
  }();
  return f;
}

// The scan a reader without an index would do: every line, keyword and
// number tracked for the address, the sysop field compared for the name.
bool ScanForAddress(const std::string& text, const NETADDR& want) {
  NETADDR cur;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const char* line = text.data() + pos;
    pos = end + 1;
    if (*line == ';') continue;
    const char* comma = (const char*)memchr(line, ',', (size_t)(text.data() + end - line));
    if (!comma) continue;
    unsigned n = (unsigned)atoi(comma + 1);
    size_t kw = (size_t)(comma - line);
    if (kw == 4 && !memcmp(line, "Zone", 4)) {
      cur.zone = cur.net = (word)n;
      cur.node = 0;
    } else if ((kw == 4 && !memcmp(line, "Host", 4)) || (kw == 6 && !memcmp(line, "Region", 6))) {
      cur.net = (word)n;
      cur.node = 0;
    } else {
      cur.node = (word)n;
    }
    if (cur == want) return true;
  }
  return false;
}

int ScanForName(const std::string& text, const std::string& rawName) {
  int found = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    size_t field = pos;
    for (int k = 0; k < 4 && field < end; k++) field = text.find(',', field) + 1;
    if (field > pos && field + rawName.size() < end && strncasecmp(&text[field], rawName.c_str(), rawName.size()) == 0 &&
        text[field + rawName.size()] == ',')
      found++;
    pos = end + 1;
  }
  return found;
}

std::string ReadRaw() {
  std::string text;
  int fd = open((Lists().dir + "/nodelist." + Lists().list.extension).c_str(), O_RDONLY);
  char buf[1 << 16];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, (size_t)n);
  close(fd);
  return text;
}

// Best of three rounds of 20 queries spread over the list, per query.
template <typename F>
double ScanSeconds(F scan, bool fromFile) {
  double best = 1e9;
  const std::string& inMemory = Lists().list.texts[0];
  for (int run = 0; run < 3; run++) {
    auto t = Clock::now();
    int hits = 0;
    for (size_t i = 0; i < 20; i++) {
      std::string text = fromFile ? ReadRaw() : std::string();
      hits += scan(fromFile ? text : inMemory, i);
    }
    benchmark::DoNotOptimize(hits);
    best = std::min(best, Since(t) / 20);
  }
  return best;
}

double ScanAddressSeconds(bool fromFile) {
  const Fixture& f = Lists();
  return ScanSeconds(
      [&](const std::string& text, size_t i) {
        return (int)ScanForAddress(text, f.addresses[i * f.addresses.size() / 20]);
      },
      fromFile);
}

double ScanNameSeconds(bool fromFile) {
  const Fixture& f = Lists();
  return ScanSeconds(
      [&](const std::string& text, size_t i) { return ScanForName(text, f.rawNames[i * f.rawNames.size() / 20]); },
      fromFile);
}

template <typename F>
void Run(benchmark::State& state, F lookup, size_t count, bool byName, int depth) {
  double scan = byName ? ScanNameSeconds(true) : ScanAddressSeconds(true);
  double scanMem = byName ? ScanNameSeconds(false) : ScanAddressSeconds(false);
  double ours = 0;
  long n = 0, maxBlocks = 0, found = 0;
  for (auto _ : state) {
    size_t i = (size_t)n % count;
    long before = NodelistBlocksRead();
    auto t = Clock::now();
    NodeEntry* chain = lookup(i);
    ours += Since(t);
    maxBlocks = std::max(maxBlocks, NodelistBlocksRead() - before);
    found += chain != nullptr;
    FreeNodeEntries(chain);
    ++n;
  }
  double mean = ours / (double)n;
  state.counters["us_lookup"] = mean * 1e6;
  state.counters["x_scan"] = scan / mean;
  state.counters["scan_us"] = scan * 1e6;
  state.counters["scan_mem_us"] = scanMem * 1e6;
  state.counters["blocks_max"] = (double)maxBlocks;
  state.counters["depth"] = depth;
  state.counters["found"] = (double)found / (double)n;
}

void BM_FindNodeV7(benchmark::State& state) {
  const Fixture& f = Lists();
  FreeNodeEntries(FindNodeV7(f.addresses[0]));  // the root's number, read once
  Run(state, [&](size_t i) { return FindNodeV7(f.addresses[i]); }, f.addresses.size(), false,
      f.depth.v7Node);
}
BENCHMARK(BM_FindNodeV7);

void BM_FindNodeFd(benchmark::State& state) {
  const Fixture& f = Lists();
  FreeNodeEntries(FindNodeFd(f.addresses[0]));
  Run(state, [&](size_t i) { return FindNodeFd(f.addresses[i]); }, f.addresses.size(), false,
      f.depth.fdNode);
}
BENCHMARK(BM_FindNodeFd);

void BM_FindSysopV7(benchmark::State& state) {
  const Fixture& f = Lists();
  FreeNodeEntries(FindSysopV7(f.names[0].c_str()));
  Run(state, [&](size_t i) { return FindSysopV7(f.names[i].c_str()); }, f.names.size(), true,
      f.depth.v7Sysop);
}
BENCHMARK(BM_FindSysopV7);

void BM_FindNameFd(benchmark::State& state) {
  const Fixture& f = Lists();
  FreeNodeEntries(FindNameFd(f.names[0].c_str()));
  Run(state, [&](size_t i) { return FindNameFd(f.names[i].c_str()); }, f.names.size(), true,
      f.depth.fdName);
}
BENCHMARK(BM_FindNameFd);

void BM_FindUserList(benchmark::State& state) {
  const Fixture& f = Lists();
  Run(state, [&](size_t i) { return FindUserList(f.names[i].c_str()); }, f.names.size(), true, 0);
}
BENCHMARK(BM_FindUserList);

}  // namespace
