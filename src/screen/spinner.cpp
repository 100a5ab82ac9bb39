/*
 * Draws a four-frame text spinner that advances one frame with each call.
 */
#include "screen/screen.h"

namespace {
int spinIndex = 0;
}

void SpinStep(int row, int col, int attr) {
  static const char kSpin[4] = {'|', '/', '-', '\\'};
  PutCell(row, col, attr, kSpin[spinIndex]);
  spinIndex = (spinIndex + 1) % 4;
  TermPresentIfDue();
}
