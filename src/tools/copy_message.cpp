// Copies of messages into another area (or the same one): the list mode's
// batch copy and move, and the reader's move/copy command. A move deletes
// its source only after the copy is completely written and closed.
#include <cstring>
#include <strings.h>

#include "screen/screen.h"
#include "store/store.h"
#include "tools/tools.h"

namespace {

// A message read whole for copying. The reader's loading stops at a size
// it can show; a copy must carry every byte, or a move would lose the rest.
struct Original {
  XMSG header;
  std::string body;     // up to its first NUL, routing lines removed
  std::string control;  // up to its first NUL
};

bool ReadOriginal(MSGA* area, dword msgn, Original* out) {
  MSGH* h = MsgOpenMsg(area, MOPEN_READ, msgn);
  if (!h) return false;
  int32_t len = MsgGetTextLen(h), clen = MsgGetCtrlLen(h);
  bool ok = len >= 0 && clen >= 0;
  if (ok) {
    out->body.assign((size_t)len, '\0');
    out->control.assign((size_t)clen, '\0');
    ok = MsgReadMsg(h, &out->header, 0, (dword)len, out->body.data(), (dword)clen, out->control.data()) >= 0;
  }
  if (MsgCloseMsg(h) != 0) ok = false;
  if (!ok) return false;
  out->body.resize(strnlen(out->body.data(), out->body.size()));
  out->control.resize(strnlen(out->control.data(), out->control.size()));
  TrimTransportLines(out->body);
  return true;
}

void ClearLinks(XMSG* x) {
  x->replyto = 0;
  memset(x->replies, 0, sizeof x->replies);
}

// Writes one new message in one call and closes it. False after an error
// box; whatever the store holds of a failed message is left to it.
// An error for the user: shown now, or handed back to a caller that shows
// it once it holds no lock.
void Report(std::string* error, const std::string& text) {
  if (error) *error = text;
  else Notice(text.c_str());
}

// A failed write into the area, with its cause beside the text: in one line
// for a caller that collects errors, in the box of two lines otherwise.
void Report(std::string* error, MSGA* area, const char* text) {
  FileFault fault = AreaFault(text, area);
  if (!error) return ShowFault(fault);
  std::string cause = FaultCause(fault);
  *error = FaultText(fault) + (cause.empty() ? "" : " " + cause);
}

bool WriteNew(MSGA* to, XMSG* header, const std::string& text, const char* control, const char* createError,
              std::string* error = nullptr) {
  MSGH* h = MsgOpenMsg(to, MOPEN_CREATE, 0);
  if (!h) {
    Report(error, to, createError);
    return false;
  }
  dword len = text.empty() ? 0 : (dword)text.size() + 1;
  dword clen = control && *control ? (dword)strlen(control) + 1 : 0;
  if (MsgWriteMsg(h, 0, header, len ? text.c_str() : nullptr, len, len, clen, clen ? control : nullptr) != 0) {
    MsgCloseMsg(h);
    Report(error, to, "Error writing message!");
    return false;
  }
  if (MsgCloseMsg(h) != 0) {
    Report(error, "Error closing message!");
    return false;
  }
  return true;
}

// A forward is written in one charset and says which. The source's text is
// taken into the local code page when that holds every character of it;
// otherwise the whole message is written in UTF-8, which holds them all.
// BODY and the names (the source's bytes) come back in that charset; the
// NOTE and the ORIGIN (local) and the new HEADER too. The CHRS line for the
// control information is returned ("" when no CODEPAGE is set).
std::string ForwardCharset(const Original& m, Area* area, std::string* body, std::string* fromName,
                           std::string* toName, std::string* origin, XMSG* header) {
  if (!LocalCodepageSet()) return "";
  std::string from = StoredCharset(m.control.c_str(), m.control.size(), m.body.c_str(), area);
  if (from.empty() || strcasecmp(from.c_str(), LocalCodepage().c_str()) == 0) return LocalChrsKludge();
  int lost = 0, lostFrom = 0, lostTo = 0;
  std::string local = ConvertToLocal(*body, from, &lost);
  std::string localFrom = ConvertToLocal(*fromName, from, &lostFrom);
  std::string localTo = ConvertToLocal(*toName, from, &lostTo);
  if (lost + lostFrom + lostTo == 0) {
    *body = local;
    *fromName = localFrom;
    *toName = localTo;
    return LocalChrsKludge();
  }
  *body = ConvertToUtf8(*body, from);
  *fromName = ConvertToUtf8(*fromName, from);
  *toName = ConvertToUtf8(*toName, from);
  std::string text;
  ConvertFromLocal(*origin, "UTF-8", &text);
  *origin = text;
  HeaderToUtf8(header);
  return "CHRS: UTF-8 4";
}

// A copy or a move files a message; it is no new mail of ours. Into an echo
// or netmail area it goes as already sent (and scanned, where the format
// keeps that), so that no tosser exports it again. Forward sends it on.
dword FiledAttr(const Area* dest) {
  dword attr = dest->defaultAttr;
  if (dest->kind == AREA_ECHOMAIL || dest->kind == AREA_NETMAIL) {
    attr |= MSGSENT;
    if (dest->baseType & MSGTYPE_SQUISH) attr |= MSGSCANNED;
  }
  return attr;
}

// The menu of the reader's command.
MoveKey AskAction() {
  Window* w = WindowCreate(10, 19, 14, 60, settings.colors.popFrame, settings.colors.popText, 0, 0, ' ');
  WindowOpen(w);
  WindowPrint(w, 1, 1, "    [M]ove, [C]opy or [F]orward?");
  const KeyRow<MoveKey>* row;
  for (;;) {
    row = FindKey(MoveMenuKeys(), GetKey());
    if (row && row->action == MoveKey::Help) ShowHelp(HELP_MOVE_UPKEEP);
    else if (row) break;
  }
  WindowClose(w);
  return row->action;
}

}  // namespace

bool CopyMessage(MSGA* from, MSGA* to, Area* toArea, dword msgn, bool kill, std::string* error) {
  Original m;
  if (!ReadOriginal(from, msgn, &m)) {
    Report(error, Format("Error reading message %d!", (int)msgn));
    return false;
  }
  m.header.attr = FiledAttr(toArea);
  ClearLinks(&m.header);
  bool ok = WriteNew(to, &m.header, m.body, m.control.c_str(), "Error writing message!", error);
  if (ok) {
    toArea->mailEntered = 1;
    if (kill && MsgKillMsg(from, msgn) != 0) Report(error, "Error deleting message!");
  }
  return ok;
}

void MoveCopyForward(MSGA* handle, Area* area, const MSGKEY& shownKey, const AreaPicker& pickArea,
                     const HeaderEntry& enterHeader) {
  const MoveKey action = AskAction();
  if (action == MoveKey::Cancel) return;
  // Found again by its key: a packer may have renumbered the area while the
  // menu was up, and the move deletes it by its key as well.
  MSGKEY key = shownKey;
  dword shown = MsgFindKey(handle, &key);
  if (shown == 0) {
    Notice(kMessageGone);
    return;
  }
  Original m;
  if (!ReadOriginal(handle, shown, &m)) {
    Notice("Error reading Message!");
    return;
  }
  ClearLinks(&m.header);
  PushScreen();
  ClearScreen();
  Area* dest = pickArea(action == MoveKey::Move ? "Move to which area?" : action == MoveKey::Copy ? "Copy to which area?"
                                                                 : "Forward in which area?");
  PopScreen();
  if (!dest) return;
  m.header.attr = action == MoveKey::Forward ? dest->defaultAttr : FiledAttr(dest);
  MSGA* to = handle;
  if (dest != area) {
    to = MsgOpenArea(dest->path.c_str(), MSGAREA_CRIFNEC, dest->baseType);
    if (!to) {
      Notice("Error opening area!");
      return;
    }
  }
  // The destination's greetings, origin and address hold until the end.
  LoadAreaSettings(dest);
  const char* myName = settings.names[0].name.c_str();
  XMSG header = m.header;
  std::string text, control = m.control;
  bool go = true;
  std::string notice;
  if (action == MoveKey::Forward) {
    PushScreen();
    ClearScreen();
    XMSG* fresh = enterHeader(to, dest);
    PopScreen();
    if (fresh) {
      header = *fresh;
      delete fresh;
      control = BuildControlInfo(nullptr, &header, dest->kind == AREA_NETMAIL);
      // Control bytes from the original's sender do not travel on; its
      // kludge lines keep their 0x01.
      // The body is still in the original's own charset here.
      std::string body = WithoutControls(m.body, KEEP_TAB | KEEP_LINE_ENDS | KEEP_KLUDGE_START | KEEP_HIGH);
      std::string origin;
      if (dest != area && dest->kind == AREA_ECHOMAIL) {
        // The old lines would read as this area's own; the new ones name us.
        DisableTearAndOrigin(body);
        origin = OriginText(dest->akaIndex);
        for (char& c : origin)
          if (c == '\n') c = '\r';
      }
      std::string fromName =
          WithoutControls(std::string_view(m.header.from, strnlen(m.header.from, sizeof m.header.from)), KEEP_HIGH);
      std::string toName =
          WithoutControls(std::string_view(m.header.to, strnlen(m.header.to, sizeof m.header.to)), KEEP_HIGH);
      std::string chrs = ForwardCharset(m, area, &body, &fromName, &toName, &origin, &header);
      std::string note = Format("--> Note:\rForwarded (from: %s) by %s using Kelpo.\rOriginal was from ",
                                area->tag.c_str(), myName);
      if (chrs == "CHRS: UTF-8 4") {
        std::string utf8;
        ConvertFromLocal(note, "UTF-8", &utf8);
        note = utf8;
      }
      text = note + fromName + " to " + toName + ".\r\r" + body + origin;
      if (!chrs.empty()) control += "\x01" + chrs;
    } else {
      go = false;
    }
  } else {
    if (settings.flags & MOVE_NOTES)
      text = Format(action == MoveKey::Move ? "--> Note:\rMoved (from: %s) by %s using Kelpo.\r\r"
                                  : "--> Note:\rCopied (from: %s) by %s using Kelpo.\r\r",
                    area->tag.c_str(), myName);
    text += m.body;
  }

  if (go && LockAreaWithRetry(to, ScreenLockWait())) {
    if (WriteNew(to, &header, text, control.c_str(), "Error creating message!")) {
      dest->mailEntered = 1;
      const char* done = action == MoveKey::Forward ? "forwarded" : "copied";
      if (action == MoveKey::Move) {
        // Numbers may have moved meanwhile: the source is found by its key.
        if (MsgKillKey(handle, &key) != 0)
          Notice(msgapierr == MERR_NOENT ? kMessageGone : "Error deleting message!");
        else
          done = "moved";
      }
      notice = Format("Message %s to %s", done, dest->tag.c_str());
    }
    MsgUnlock(to);
  }
  if (to != handle) {
    RefreshAreaCounts(dest, to);
    MsgCloseArea(to);
  }
  LoadAreaSettings(area);
  RefreshAreaCounts(area, handle);
  // Told once the locks are released.
  if (!notice.empty()) TimedNotice(notice.c_str(), 6);
}
