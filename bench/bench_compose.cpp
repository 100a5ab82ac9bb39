// Writing messages: quoting an original into the exchange file text, reading
// an edited exchange file back into a body, and the way from the editor's
// exit to the reader showing the stored message on a 100,000-message Squish
// area. Each is reported with a ratio to a raw baseline measured in the same
// run (the same bytes copied line by line), and quoting and reading back at
// two sizes, so that a cost that grows faster than the text shows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "startup/startup.h"
#include "compose/compose.h"
#include "message/message.h"
#include "msgapi/msgapi.h"
#include "model/model.h"
#include "platform/platform.h"
#include "support/headless.h"
#include "reader/reader.h"
#include "scratch_dir.h"
#include "screen/screen.h"
#include "store/store.h"

namespace {

// Paragraphs of long lines, short lines and quotes, as mail has them.
std::string MailText(size_t bytes, char lineEnd) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i) {
    if (i % 5 == 4) {
      text += "XY> a line quoted from an earlier message, number " + std::to_string(i);
    } else if (i % 5 == 3) {
      text += "A short line.";
    } else {
      for (int w = 0; w < 14; ++w) text += "words" + std::to_string(w) + " ";
    }
    text += lineEnd;
  }
  text.resize(bytes);
  return text;
}

// The baseline: the same bytes split at their line ends and copied with a
// prefix, which is the least any quoting or reading back must do.
double BaselineSeconds(const std::string& text, char lineEnd) {
  auto start = std::chrono::steady_clock::now();
  std::string out;
  out.reserve(text.size() * 2);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(lineEnd, pos);
    if (end == std::string::npos) end = text.size();
    out += "AB> ";
    out.append(text, pos, end - pos);
    out += '\n';
    pos = end + 1;
  }
  benchmark::DoNotOptimize(out.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Report(benchmark::State& state, double seconds, double baseline, long runs) {
  state.counters["us_per_run"] = seconds / (double)runs * 1e6;
  state.counters["baseline_us"] = baseline / (double)runs * 1e6;
  state.counters["ratio_to_raw"] = baseline > 0 ? seconds / baseline : 0;
}

void BM_QuoteText(benchmark::State& state) {
  TermOpenHeadless(25, 80);
  StartUpSettings() = Settings{};
  std::string body = MailText((size_t)state.range(0), '\r');
  MessageText message;
  strcpy(message.header.from, "Anne Bee");
  std::string buffer = body;
  message.lines = FormatLines(buffer.data(), 80).release();
  Area area;
  AreaTexts.repHello = "Hello %ffrom!";
  AreaTexts.signoff = "Bye";
  AreaTexts.origin = "Bench";
  double seconds = 0, baseline = 0;
  long runs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::string text = QuoteText(DispatcherRunState(), &message, &area, nullptr, MODE_REPLY);
    benchmark::DoNotOptimize(text.data());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    baseline += BaselineSeconds(body, '\r');
    ++runs;
  }
  Report(state, seconds, baseline, runs);
  state.SetBytesProcessed((int64_t)runs * state.range(0));
}

void BM_ReadBack(benchmark::State& state) {
  TermOpenHeadless(25, 80);
  std::string text = MailText((size_t)state.range(0), '\n');
  double seconds = 0, baseline = 0;
  long runs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::string body = ReadBackText(text, 80);
    FinishBody(body, false, "");
    benchmark::DoNotOptimize(body.data());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    baseline += BaselineSeconds(text, '\n');
    ++runs;
  }
  Report(state, seconds, baseline, runs);
  state.SetBytesProcessed((int64_t)runs * state.range(0));
}

bool MakeBase(const std::string& path, int messages) {
  if (std::filesystem::exists(path + ".sqd")) return true;
  MSGA* area = MsgOpenArea(path.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
  if (!area || MsgLock(area) != 0) return false;
  std::string body = MailText(2000, '\r') + "\r--- Bench\r * Origin: Bench (2:250/1)\r";
  std::string ctrl = "\x01MSGID: 2:250/1 12345678";
  for (int n = 1; n <= messages; ++n) {
    XMSG x;
    snprintf(x.from, sizeof x.from, "Writer %d", n % 97);
    strcpy(x.to, "All");
    snprintf(x.subj, sizeof x.subj, "Subject %d", n);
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

// From the editor's exit (the exchange file read) to the reader showing the
// new message: read back, control information, the write under the lock,
// the counts, loading and painting the new message.
void BM_EditorExitToShown(benchmark::State& state) {
  const int messages = (int)state.range(0);
  MINF minf;
  minf.def_zone = 2;
  MsgOpenApi(&minf);
  std::string path = BenchScratchDir("compose") + "/area" + std::to_string(messages);
  if (!MakeBase(path, messages)) {
    state.SkipWithError("cannot write the base");
    return;
  }
  TermOpenHeadless(25, 80);
  StartUpSettings() = Settings{};
  StartUpSettings().akas[0] = NETADDR{2, 250, 100, 0};
  Area area;
  area.path = path;
  area.description = "Benchmark";
  area.baseType = MSGTYPE_SQUISH;
  MSGA* handle = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  std::string edited = "Hello,\n\n" + MailText(3000, '\n') + "\n\nBye\n\n--- " KELPO_PROGRAM "\n * Origin: Bench (2:250/100)\n";
  std::string exchange = LocalToTerminal(edited);
  XMSG header;
  strcpy(header.from, "Kelp Sysop");
  strcpy(header.to, "All");
  strcpy(header.subj, "Benchmark");
  header.attr = MSGLOCAL;
  double seconds = 0, baseline = 0;
  long runs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int lost = 0;
    std::string body = ReadBackText(TerminalToLocal(exchange, &lost), 80);
    FinishBody(body, true, OriginText(0).c_str());
    std::string control = BuildControlInfo(nullptr, &header, false);
    XMSG x = header;
    bool ok;
    {
      AreaLock lock(handle, ScreenLockWait());
      ok = lock.Held();
      MSGH* msg = ok ? MsgOpenMsg(handle, MOPEN_CREATE, 0) : nullptr;
      if (msg) {
        dword length = (dword)body.size() + 1;
        MsgWriteMsg(msg, 0, &x, body.c_str(), length, length, (dword)control.size() + 1, control.c_str());
        MsgCloseMsg(msg);
      }
    }
    RefreshAreaCounts(&area, handle);
    MessagePtr shown = LoadMessageForReading(handle->high_msg, handle, &area);
    if (!ok || !shown) {
      state.SkipWithError("cannot store or load");
      break;
    }
    PaintHeader(shown.get(), false, false);
    PaintStatusLine(shown.get(), &area, handle);
    int row = 5;
    for (Line* l = shown->lines; l && row < 24; l = l->next) PrintLine(row++, 0, 7, l->text);
    TermPresent();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    baseline += BaselineSeconds(edited, '\n');
    ++runs;
  }
  MsgCloseArea(handle);
  Report(state, seconds, baseline, runs);
  state.counters["ms_exit_to_shown"] = runs ? seconds / (double)runs * 1e3 : 0;
}

BENCHMARK(BM_QuoteText)->Arg(16000)->Arg(64000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadBack)->Arg(256 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorExitToShown)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
