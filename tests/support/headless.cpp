/*
 * Stands in for a terminal: keys come from a queue, and beeps, pauses and cursor moves are
 * recorded instead of performed. TermOpenHeadless hands queueScreen to the platform layer, whose
 * calls then land in the one State() object; the Headless functions fill or read that same object.
 * The Screen functions bypass it and turn the cell buffer back into text or attributes.
 * TermOpenHeadless must come first, since it wipes queued keys, counters and hooks.
 */
#include "support/headless.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <utility>

namespace {

// A test that forgot to queue keys would otherwise loop on Esc for ever.
constexpr int kMaxEmptyReads = 200;

struct HeadlessState {
  std::deque<int> keys;
  std::deque<std::pair<int, int>> sizes;  // one per queued resize
  int emptyReads = 0;
  int beeps = 0;
  long sleptMs = 0;
  int cursorRow = 0, cursorCol = 0, cursorShape = 2;
  std::function<void()> keyHook;
  std::function<void()> sleepHook;
};

HeadlessState& State() {
  static HeadlessState state;
  return state;
}

// What the program does to its screen lands in State().
struct QueueScreen : DetachedScreen {
  // The hook runs before the queue is checked, so it can push the key this very read returns. An
  // empty queue yields Esc (27) up to 200 times in a row; the next empty read aborts the run. A
  // queued key restarts that count.
  int NextKey() override {
    HeadlessState& s = State();
    if (s.keyHook) s.keyHook();
    if (s.keys.empty()) {
      if (++s.emptyReads > kMaxEmptyReads) {
        fputs("headless key queue exhausted\n", stderr);
        abort();
      }
      return 27;
    }
    s.emptyReads = 0;
    int key = s.keys.front();
    s.keys.pop_front();
    return key;
  }
  bool TakeResize(int* rows, int* cols) override {
    HeadlessState& s = State();
    if (s.sizes.empty()) return false;
    *rows = s.sizes.front().first;
    *cols = s.sizes.front().second;
    s.sizes.pop_front();
    return true;
  }
  bool KeyWaiting() override { return !State().keys.empty(); }
  void Beep() override { State().beeps++; }
  void Slept(int ms) override {
    // A pause of zero or less neither counts nor runs the hook; a longer one is only added up,
    // without waiting.
    if (ms <= 0) return;
    State().sleptMs += ms;
    if (State().sleepHook) State().sleepHook();
  }
  void CursorMoved(int row, int col, int shape) override {
    State().cursorRow = row;
    State().cursorCol = col;
    State().cursorShape = shape;
  }
};

QueueScreen queueScreen;

}  // namespace

void TermOpenHeadless(int rows, int cols) {
  TermOpenDetached(rows, cols, &queueScreen);
  // Reset after the open, so that nothing recorded while opening remains in the counters.
  State() = HeadlessState{};
}

void HeadlessOnKeyRead(std::function<void()> hook) { State().keyHook = std::move(hook); }
void HeadlessOnSleep(std::function<void()> hook) { State().sleepHook = std::move(hook); }

void HeadlessPushKey(int key) { State().keys.push_back(key); }
void HeadlessPushResize(int rows, int cols) {
  // Key and size are queued together to keep both queues in step: the first resize key belongs to
  // the first size.
  State().keys.push_back(TERM_KEY_RESIZE);
  State().sizes.emplace_back(rows, cols);
}
void HeadlessPushText(const char* text) {
  // Read as unsigned so that bytes from 0x80 up become keys 128 to 255, not negative numbers. A
  // null text queues nothing.
  for (const unsigned char* p = (const unsigned char*)text; p && *p; p++) State().keys.push_back(*p);
}
size_t HeadlessKeysLeft() { return State().keys.size(); }
int HeadlessBeeps() { return State().beeps; }
long HeadlessSleptMs() { return State().sleptMs; }
int HeadlessCursorShape() { return State().cursorShape; }
int HeadlessCursorRow() { return State().cursorRow; }
int HeadlessCursorCol() { return State().cursorCol; }

std::string ScreenRowText(int row) {
  std::string text;
  if (row < 0 || row >= screenRows) return text;
  const Cell* cells = ScreenBuffer() + (size_t)row * screenCols;
  text.reserve(screenCols);
  for (int c = 0; c < screenCols; c++) {
    int byte = UnicodeToCp437(cells[c].ch);
    text += byte < 0 ? '?' : (char)byte;
  }
  return text;
}

std::string ScreenRowUtf8(int row) {
  std::string text;
  if (row < 0 || row >= screenRows) return text;
  const Cell* cells = ScreenBuffer() + (size_t)row * screenCols;
  for (int c = 0; c < screenCols; c++) {
    uint32_t cp = cells[c].ch;
    if (cp < 0x80) {
      text += (char)cp;
    } else if (cp < 0x800) {
      text += (char)(0xC0 | (cp >> 6));
      text += (char)(0x80 | (cp & 0x3F));
    } else {
      // Three bytes from 0x800 up: U+2550 becomes E2 95 90.
      text += (char)(0xE0 | ((cp >> 12) & 0x0F));
      text += (char)(0x80 | ((cp >> 6) & 0x3F));
      text += (char)(0x80 | (cp & 0x3F));
    }
  }
  return text;
}

std::string ScreenText() {
  std::string text;
  for (int r = 0; r < screenRows; r++) {
    if (r) text += '\n';
    text += ScreenRowText(r);
  }
  return text;
}

int ScreenAttrAt(int row, int col) {
  if (row < 0 || row >= screenRows || col < 0 || col >= screenCols) return -1;
  return CellAt(row, col).attr;
}
