// The lock-retry loop that precedes every addition of a message.
#include "screen/screen.h"
#include "store/store.h"

bool LockAreaWithRetry(MSGA* area) {
  for (;;) {
    if (MsgLock(area) != -1) return true;
    // The box removes itself after a second: that is the pause between tries.
    ErrorBox("Can't lock area! Wait for retry, <ESC> to abort", 10, 0, 0);
    if (EscPressed()) return false;
  }
}
