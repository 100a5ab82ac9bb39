/*
 * Simulates keyboard, bell, sleeping and cursor without a terminal, all through one shared state
 * object. Keys, text and resizes are queued and handed back in order. A resize is a marker among
 * the keys plus a size in a second queue, so the reader takes the size once it meets the marker.
 */
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <utility>

#include "platform/platform.h"
#include "platform/platform_internal.h"

bool headlessMode = false;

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

}  // namespace

// Drops the hooks too, so install them after this call.
void HeadlessReset() { State() = HeadlessState{}; }

int HeadlessPopKey() {
  HeadlessState& s = State();
  // Runs before the empty test, so the hook may push the very key that is taken.
  if (s.keyHook) s.keyHook();
  if (s.keys.empty()) {
    // Empty reads 1 to 200 in a row return Esc; the 201st aborts.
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

void HeadlessCountBeep() { State().beeps++; }
void HeadlessAddSleep(int ms) {
  if (ms <= 0) return;
  State().sleptMs += ms;
  // Called after the time is added, so the hook sees the new total.
  if (State().sleepHook) State().sleepHook();
}
void HeadlessSetCursor(int row, int col, int shape) {
  State().cursorRow = row;
  State().cursorCol = col;
  State().cursorShape = shape;
}

void HeadlessOnKeyRead(std::function<void()> hook) { State().keyHook = std::move(hook); }
void HeadlessOnSleep(std::function<void()> hook) { State().sleepHook = std::move(hook); }

void HeadlessPushKey(int key) { State().keys.push_back(key); }
void HeadlessPushResize(int rows, int cols) {
  // Marker and size go in together; a marker pushed alone would pair with a later resize's size or
  // none.
  State().keys.push_back(TERM_KEY_RESIZE);
  State().sizes.emplace_back(rows, cols);
}

bool HeadlessTakeResize(int* rows, int* cols) {
  HeadlessState& s = State();
  if (s.sizes.empty()) return false;
  *rows = s.sizes.front().first;
  *cols = s.sizes.front().second;
  s.sizes.pop_front();
  return true;
}
void HeadlessPushText(const char* text) {
  // Read as unsigned so that bytes from 0x80 become keys 128-255, not negative ones; null queues
  // nothing.
  for (const unsigned char* p = (const unsigned char*)text; p && *p; p++) State().keys.push_back(*p);
}
size_t HeadlessKeysLeft() { return State().keys.size(); }
int HeadlessBeeps() { return State().beeps; }
long HeadlessSleptMs() { return State().sleptMs; }
int HeadlessCursorShape() { return State().cursorShape; }
int HeadlessCursorRow() { return State().cursorRow; }
int HeadlessCursorCol() { return State().cursorCol; }
