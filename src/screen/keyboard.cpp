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

// Once ten keys are held, a further one is dropped without notice.
void StuffKey(int key) {
  if (stuffed.count < kMaxStuffed) stuffed.keys[stuffed.count++] = key;
}

int GetKey() {
  // The key stuffed last comes out first, so a sequence has to be stuffed backwards: stuffing 27
  // and then 13 returns 13, then 27. After a leave request the stuffed keys are passed over, and
  // the request itself is read.
  if (stuffed.count > 0 && !LeaveRequested()) return stuffed.keys[--stuffed.count];
  return ReadKeyboard();
}

int ReadKeyboard() {
  for (;;) {
    int key = TermReadKey();
    if (key != K_RESIZE) return key;
    RepaintAfterResize();
  }
}

bool KeyWaiting() { return TermKeyWaiting(); }

bool EscPressed() {
  // Without a waiting key the read is skipped, so polling does not block. A key other than Esc is
  // used up here and lost.
  if (!KeyWaiting()) return false;
  int key = TermReadKey();
  if (key == K_RESIZE) {
    RepaintAfterResize();
    return false;
  }
  return key == K_ESC || key == K_LEAVE;
}

void DiscardWaitingKeys() {
  // A leave request keeps coming, so draining until nothing waits might never end without this
  // test.
  while (!LeaveRequested() && KeyWaiting()) {
    if (TermReadKey() == K_RESIZE) RepaintAfterResize();
  }
}

void ResetStuffedKeys() {
  stuffed.count = 0;
  ResetScreenStack();
  ResetPaintLayers();
}
