// Area counts and the reading position, both held across changes of the
// area as UMSGIDs because other programs may renumber it at any time.
#include "store/store.h"

namespace {
// One slot for the whole program: the shown message's key, and its uid and
// number for when it is gone.
UMSGID savedPosition = 0;
dword savedEpoch = 0;
dword savedOpening = 0;
dword savedNumber = 0;
MSGKEY savedKey;
bool keySaved = false;
}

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
  savedPosition = MsgMsgnToUid(handle, handle->cur_msg);
  savedEpoch = MsgEpoch(handle);
  savedOpening = handle->serial;
  savedNumber = handle->cur_msg;
  keySaved = false;
  return savedPosition;
}

void SavePosition(MSGA* handle, const MSGKEY& shown) {
  SavePosition(handle);
  savedKey = shown;
  keySaved = shown.uid != 0;
}

dword RestorePosition(MSGA* handle) {
  if (keySaved)
    if (dword n = MsgFindKey(handle, &savedKey)) return n;
  if (MsgEpoch(handle) != savedEpoch || handle->serial != savedOpening) {
    // Renumbered, and the message is gone: near the number it had.
    if (handle->num_msg == 0) return 0;
    return savedNumber < handle->num_msg ? (savedNumber ? savedNumber : 1) : handle->num_msg;
  }
  dword n = MsgUidToMsgn(handle, savedPosition, UID_NEXT);
  if (n == 0) n = MsgUidToMsgn(handle, savedPosition, UID_PREV);
  return n;
}
