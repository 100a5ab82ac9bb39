// The real terminal on a pseudo-terminal: full repaints, one-cell changes and
// the screen stack. Each benchmark reports the bytes it sent to the terminal
// per operation, and its time as a ratio to writing the same number of bytes
// to the pty raw (BM_RawPtyWrite, measured first in the same run).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "support/headless.h"
#include "screen/screen.h"

namespace {

// A pty whose master side is drained (and counted) by a thread, with the
// slave side standing in for stdin/stdout while a benchmark runs.
struct Pty {
  int master = -1, slave = -1;
  int savedIn = -1, savedOut = -1;
  std::atomic<long> bytes{0};
  std::atomic<bool> stop{false};
  std::thread drain;

  Pty(int rows, int cols) {
    winsize ws{};
    ws.ws_row = (unsigned short)rows;
    ws.ws_col = (unsigned short)cols;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) abort();
    drain = std::thread([this] {
      char buf[65536];
      while (!stop) {
        pollfd pfd{master, POLLIN, 0};
        if (poll(&pfd, 1, 20) <= 0) continue;
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) bytes += n;
      }
    });
    std::cout.flush();
    fflush(stdout);
    savedIn = dup(STDIN_FILENO);
    savedOut = dup(STDOUT_FILENO);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
  }
  // Waits until everything written so far has been read from the master.
  long Settled() {
    long last = -1;
    while (last != bytes) {
      last = bytes;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return bytes;
  }
  ~Pty() {
    fflush(stdout);
    Settled();
    dup2(savedIn, STDIN_FILENO);
    dup2(savedOut, STDOUT_FILENO);
    close(savedIn);
    close(savedOut);
    stop = true;
    drain.join();
    close(slave);
    close(master);
  }
};

bool OpenOn(int rows, int cols, benchmark::State& state) {
  setenv("TERM", "xterm-256color", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  unsetenv("LINES");
  unsetenv("COLUMNS");
  std::string error;
  if (!TermOpen(&error) || screenRows != rows || screenCols != cols) {
    TermClose();
    state.SkipWithError(("TermOpen: " + error).c_str());
    return false;
  }
  TermPresent();
  return true;
}

// A screen where every cell differs from the last one: varied glyphs (box
// drawing, letters, control pictures) and varied colours, as a reader shows.
void PaintPattern(int phase) {
  Cell* cells = ScreenBuffer();
  int n = screenRows * screenCols;
  for (int i = 0; i < n; i++) {
    int v = i + phase;
    uint8_t byte = (uint8_t)(v % 3 == 0 ? 'a' + v % 26 : v % 3 == 1 ? 0xB0 + v % 48 : 1 + v % 31);
    if (phase & 1) byte ^= 0x40;
    cells[i].ch = Cp437ToUnicode(byte);
    cells[i].attr = (uint8_t)(((v / 7) % 16) | (((v / 80) % 8) << 4));
  }
}

double rawNsPerByte = 0;

// CPU time of this thread (user and system: the pty write is system time).
long long CpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

void Report(benchmark::State& state, long bytes, long long elapsedNs) {
  double ops = (double)state.iterations();
  state.counters["bytes_per_op"] = benchmark::Counter((double)bytes / ops);
  double nsPerOp = (double)elapsedNs / ops;
  if (rawNsPerByte > 0 && bytes > 0)
    state.counters["ratio_to_raw"] = nsPerOp / (rawNsPerByte * (double)bytes / ops);
}

// Baseline: the bytes of one full 80x25 repaint written to the pty as they are.
void BM_RawPtyWrite(benchmark::State& state) {
  std::string frame;
  for (int r = 0; r < 25; r++) {
    frame += "\x1b[" + std::to_string(r + 1) + ";1H";
    for (int c = 0; c < 80; c++) {
      if (c % 8 == 0) frame += "\x1b[38;5;" + std::to_string(c % 16) + "m";
      frame += c % 2 ? "\xe2\x96\x91" : "x";
    }
  }
  Pty pty(25, 80);
  long before = pty.Settled();
  long long start = CpuNs();
  for (auto _ : state) {
    size_t off = 0;
    while (off < frame.size()) {
      ssize_t n = write(STDOUT_FILENO, frame.data() + off, frame.size() - off);
      if (n > 0) off += (size_t)n;
    }
  }
  long long elapsed = CpuNs() - start;
  long bytes = pty.Settled() - before;
  rawNsPerByte = (double)elapsed / (double)bytes;
  state.counters["bytes_per_op"] = benchmark::Counter((double)bytes / (double)state.iterations());
}
BENCHMARK(BM_RawPtyWrite);

void BM_FullRepaint(benchmark::State& state) {
  int rows = (int)state.range(0), cols = (int)state.range(1);
  Pty pty(rows, cols);
  if (!OpenOn(rows, cols, state)) return;
  long before = pty.Settled();
  int phase = 0;
  long long start = CpuNs();
  for (auto _ : state) {
    PaintPattern(phase++);
    TermPresent();
  }
  long long elapsed = CpuNs() - start;
  TermClose();
  Report(state, pty.Settled() - before, elapsed);
}
BENCHMARK(BM_FullRepaint)->Args({25, 80})->Args({60, 200});

// A reader page: header lines, body lines one attribute each, a status bar;
// every cell changes (the next message), colours change only per line.
void PaintReaderPage(int phase) {
  for (int r = 0; r < screenRows; r++) {
    int attr = r < 5 ? 0x1F : r == screenRows - 1 ? 0x70 : (r + phase) % 4 == 0 ? 0x0E : 0x07;
    std::string line;
    // No shifted copy of the last page, so curses cannot scroll or insert.
    for (int c = 0; c < screenCols; c++) line += (char)('a' + (unsigned)((r * 31 + c * 7 + c * c) ^ (phase * 13)) % 26);
    PrintLine(r, 0, attr, line.c_str());
  }
}

// The same page of Cyrillic mail in CP866 (as a CODEPAGE CP866 node holds
// it): every letter goes out as two bytes of UTF-8.
void PaintCyrillicPage(int phase) {
  for (int r = 0; r < screenRows; r++) {
    int attr = r < 5 ? 0x1F : r == screenRows - 1 ? 0x70 : (r + phase) % 4 == 0 ? 0x0E : 0x07;
    std::string line;
    for (int c = 0; c < screenCols; c++) {
      unsigned v = (unsigned)((r * 31 + c * 7 + c * c) ^ (phase * 13)) % 48;
      line += (char)(v < 32 ? 0x80 + v : 0xE0 + v - 32);  // А-Я, р-я
    }
    PrintLine(r, 0, attr, line.c_str());
  }
}

void ReaderPageRepaint(benchmark::State& state, void (*paint)(int)) {
  int rows = (int)state.range(0), cols = (int)state.range(1);
  Pty pty(rows, cols);
  if (!OpenOn(rows, cols, state)) return;
  long before = pty.Settled();
  int phase = 0;
  long long start = CpuNs();
  for (auto _ : state) {
    paint(phase++);
    TermPresent();
  }
  long long elapsed = CpuNs() - start;
  TermClose();
  Report(state, pty.Settled() - before, elapsed);
}

void BM_ReaderPageRepaint(benchmark::State& state) { ReaderPageRepaint(state, PaintReaderPage); }
BENCHMARK(BM_ReaderPageRepaint)->Args({25, 80})->Args({60, 200});

void BM_ReaderPageRepaintCp866(benchmark::State& state) {
  if (!SetLocalCodepage("CP866")) {
    state.SkipWithError("no CP866");
    return;
  }
  ReaderPageRepaint(state, PaintCyrillicPage);
  ResetLocalCodepage();
}
BENCHMARK(BM_ReaderPageRepaintCp866)->Args({25, 80})->Args({60, 200});

void BM_OneCellChange(benchmark::State& state) {
  Pty pty(25, 80);
  if (!OpenOn(25, 80, state)) return;
  PaintPattern(0);
  TermPresent();
  long before = pty.Settled();
  int n = 0;
  long long start = CpuNs();
  for (auto _ : state) {
    PutCell(12, 40, 0x1E, (n++ & 1) ? 0xC9 : 'x');
    TermPresent();
  }
  long long elapsed = CpuNs() - start;
  TermClose();
  Report(state, pty.Settled() - before, elapsed);
}
BENCHMARK(BM_OneCellChange);

// PushScreen, a box over the screen, PopScreen, and presenting both states.
void BM_PushBoxPop(benchmark::State& state) {
  Pty pty(25, 80);
  if (!OpenOn(25, 80, state)) return;
  PaintPattern(0);
  TermPresent();
  long before = pty.Settled();
  long long start = CpuNs();
  for (auto _ : state) {
    PushScreen();
    WindowHandle w = WindowCreate(11, 20, 15, 60, 0x70, 0x70, 0, 0, ' ');
    WindowOpen(w);
    WindowPrint(w, 1, 1, "Can't lock area! Wait for retry");
    TermPresent();
    w.Close();
    PopScreen();
    TermPresent();
  }
  long long elapsed = CpuNs() - start;
  TermClose();
  Report(state, pty.Settled() - before, elapsed);
}
BENCHMARK(BM_PushBoxPop);

// The screen stack alone on a large screen, against copying the buffer raw.
void BM_PushPopScreen200x60(benchmark::State& state) {
  TermOpenHeadless(60, 200);
  PaintPattern(0);
  for (auto _ : state) {
    PushScreen();
    PopScreen();
    benchmark::DoNotOptimize(ScreenBuffer()[0]);
  }
}
BENCHMARK(BM_PushPopScreen200x60);

void BM_RawBufferCopy200x60(benchmark::State& state) {
  TermOpenHeadless(60, 200);
  std::string copy;
  const char* cells = (const char*)ScreenBuffer();
  size_t size = (size_t)screenRows * screenCols * sizeof(Cell);
  for (auto _ : state) {
    copy.assign(cells, size);
    memcpy(ScreenBuffer(), copy.data(), size);
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_RawBufferCopy200x60);

}  // namespace
