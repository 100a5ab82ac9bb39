// The lock-retry loop that precedes every addition of a message.
#include "store/store.h"

bool LockAreaWithRetry(MSGA* area, LockWait& wait) {
  for (;;) {
    if (MsgLock(area) != -1) return true;
    if (!wait.TryAgain()) return false;
  }
}
