#include "screen/screen.h"
#include "support/test_support.h"

// Defined by the screen layer; clears the stuffed-key stack.
void ResetStuffedKeys();

void ResetHeadless(int rows, int cols) {
  TermOpenHeadless(rows, cols);
  settings = Settings{};
  ResetStuffedKeys();
  // No dispatcher: a screen's tests see the commands it hands on as
  // unhandled; the program's tests install the program's own.
  InstallDispatcher(nullptr);
  InstallReporter(&ScreenReporter());
}
