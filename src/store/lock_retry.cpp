// The lock-retry loop that precedes every addition of a message.
#include "store/store.h"

bool LockAreaWithRetry(MSGA* area, LockWait& wait) {
  for (;;) {
    if (MsgLock(area) != -1) return true;
    // Only another program's lock goes away by waiting.
    if (msgapierr != MERR_SHARE) {
      wait.CannotLock(AreaFault("Can't lock area!", area));
      return false;
    }
    if (!wait.TryAgain()) return false;
  }
}
