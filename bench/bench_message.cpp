// Loading and formatting message bodies of up to 64000 bytes, against a raw
// pass over the same bytes (copy the body, find every line end with memchr).
//
// Each benchmark reports bytes_per_second of body and "x_raw": its time per
// body divided by the raw pass's time per body, both measured in this run.
// The conversion benchmarks read Cyrillic mail labelled KOI8-R or UTF-8 into
// a CP866 node's code page before formatting it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "msgapi/msgapi.h"
#include "platform/platform.h"
#include "support/headless.h"
#include "reader/reader.h"
#include "scratch_dir.h"

namespace {

// Text as echomail carries it: lines of varying length, quotes, a tear and
// an origin line, CR line ends.
// With `paragraphs`, as some editors write it: a whole paragraph on one line
// that the formatter wraps at the width.
std::string MakeBody(size_t size, bool paragraphs = false) {
  static const char* const words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy",
                                      "dog", "FidoNet", "echomail", "points", "nodelist"};
  std::string body;
  unsigned seed = 7;
  while (body.size() + 80 < size) {
    if (seed % 5 == 0) body += " AB> ";
    size_t lineLength = paragraphs ? 400 + seed % 600 : 30 + seed % 45;
    size_t start = body.size();
    while (body.size() - start < lineLength) {
      seed = seed * 1103515245u + 12345u;
      body += words[(seed >> 16) % 12];
      body += ' ';
    }
    body += '\r';
  }
  body += "--- Bench\r * Origin: Benchmark node (2:5020/1)\r";
  body.resize(size - 1, ' ');
  body += '\0';
  return body;
}

struct Base {
  std::string dir;
  MSGA* handle = nullptr;
  std::string body;
};

Base& BaseFor(size_t size) {
  static std::vector<std::pair<size_t, Base*>> bases;
  for (auto& [s, b] : bases)
    if (s == size) return *b;
  if (bases.empty()) TermOpenHeadless(25, 80);
  Base* base = new Base;
  base->dir = BenchScratchDir("message") + "/" + std::to_string(size);
  std::filesystem::create_directories(base->dir);
  base->body = MakeBody(size);
  std::string path = base->dir + "/bench";
  MSGA* area = MsgOpenArea(path.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
  if (!area) std::abort();
  MSGH* msg = MsgOpenMsg(area, MOPEN_CREATE, 0);
  XMSG header;
  std::strcpy(header.to, "All");
  const char control[] = "\x01MSGID: 2:5020/1 12345678\x01PID: Bench";
  if (!msg || MsgWriteMsg(msg, 0, &header, base->body.data(), (dword)size, (dword)size,
                          sizeof control, control) != 0)
    std::abort();
  MsgCloseMsg(msg);
  base->handle = area;
  bases.emplace_back(size, base);
  return *base;
}

// The raw pass: what any reader must do at least.
size_t RawPass(const std::string& body, std::vector<char>& buffer) {
  std::memcpy(buffer.data(), body.data(), body.size());
  size_t lines = 0;
  const char* p = buffer.data();
  const char* end = p + body.size();
  while ((p = static_cast<const char*>(std::memchr(p, '\r', (size_t)(end - p)))) != nullptr) {
    ++lines;
    ++p;
  }
  return lines;
}

double RawSecondsPerBody(const std::string& body) {
  std::vector<char> buffer(body.size());
  const int rounds = 2000;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) benchmark::DoNotOptimize(RawPass(body, buffer));
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / rounds;
}

void Report(benchmark::State& state, double rawSeconds, double seconds, size_t size) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
  state.counters["x_raw"] = seconds / double(state.iterations()) / rawSeconds;
}

void BM_RawPass(benchmark::State& state) {
  Base& base = BaseFor((size_t)state.range(0));
  std::vector<char> buffer(base.body.size());
  for (auto _ : state) benchmark::DoNotOptimize(RawPass(base.body, buffer));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_FormatLines(benchmark::State& state) {
  Base& base = BaseFor((size_t)state.range(0));
  double raw = RawSecondsPerBody(base.body);
  std::vector<char> buffer(base.body.size());
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::memcpy(buffer.data(), base.body.data(), base.body.size());
    LineList lines = FormatLines(buffer.data(), 80);
    benchmark::DoNotOptimize(lines);
  }
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  Report(state, raw, elapsed.count(), base.body.size());
}

void BM_FormatParagraphs(benchmark::State& state) {
  std::string body = MakeBody((size_t)state.range(0), true);
  double raw = RawSecondsPerBody(body);
  std::vector<char> buffer(body.size());
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::memcpy(buffer.data(), body.data(), body.size());
    LineList lines = FormatLines(buffer.data(), 80);
    benchmark::DoNotOptimize(lines);
  }
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  Report(state, raw, elapsed.count(), body.size());
}

void BM_LoadMessage(benchmark::State& state) {
  Base& base = BaseFor((size_t)state.range(0));
  double raw = RawSecondsPerBody(base.body);
  Area area;
  area.kind = AREA_ECHOMAIL;
  area.baseType = MSGTYPE_SQUISH;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    MessagePtr message = LoadMessage(1, base.handle, true, &area, 80);
    if (!message) {
      state.SkipWithError("load failed");
      break;
    }
    benchmark::DoNotOptimize(message->lines);
  }
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  Report(state, raw, elapsed.count(), base.body.size());
}

// A 64000-byte body of Cyrillic mail in SOURCE converted into the local
// CP866 and formatted: what reading labelled mail adds to formatting.
std::string CyrillicBody(size_t size, const char* source) {
  std::string cp866 = MakeBody(size);
  for (char& c : cp866)
    if (c >= 'a' && c <= 'z') c = (char)(c <= 'p' ? 0xA0 + (c - 'a') : 0xE0 + (c - 'q'));  // а-п, р-щ
  if (!SetLocalCodepage("CP866")) std::abort();
  std::string out;
  if (!ConvertFromLocal(cp866, source, &out)) std::abort();
  return out;
}

void ConvertAndFormat(benchmark::State& state, const char* source) {
  std::string body = CyrillicBody((size_t)state.range(0), source);
  double raw = RawSecondsPerBody(body);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    int lost = 0;
    std::string local = ConvertToLocal(body, source, &lost);
    LineList lines = FormatLines(local.data(), 80);
    benchmark::DoNotOptimize(lines);
  }
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  Report(state, raw, elapsed.count(), body.size());
  ResetLocalCodepage();
}

void BM_ConvertKoi8rAndFormat(benchmark::State& state) { ConvertAndFormat(state, "KOI8-R"); }
void BM_ConvertUtf8AndFormat(benchmark::State& state) { ConvertAndFormat(state, "UTF-8"); }

}  // namespace

BENCHMARK(BM_ConvertKoi8rAndFormat)->Arg(64000);
BENCHMARK(BM_ConvertUtf8AndFormat)->Arg(64000);
BENCHMARK(BM_RawPass)->Arg(4000)->Arg(16000)->Arg(64000);
BENCHMARK(BM_FormatLines)->Arg(4000)->Arg(16000)->Arg(64000);
BENCHMARK(BM_FormatParagraphs)->Arg(64000);
BENCHMARK(BM_LoadMessage)->Arg(4000)->Arg(16000)->Arg(64000);
