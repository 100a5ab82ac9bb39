#include <cerrno>
#include <ctime>

#include "platform/terminal.h"
#include "platform/platform_internal.h"

void SleepMs(int ms) {
  if (ms <= 0) return;
  if (DetachedScreen* detached = Detached()) {
    detached->Slept(ms);
    return;
  }
  // What the program showed before pausing must be seen during the pause.
  TermPresent();
  timespec left{ms / 1000, (long)(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}
