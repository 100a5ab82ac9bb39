// The area lock every writer takes: held while the guard lives, counted on
// the handle so that an inner holder never ends an outer one's lock.
#include "store/store.h"

namespace {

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

}  // namespace

AreaLock::AreaLock(MSGA* area) {
  if (area && MsgLock(area) == 0) area_ = area;
}

AreaLock::AreaLock(MSGA* area, LockWait& wait) {
  if (area && LockAreaWithRetry(area, wait)) area_ = area;
}

AreaLock::~AreaLock() { Release(); }

void AreaLock::Release() {
  if (!area_) return;
  // The lock's release keeps the error of what was done under it.
  int error = msgapierr;
  MsgUnlock(area_);
  msgapierr = error;
  area_ = nullptr;
}
