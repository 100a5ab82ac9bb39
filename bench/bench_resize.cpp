// One resize of the reader, headless: a 64,000-byte message shown, the
// terminal alternating between 80x25 and 132x40, each resize formatting the
// message anew at the new width and painting header, body and status line.
// Reported per resize (the goal is at most 5 ms) and as a ratio to a raw
// baseline measured in the same run: copying the text, cutting it into
// lines at the same width with one pass and writing a screenful of cells.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "startup/startup.h"
#include "message/message.h"
#include "model/model.h"
#include "msgapi/msgapi.h"
#include "platform/platform.h"
#include "support/headless.h"
#include "reader/reader.h"
#include "scratch_dir.h"
#include "screen/screen.h"

namespace {

constexpr int kResizes = 200;
constexpr size_t kBodyBytes = 63990;

std::string Body() {
  std::string body;
  int word = 0;
  while (body.size() < kBodyBytes - 40) {
    // Paragraphs that wrap, quotes and short lines with hard ends.
    if (word % 97 == 96) body += "\r XY> a quoted line of the earlier message\r";
    ++word;
    body += "word" + std::to_string(word) + (word % 13 ? " " : "\r");
  }
  return body;
}

bool MakeBase(const std::string& path) {
  MINF minf;
  MsgOpenApi(&minf);
  MSGA* area = MsgOpenArea(path.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
  if (!area) return false;
  std::string body = Body();
  std::string ctrl = "\x01MSGID: 2:250/1 12345678\x01PID: Bench 1.0";
  XMSG x;
  strcpy(x.from, "Writer");
  strcpy(x.to, "All");
  strcpy(x.subj, "A long one");
  MSGH* msg = MsgOpenMsg(area, MOPEN_CREATE, 0);
  if (!msg) return false;
  int rc = MsgWriteMsg(msg, 0, &x, body.data(), (dword)body.size() + 1, (dword)body.size() + 1,
                       (dword)ctrl.size(), ctrl.data());
  MsgCloseMsg(msg);
  return rc == 0 && MsgCloseArea(area) == 0;
}

// The raw work of one layout: the text copied and cut at WIDTH in one pass,
// then a screenful of cells written.
double BaselineSeconds(const std::string& text, int width, int rows) {
  std::vector<char> copy(text.size() + 1);
  std::vector<Cell> cells((size_t)rows * width);
  auto start = std::chrono::steady_clock::now();
  memcpy(copy.data(), text.c_str(), text.size() + 1);
  std::vector<const char*> lines;
  int column = 0;
  char* lastBlank = nullptr;
  lines.push_back(copy.data());
  for (char* p = copy.data(); *p; ++p) {
    if (*p == ' ') lastBlank = p;
    if (*p == '\r' || ++column > width) {
      char* cut = *p == '\r' || !lastBlank ? p : lastBlank;
      *cut = '\0';
      lines.push_back(cut + 1);
      column = (int)(p - cut);
      lastBlank = nullptr;
    }
  }
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < width; ++c) cells[(size_t)r * width + c].ch = (uint8_t)lines[(size_t)r % lines.size()][0];
  benchmark::DoNotOptimize(cells.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ReaderResize(benchmark::State& state) {
  std::string path = BenchScratchDir("resize") + "/long";
  if (!MakeBase(path)) {
    state.SkipWithError("cannot write the base");
    return;
  }
  TermOpenHeadless(25, 80);
  StartUpSettings() = Settings{};
  Area area;
  area.path = path;
  area.description = "Benchmark";
  area.baseType = MSGTYPE_SQUISH;
  MSGA* handle = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  MessagePtr message = handle ? LoadMessageForReading(1, handle, &area) : nullptr;
  if (!message) {
    state.SkipWithError("cannot load the message");
    return;
  }
  std::string text = message->bodySource ? message->bodySource : "";

  double resizeSeconds = 0, baselineSeconds = 0;
  long resizes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int k = 0; k < kResizes; ++k) HeadlessPushResize(k % 2 ? 25 : 40, k % 2 ? 80 : 132);
    HeadlessPushKey(K_ESC);
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ShowMessage(DispatcherRunState(), message.get(), &area, handle, false));
    resizeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    for (int k = 0; k < kResizes; ++k)
      baselineSeconds += BaselineSeconds(text, k % 2 ? 80 : 132, k % 2 ? 25 : 40);
    resizes += kResizes;
    state.ResumeTiming();
  }
  state.counters["ms_per_resize"] = resizeSeconds / (double)resizes * 1e3;
  state.counters["baseline_ms"] = baselineSeconds / (double)resizes * 1e3;
  state.counters["ratio_to_raw"] = baselineSeconds > 0 ? resizeSeconds / baselineSeconds : 0;
  state.counters["body_bytes"] = (double)text.size();
  state.SetItemsProcessed(resizes);
  MsgCloseArea(handle);
}

BENCHMARK(BM_ReaderResize)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
