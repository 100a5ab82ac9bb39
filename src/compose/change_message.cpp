// Changing a stored message: its header, and its text unless only the header
// is changed; the old kludges stay behind a fresh MSGID.
#include <cstring>
#include <string>

#include "compose/compose.h"
#include "screen/screen.h"
#include "store/store.h"

namespace {

// The stored header, body and control information of message n, byte for byte.
bool ReadStored(MSGA* handle, dword n, XMSG* header, std::string* body, std::string* control) {
  MsgHandle msg{MsgOpenMsg(handle, MOPEN_READ, n)};
  if (!msg) return false;
  int32_t textLength = MsgGetTextLen(msg.get());
  int32_t controlLength = MsgGetCtrlLen(msg.get());
  bool ok = textLength >= 0 && controlLength >= 0;
  if (ok) {
    body->assign((size_t)textLength, '\0');
    control->assign((size_t)controlLength, '\0');
    ok = MsgReadMsg(msg.get(), header, 0, (dword)textLength, body->data(), (dword)controlLength, control->data()) !=
         -1;
  }
  msg.reset();
  body->resize(strnlen(body->c_str(), body->size()));
  control->resize(strnlen(control->c_str(), control->size()));
  return ok;
}

}  // namespace

void ChangeMessage(const RunState& run, MessageText* message, Area* area, MSGA* handle, bool withText) {
  XMSG& header = message->header;
  if ((header.attr & (MSGSENT | MSGSCANNED)) && !AskYesNo("Message already sent/scanned! Edit anyway? (y/N)"))
    return;
  bool netmail = area->kind == AREA_NETMAIL;
  FillRect(5, 0, screenRows - 2, screenCols - 1, settings.colors.msgText, ' ');
  if (EnterHeader(handle, &header, netmail, netmail ? run.currentAkaIndex : 0) == HeaderResult::Abandoned) return;

  std::string body;
  bool edited = false;
  EditSession session;
  if (withText) {
    WriteChangeFile(message, &session);
    edited = EditMessageText(session, area->kind == AREA_ECHOMAIL, OriginText(run.currentAkaIndex).c_str(), &body);
  }
  // Found again by its key, under the lock: a packer may have renumbered
  // the area while the user worked, and the old uid names another message.
  MSGKEY key = message->key;
  const char* failure = nullptr;
  std::string refusal;
  bool sayLost = false;  // told after the unlock
  dword n = 0;
  XMSG stored = header;
  std::string control;
  AreaLock lock(handle, ScreenLockWait());
  const bool locked = lock.Held();
  if (locked) [&] {
    n = MsgFindKey(handle, &key);
    std::string storedBody, oldControl;
    XMSG storedHeader;
    if (n == 0) {
      failure = kMessageGone;
      return;
    }
    if (!ReadStored(handle, n, &storedHeader, &storedBody, &oldControl)) {
      failure = "Error reading message!";
      return;
    }
    if (!edited) body = storedBody;

    RemoveFromCtrl(oldControl.data(), "FLAGS");
    RemoveFromCtrl(oldControl.data(), "MSGID");
    RemoveFromCtrl(oldControl.data(), "INTL");
    if (netmail) {
      // Points of the old addresses would route the changed message wrongly.
      RemoveFromCtrl(oldControl.data(), "FMPT");
      RemoveFromCtrl(oldControl.data(), "TOPT");
    }
    oldControl.resize(strlen(oldControl.c_str()));
    control = BuildControlInfo(nullptr, &header, netmail) + oldControl;
    if (netmail) {
      ApplyDirectFlag(&header, &control);
      ApplyZonegate(&header, &control, AskZonegate);
      AddRoutingKludges(&header, &control);
    }

    // The message keeps its own charset: what it was read from is what its
    // kludge still says. The stored body is in it already.
    stored = header;
    // Characters the local code page lacks, which the editor kept, go into
    // the message's charset when it has them.
    bool whole = false;
    if (edited && session.lost > 0) {
      whole = message->charset[0] && !session.utf8.empty() && ConvertFromUtf8(session.utf8, message->charset, &body);
      if (!whole && message->charset[0]) {
        refusal = Format("Not changed: the text has characters that %s lacks", message->charset);
        return;
      }
      sayLost = !whole;
    }
    if (!ConvertBackToMessageCharset(message, &storedHeader, &stored, edited && !whole ? &body : nullptr)) {
      refusal = Format("Not changed: the text has characters that %s lacks", message->charset);
      return;
    }
    MSGH* msg = MsgOpenMsg(handle, MOPEN_CREATE, n);
    if (!msg) {
      failure = "Error creating message";
      return;
    }
    dword length = (dword)body.size() + 1;
    if (MsgWriteMsg(msg, 0, &stored, body.c_str(), length, length, (dword)control.size() + 1, control.c_str()) != 0)
      failure = "Error writing Message";
    if (MsgCloseMsg(msg) != 0 && !failure) failure = "Error writing Message";
  }();
  lock.Release();
  if (locked && !failure && refusal.empty()) {
    area->mailEntered = 1;
    if (sayLost) SayCharsLost(session);
    // The reader holds the changed message by its new header and MSGID.
    MsgMakeKey(handle, n, &stored, control.c_str(), (dword)control.size(), &message->key);
    if (edited) DiscardExchangeFile(session);
    return;
  }
  if (failure) Notice(failure);
  if (!refusal.empty()) Notice(refusal.c_str());
  if (edited) ShowTextKept(session);
}

void ReplyInOtherArea(RunState& run, MessageText* original, Area* current, Area* picked) {
  if (!picked || picked == current) return;
  std::string note = Format("--> Note:\nReply to a message in %s.", current->tag.c_str());
  AreaHandle handle{MsgOpenArea(picked->path.c_str(), MSGAREA_CRIFNEC, picked->baseType)};
  if (!handle) {
    Notice("Error opening area");
    return;
  }
  LoadAreaSettings(run, picked);
  ComposeMessage(run, original, picked, handle.get(), MODE_REPLY, 0, note.c_str());
  handle.reset();
  LoadAreaSettings(run, current);
}
