#include "screen/screen.h"
#include "startup/startup.h"
#include "support/test_support.h"

// Defined by the screen layer; clears the stuffed-key stack.
void ResetStuffedKeys();

RunState& TestRun() { return DispatcherRunState(); }

void ResetHeadless(int rows, int cols) {
  TermOpenHeadless(rows, cols);
  StartUpSettings() = Settings{};
  TestRun() = RunState{};
  ResetStuffedKeys();
  InstallDispatcher(DispatchCommand);
  InstallReporter(&ScreenReporter());
}
