/*
 * Routes each call on an area or message to the JAM, Squish or Sdm code by the type bits of the
 * area. JAM is tested first, then Squish, and whatever has neither bit goes to Sdm. A message
 * handle has no format of its own here: it is found through its area, so a handle without one is
 * refused. What is kept here is the error code, the serial given to each opened area and the count
 * of nested locks.
 */
#include "msgapi/msgapi.h"

#include "msgapi/formats.h"
#include "msgapi/jam_base.h"
#include "msgapi/sdm_format.h"
#include "msgapi/squish_base.h"

// Opening an area or a message resets this; the other calls here leave an old value standing, so
// read it after a failure return, not as a sign of one.
int msgapierr = MERR_NONE;
MINF msgapiInfo;

namespace {
bool IsSquish(const MSGA* area) { return (area->type & MSGTYPE_SQUISH) != 0; }
bool IsJam(const MSGA* area) { return (area->type & MSGTYPE_JAM) != 0; }
}  // namespace

int MsgOpenApi(MINF* minf) {
  if (minf) msgapiInfo = *minf;
  return 0;
}

int MsgCloseApi() { return 0; }

MSGA* MsgOpenArea(const char* path, word mode, word type) {
  msgapierr = MERR_NONE;
  if (!path || !*path) {
    msgapierr = MERR_BADA;
    return nullptr;
  }
  // Gives each successful open its own number, from 1 up. MsgFindKey compares it with the one in
  // the key, so a uid kept from an earlier opening is not taken on trust.
  static dword openings = 0;
  // The format is chosen by the requested type here but by area->type in all later calls, so the
  // opener must leave the matching bit set there.
  MSGA* area = (type & MSGTYPE_JAM)      ? JamOpenArea(path, mode, type)
               : (type & MSGTYPE_SQUISH) ? SquishOpenArea(path, mode, type)
                                         : SdmOpenArea(path, mode, type);
  if (area) area->serial = ++openings;
  return area;
}

int MsgCloseArea(MSGA* area) {
  if (!area) return msgapierr = MERR_BADH, -1;
  if (IsJam(area)) return JamCloseArea(area);
  return IsSquish(area) ? SquishCloseArea(area) : SdmCloseArea(area);
}

MSGH* MsgOpenMsg(MSGA* area, word mode, dword msgn) {
  msgapierr = MERR_NONE;
  if (!area) return msgapierr = MERR_BADH, nullptr;
  if (IsJam(area)) return JamOpenMsg(area, mode, msgn);
  return IsSquish(area) ? SquishOpenMsg(area, mode, msgn) : SdmOpenMsg(area, mode, msgn);
}

int MsgCloseMsg(MSGH* msg) {
  if (!msg || !msg->area) return msgapierr = MERR_BADH, -1;
  if (IsJam(msg->area)) return JamCloseMsg(msg);
  return IsSquish(msg->area) ? SquishCloseMsg(msg) : SdmCloseMsg(msg);
}

int32_t MsgReadMsg(MSGH* msg, XMSG* xmsg, dword ofs, dword bytes, char* text, dword clen,
                   char* ctxt) {
  if (!msg || !msg->area) return msgapierr = MERR_BADH, -1;
  if (IsJam(msg->area)) return JamReadMsg(msg, xmsg, ofs, bytes, text, clen, ctxt);
  return IsSquish(msg->area) ? SquishReadMsg(msg, xmsg, ofs, bytes, text, clen, ctxt)
                             : SdmReadMsg(msg, xmsg, ofs, bytes, text, clen, ctxt);
}

// For JAM, null text and control with zero lengths on an existing message, not opened for
// creation, rewrite its header in place.
int MsgWriteMsg(MSGH* msg, int append, XMSG* xmsg, const char* text, dword textlen, dword totlen,
                dword clen, const char* ctxt) {
  if (!msg || !msg->area) return msgapierr = MERR_BADH, -1;
  if (IsJam(msg->area)) return JamWriteMsg(msg, append, xmsg, text, textlen, totlen, clen, ctxt);
  return IsSquish(msg->area) ? SquishWriteMsg(msg, append, xmsg, text, textlen, totlen, clen, ctxt)
                             : SdmWriteMsg(msg, append, xmsg, text, textlen, totlen, clen, ctxt);
}

int MsgKillMsg(MSGA* area, dword msgn) {
  if (!area) return msgapierr = MERR_BADH, -1;
  if (IsJam(area)) return JamKillMsg(area, msgn);
  return IsSquish(area) ? SquishKillMsg(area, msgn) : SdmKillMsg(area, msgn);
}

// Locks nest by count: two calls make it 2, the first MsgUnlock brings it to 1, and the second
// reaches the format's unlock. A failed first lock leaves it at 0.
int MsgLock(MSGA* area) {
  if (!area) return msgapierr = MERR_BADH, -1;
  if (area->lockHolders > 0) return ++area->lockHolders, 0;
  int rc = IsJam(area) ? JamLockArea(area) : IsSquish(area) ? SquishLock(area) : SdmLock(area);
  if (rc == 0) area->lockHolders = 1;
  return rc;
}

int MsgUnlock(MSGA* area) {
  if (!area) return msgapierr = MERR_BADH, -1;
  if (area->lockHolders == 0) return 0;
  // An inner holder letting go leaves the area locked for the outer one.
  if (--area->lockHolders > 0) return 0;
  if (IsJam(area)) return JamUnlockArea(area);
  return IsSquish(area) ? SquishUnlock(area) : SdmUnlock(area);
}

UMSGID MsgMsgnToUid(MSGA* area, dword msgn) {
  if (!area) return 0;
  if (IsJam(area)) return JamMsgnToUid(area, msgn);
  return IsSquish(area) ? SquishMsgnToUid(area, msgn) : SdmMsgnToUid(area, msgn);
}

dword MsgUidToMsgn(MSGA* area, UMSGID uid, word type) {
  // Uid 0 names no message, and a result of 0 means not found.
  if (!area || uid == 0) return 0;
  if (IsJam(area)) return JamUidToMsgn(area, uid, type);
  return IsSquish(area) ? SquishUidToMsgn(area, uid, type) : SdmUidToMsgn(area, uid, type);
}

int32_t MsgGetTextLen(MSGH* msg) {
  if (!msg || !msg->area) return -1;
  if (IsJam(msg->area)) return JamGetTextLen(msg);
  return IsSquish(msg->area) ? SquishGetTextLen(msg) : SdmGetTextLen(msg);
}

int32_t MsgGetCtrlLen(MSGH* msg) {
  if (!msg || !msg->area) return -1;
  if (IsJam(msg->area)) return JamGetCtrlLen(msg);
  return IsSquish(msg->area) ? SquishGetCtrlLen(msg) : SdmGetCtrlLen(msg);
}

std::vector<dword> MsgListNumbers(MSGA* area) {
  if (!area) return {};
  if (IsJam(area)) return JamListNumbers(area);
  return IsSquish(area) ? SquishListNumbers(area) : SdmListNumbers(area);
}

// For Sdm this is a directory, not a file.
std::string MsgAreaFile(MSGA* area) {
  if (!area || !area->impl) return "";
  if (IsJam(area)) return JamOf(area)->jhr_path;
  return IsSquish(area) ? SqOf(area)->sqd_path : SdmOf(area)->dir;
}
