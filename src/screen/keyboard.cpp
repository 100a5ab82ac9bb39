// Key codes from the keyboard, and the stack of keys the program stuffs for
// itself.
#include "screen/screen.h"

namespace {

constexpr int kMaxStuffed = 10;

struct StuffedKeys {
  int keys[kMaxStuffed];
  int count = 0;
};

StuffedKeys stuffed;

}  // namespace

void StuffKey(int key) {
  if (stuffed.count < kMaxStuffed) stuffed.keys[stuffed.count++] = key;
}

int GetKey() {
  if (stuffed.count > 0) return stuffed.keys[--stuffed.count];
  return TermReadKey();
}

int ReadKeyboard() { return TermReadKey(); }

bool KeyWaiting() { return TermKeyWaiting(); }

bool EscPressed() {
  if (!KeyWaiting()) return false;
  return ReadKeyboard() == K_ESC;
}

void ResetStuffedKeys() {
  stuffed.count = 0;
  ResetScreenStack();
}
