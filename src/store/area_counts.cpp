// Area counts and the reading position, both held across changes of the
// area as UMSGIDs because other programs may renumber it at any time.
#include "store/store.h"


dword FirstMsgNumber(MSGA* handle) { return MsgUidToMsgn(handle, 1, UID_NEXT); }

dword FindLastreadMsg(Area* area, MSGA* handle) {
  UMSGID uid = ReadLastread(area);
  dword n = MsgUidToMsgn(handle, uid, UID_NEXT);
  if (n == 0) n = MsgUidToMsgn(handle, uid, UID_PREV);
  if (n == 0) n = MsgUidToMsgn(handle, 1, UID_NEXT);
  return n < 1 ? 1 : n;
}

int32_t RefreshAreaCounts(Area* area, MSGA* handle) {
  // The lookup brings the handle's counts up to date first.
  dword low = FirstMsgNumber(handle);
  area->scanned = 1;
  area->msgCount = static_cast<int32_t>(handle->num_msg);
  if (handle->num_msg > 0) {
    area->highMsg = static_cast<int32_t>(handle->high_msg);
    area->lowMsg = static_cast<int32_t>(low);
    area->lastRead = static_cast<int32_t>(FindLastreadMsg(area, handle));
  } else {
    area->highMsg = 0;
    area->lowMsg = 0;
    area->lastRead = 0;
  }
  return area->msgCount;
}

UMSGID SavePosition(MSGA* handle) {
  runState.saved.uid = MsgMsgnToUid(handle, handle->cur_msg);
  runState.saved.epoch = MsgEpoch(handle);
  runState.saved.opening = handle->serial;
  runState.saved.number = handle->cur_msg;
  runState.saved.keySaved = false;
  return runState.saved.uid;
}

void SavePosition(MSGA* handle, const MSGKEY& shown) {
  SavePosition(handle);
  runState.saved.key = shown;
  runState.saved.keySaved = shown.uid != 0;
}

dword RestorePosition(MSGA* handle) {
  if (runState.saved.keySaved)
    if (dword n = MsgFindKey(handle, &runState.saved.key)) return n;
  if (MsgEpoch(handle) != runState.saved.epoch || handle->serial != runState.saved.opening) {
    // Renumbered, and the message is gone: near the number it had.
    if (handle->num_msg == 0) return 0;
    return runState.saved.number < handle->num_msg ? (runState.saved.number ? runState.saved.number : 1) : handle->num_msg;
  }
  dword n = MsgUidToMsgn(handle, runState.saved.uid, UID_NEXT);
  if (n == 0) n = MsgUidToMsgn(handle, runState.saved.uid, UID_PREV);
  return n;
}
