// The area lock shared with the tossers and packers: every JAM tool locks
// byte 0 of .jhr with a record lock. Ours is an open-file-description lock on
// the same byte: it conflicts with theirs and is not dropped when another
// descriptor of the file is closed. hpt waits for the lock without limit and
// crashmail for ten seconds, so it is held only for the few writes of one
// change, and everything read before it is read again under it.
#include <errno.h>
#include <fcntl.h>
#include <time.h>

#include <cstring>

#include "msgapi/jam_base.h"

long jamLockWaitMs = 5000;

bool JamLock(MSGA* area, bool wait) {
  JamArea* a = JamOf(area);
  if (!a) return msgapierr = MERR_BADH, false;
  if (a->lock_depth > 0) {
    ++a->lock_depth;
    return true;
  }
  if (a->read_only) return msgapierr = MERR_NOLOCK, false;
  long waited = 0;
  bool busy = false;
  for (int reopened = 0;;) {
    while (!MsgLockByte(a->jhr, F_WRLCK, &busy)) {
      if (!busy) return msgapierr = MERR_NOLOCK, false;
      if (!wait || waited >= jamLockWaitMs) return msgapierr = MERR_SHARE, false;
      struct timespec ts = {0, 20 * 1000000L};
      nanosleep(&ts, nullptr);
      waited += 20;
    }
    // A lock on files a packer has replaced guards nothing: give them up
    // for the new ones and lock those.
    if (reopened++ > 0 || !JamFilesReplaced(a)) break;
    MsgLockByte(a->jhr, F_UNLCK, &busy);
    if (!JamRefresh(area, true)) return false;
  }
  a->lock_depth = 1;
  a->fresh_under_lock = false;
  // Nothing read before the lock is used for writing.
  if (!JamRefresh(area, true)) {
    JamUnlock(area);
    return false;
  }
  return true;
}

void JamUnlock(MSGA* area) {
  JamArea* a = JamOf(area);
  if (!a || a->lock_depth == 0) return;
  if (--a->lock_depth > 0) return;
  JamTakeFilesAsSeen(a);
  a->sizes_known = 0;
  a->fresh_under_lock = false;
  a->base_fresh = false;
  bool busy;
  MsgLockByte(a->jhr, F_UNLCK, &busy);
}

int JamLockArea(MSGA* area) {
  JamArea* a = JamOf(area);
  if (!a) return msgapierr = MERR_BADH, -1;
  if (a->user_lock) return 0;
  if (!JamLock(area, false)) return -1;
  a->user_lock = true;
  return 0;
}

int JamUnlockArea(MSGA* area) {
  JamArea* a = JamOf(area);
  if (!a) return msgapierr = MERR_BADH, -1;
  if (!a->user_lock) return 0;
  a->user_lock = false;
  JamUnlock(area);
  return 0;
}

bool JamHold(MSGA* area) { return JamLock(area, true); }

void JamRelease(MSGA* area) { JamUnlock(area); }
