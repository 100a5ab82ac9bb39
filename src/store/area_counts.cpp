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

UMSGID SavePosition(SavedPosition& saved, MSGA* handle) {
  saved.uid = MsgMsgnToUid(handle, handle->cur_msg);
  saved.epoch = MsgEpoch(handle);
  saved.opening = handle->serial;
  saved.number = handle->cur_msg;
  saved.keySaved = false;
  return saved.uid;
}

void SavePosition(SavedPosition& saved, MSGA* handle, const MSGKEY& shown) {
  SavePosition(saved, handle);
  saved.key = shown;
  saved.keySaved = shown.uid != 0;
}

dword RestorePosition(SavedPosition& saved, MSGA* handle) {
  if (saved.keySaved)
    if (dword n = MsgFindKey(handle, &saved.key)) return n;
  if (MsgEpoch(handle) != saved.epoch || handle->serial != saved.opening) {
    // Renumbered, and the message is gone: near the number it had.
    if (handle->num_msg == 0) return 0;
    return saved.number < handle->num_msg ? (saved.number ? saved.number : 1) : handle->num_msg;
  }
  dword n = MsgUidToMsgn(handle, saved.uid, UID_NEXT);
  if (n == 0) n = MsgUidToMsgn(handle, saved.uid, UID_PREV);
  return n;
}
