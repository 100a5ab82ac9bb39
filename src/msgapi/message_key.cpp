// Finding a shown message again, and the kill and header edits that act on
// it. A uid is trusted while the area's files are the ones it was found in;
// after they were replaced, or when the message under the uid is not the one
// shown, the area is searched for the shown header and MSGID.
#include <cstring>
#include <string>
#include <vector>

#include "msgapi/formats.h"
#include "msgapi/msgapi.h"

namespace {

bool IsSquish(const MSGA* area) { return (area->type & MSGTYPE_SQUISH) != 0; }
bool IsJam(const MSGA* area) { return (area->type & MSGTYPE_JAM) != 0; }
// Bases whose uids stay with their messages until the files are replaced.
bool KeepsUids(const MSGA* area) { return IsSquish(area) || IsJam(area); }
bool Hold(MSGA* area) { return IsJam(area) ? JamHold(area) : !IsSquish(area) || SquishHold(area); }
void Release(MSGA* area) {
  if (IsJam(area)) JamRelease(area);
  else if (IsSquish(area)) SquishRelease(area);
}

// The MSGID kludge's text, up to the next element.
void MsgidOf(const char* ctrl, dword clen, char* out, size_t size) {
  out[0] = '\0';
  if (!ctrl) return;
  size_t len = strnlen(ctrl, clen);
  std::string c(ctrl, len);
  size_t at = c.find("\x01MSGID:");
  if (at == std::string::npos) return;
  at += 7;
  while (at < len && c[at] == ' ') ++at;
  size_t end = c.find('\x01', at);
  if (end == std::string::npos) end = len;
  while (end > at && (c[end - 1] == '\r' || c[end - 1] == ' ')) --end;
  size_t n = end - at < size - 1 ? end - at : size - 1;
  std::memcpy(out, c.data() + at, n);
  out[n] = '\0';
}

bool SameHeader(const XMSG& x, const MSGKEY& k) {
  return std::strncmp(x.from, k.from, sizeof k.from) == 0 &&
         std::strncmp(x.to, k.to, sizeof k.to) == 0 &&
         std::strncmp(x.subj, k.subj, sizeof k.subj) == 0 &&
         x.date_written.date == k.date_written.date && x.date_written.time == k.date_written.time;
}

// Whether message n is the keyed one.
bool IsKeyed(MSGA* area, dword n, const MSGKEY& key) {
  MSGH* msg = MsgOpenMsg(area, MOPEN_READ, n);
  if (!msg) return false;
  XMSG x;
  bool same = MsgReadMsg(msg, &x, 0, 0, nullptr, 0, nullptr) >= 0 && SameHeader(x, key);
  if (same) {
    int32_t clen = MsgGetCtrlLen(msg);
    std::vector<char> ctrl(clen > 0 ? (size_t)clen + 1 : 1, '\0');
    if (clen > 0 && MsgReadMsg(msg, nullptr, 0, 0, nullptr, (dword)clen, ctrl.data()) < 0)
      same = false;
    char msgid[sizeof key.msgid];
    MsgidOf(ctrl.data(), clen > 0 ? (dword)clen : 0, msgid, sizeof msgid);
    same = same && std::strcmp(msgid, key.msgid) == 0;
  }
  MsgCloseMsg(msg);
  return same;
}

dword Find(MSGA* area, MSGKEY* key) {
  dword epoch = MsgEpoch(area);
  bool sameFiles = key->epoch == epoch && key->opened == area->serial;
  if (sameFiles || !KeepsUids(area)) {
    dword n = MsgUidToMsgn(area, key->uid, UID_EXACT);
    if (n != 0 && IsKeyed(area, n, *key)) return n;
    // A Squish uid names one message for as long as the files stay: gone
    // means killed.
    if (n == 0 && KeepsUids(area) && sameFiles) return 0;
  }
  // Renumbered, or the number now holds another message: look at them all.
  std::vector<dword> numbers = MsgListNumbers(area);
  for (dword n : numbers) {
    if (!IsKeyed(area, n, *key)) continue;
    key->uid = MsgMsgnToUid(area, n);
    key->epoch = MsgEpoch(area);
    key->opened = area->serial;
    return n;
  }
  return 0;
}

}  // namespace

dword MsgEpoch(MSGA* area) {
  if (!area || !area->impl) return 0;
  if (IsJam(area)) return JamEpoch(area);
  return IsSquish(area) ? SquishEpoch(area) : 0;
}

void MsgMakeKey(MSGA* area, dword msgn, const XMSG* header, const char* ctrl, dword clen,
                MSGKEY* key) {
  *key = MSGKEY{};
  if (!area || !header) return;
  key->epoch = MsgEpoch(area);
  key->opened = area->serial;
  key->uid = MsgMsgnToUid(area, msgn);
  std::memcpy(key->from, header->from, sizeof key->from);
  std::memcpy(key->to, header->to, sizeof key->to);
  std::memcpy(key->subj, header->subj, sizeof key->subj);
  key->from[sizeof key->from - 1] = key->to[sizeof key->to - 1] = '\0';
  key->subj[sizeof key->subj - 1] = '\0';
  key->date_written = header->date_written;
  MsgidOf(ctrl, clen, key->msgid, sizeof key->msgid);
}

bool MsgKeyOf(MSGA* area, dword msgn, MSGKEY* key) {
  *key = MSGKEY{};
  MSGH* msg = area ? MsgOpenMsg(area, MOPEN_READ, msgn) : nullptr;
  if (!msg) return false;
  XMSG x;
  int32_t clen = MsgGetCtrlLen(msg);
  std::vector<char> ctrl(clen > 0 ? (size_t)clen + 1 : 1, '\0');
  bool ok = MsgReadMsg(msg, &x, 0, 0, nullptr, clen > 0 ? (dword)clen : 0, ctrl.data()) >= 0;
  MsgCloseMsg(msg);
  if (ok) MsgMakeKey(area, msgn, &x, ctrl.data(), clen > 0 ? (dword)clen : 0, key);
  return ok;
}

dword MsgFindKey(MSGA* area, MSGKEY* key) {
  // A key that never named a message finds none.
  if (!area || !area->impl || !key || key->uid == 0) return 0;
  dword current = area->cur_msg;
  dword n = Find(area, key);
  area->cur_msg = current <= area->num_msg || !KeepsUids(area) ? current : area->num_msg;
  return n;
}

int MsgKillKey(MSGA* area, MSGKEY* key) {
  if (!area || !area->impl || !key) return msgapierr = MERR_BADH, -1;
  if (!Hold(area)) return -1;
  dword n = MsgFindKey(area, key);
  int rc = n != 0 ? MsgKillMsg(area, n) : (msgapierr = MERR_NOENT, -1);
  Release(area);
  return rc;
}

int MsgEditKey(MSGA* area, MSGKEY* key, const MSGEDIT* edit) {
  if (!area || !area->impl || !key || !edit) return msgapierr = MERR_BADH, -1;
  if (!Hold(area)) return -1;
  dword n = MsgFindKey(area, key);
  int rc = -1;
  if (n == 0)
    msgapierr = MERR_NOENT;
  else if (IsJam(area))
    rc = JamEditHeader(area, n, *edit);
  else
    rc = IsSquish(area) ? SquishEditHeader(area, n, *edit) : SdmEditHeader(area, n, *edit);
  Release(area);
  return rc;
}
