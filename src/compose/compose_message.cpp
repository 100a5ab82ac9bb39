// Writing a new message or a reply: the header, the exchange file, the
// editor, the control information, and the store under the area lock with
// the reply link or the deletion of the original.
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "compose/compose.h"
#include "screen/screen.h"
#include "store/store.h"

namespace {

void CopyField(char* field, size_t size, const char* text) {
  size_t length = strnlen(text, size - 1);
  memcpy(field, text, length);
  field[length] = '\0';
}

// A name or subject from a received message: none of its control bytes
// goes out in the reply.
void CopyReceivedField(char* field, size_t size, const char* text) {
  CopyField(field, size, WithoutControls(std::string(text, strnlen(text, size - 1)), 0).c_str());
}

}  // namespace

std::unique_ptr<XMSG> BuildHeader(const RunState& run, MSGA* handle, MessageText* original, int mode, Area* area,
                                  UMSGID originalUid) {
  auto owned = std::make_unique<XMSG>();
  XMSG* header = owned.get();
  bool netmail = area->kind == AREA_NETMAIL;
  header->attr = area->defaultAttr;
  int nameIndex = run.currentNameIndex >= 0 && run.currentNameIndex < MAX_NAMES ? run.currentNameIndex : 0;
  CopyField(header->from, sizeof header->from, settings.names[nameIndex].name.c_str());
  int akaIndex = run.currentAkaIndex >= 0 && run.currentAkaIndex < MAX_AKAS ? run.currentAkaIndex : 0;
  header->orig = settings.akas[akaIndex];
  if (mode != MODE_NEW && original) {
    const XMSG& o = original->header;
    bool gated = (original->textFlags & TEXT_GATEDREPLY) != 0;
    if (gated && netmail)
      CopyReceivedField(header->to, sizeof header->to, original->replyToName);
    else
      CopyReceivedField(header->to, sizeof header->to, mode == MODE_FOLLOWUP ? o.to : o.from);
    CopyReceivedField(header->subj, sizeof header->subj, o.subj);
    header->replyto = originalUid;
    if (!gated)
      header->dest = mode == MODE_FOLLOWUP ? o.dest : o.orig;
    else if (netmail)
      header->dest = original->replyToAddr;
  }
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  header->date_written = header->date_arrived = TmDate_to_DosDate(&local);
  if (mode == MODE_QUICKREPLY) return owned;

  HeaderResult result = netmail ? EnterHeader(handle, header, true, run.currentAkaIndex) : EnterHeader(handle, header, false, 0);
  if (result == HeaderResult::Abandoned) return nullptr;
  return owned;
}

bool AskZonegate() { return AskYesNo("Send message through zonegate? (y/N)"); }

std::string StoredChrsKludge(const EditSession& session) {
  return session.storeInUtf8 ? "CHRS: UTF-8 4" : LocalChrsKludge();
}

int32_t ComposeMessage(RunState& run, MessageText* original, Area* area, MSGA* handle, int mode,
                       UMSGID originalUid, const char* note) {
  FillRect(5, 0, screenRows - 2, screenCols - 1, settings.colors.msgText, ' ');
  std::unique_ptr<XMSG> owned = BuildHeader(run, handle, mode == MODE_NEW ? nullptr : original, mode, area, originalUid);
  if (!owned) return 0;
  XMSG* header = owned.get();
  bool netmail = area->kind == AREA_NETMAIL;

  EditSession session;
  if (mode != MODE_NEW && original)
    WriteQuoteFile(run, original, area, note, mode, &session);
  else
    WriteNewTemplate(run, header, area, &session);
  // The original keeps its text: the reader's view under this flow is
  // painted from it again when the terminal is resized meanwhile.

  std::string body;
  bool edited = false;
  bool stored = false;
  if (header->attr & MSGFRQ) {
    if (!AskYesNo("Do you want to add a message body? (y/N)")) DiscardExchangeFile(session);
    else edited = EditMessageText(session, area->kind == AREA_ECHOMAIL, OriginText(run.currentAkaIndex).c_str(), &body);
  } else {
    edited = EditMessageText(session, area->kind == AREA_ECHOMAIL, OriginText(run.currentAkaIndex).c_str(), &body);
    if (!edited && !(header->attr & (MSGFILE | MSGFRQ))) {
      TimedNotice("Message aborted", 10);
      return RefreshAreaCounts(area, handle);
    }
  }
  if (!edited) body.clear();
  // Characters the local code page lacks are said before anything is stored;
  // UTF-8 keeps them, with the header, when the user wants it.
  if (edited && session.lost > 0) {
    if (!session.utf8.empty() &&
        AskYesNo(Format("%d character(s) not in code page %s: store the text in UTF-8? (y/N)", session.lost,
                        LocalCodepage().c_str())
                     .c_str())) {
      session.storeInUtf8 = true;
      body = session.utf8;
      HeaderToUtf8(header);
    } else {
      SayCharsLost(session);
    }
  }

  std::string control = BuildControlInfo(mode == MODE_NEW ? nullptr : original, header, netmail);
  std::string chrs = StoredChrsKludge(session);
  if (!chrs.empty()) control += "\x01" + chrs;
  if (netmail) {
    CarbonCopies(area, handle, header, body, chrs);
    ApplyDirectFlag(header, &control);
    ApplyZonegate(header, &control, AskZonegate);
    AddRoutingKludges(header, &control);
  }

  // Questions come before the lock: a tosser waiting for it files incoming
  // mail as bad after a few seconds.
  bool linkOrKill = mode != MODE_NEW && originalUid != 0;
  bool kill = false;
  if (linkOrKill && netmail) {
    kill = settings.killOriginal == 1 ||
           (settings.killOriginal == 2 && AskYesNo("Delete original message? (y/N)"));
  }

  std::optional<FileFault> failure;
  bool killFailed = false;
  bool originalGone = false;
  // The original is held by what was shown: a packer may have renumbered
  // the area while the reply was written, and its old uid names another
  // message then.
  MSGKEY originalKey;
  if (linkOrKill && original && original->key.uid != 0)
    originalKey = original->key;
  else
    linkOrKill = kill = false;
  AreaLock lock(handle, ScreenLockWait());
  const bool locked = lock.Held();
  if (locked) [&] {
        if (linkOrKill) {
          UMSGID now = MsgFindKey(handle, &originalKey) != 0 ? originalKey.uid : 0;
          if (header->replyto == originalUid) header->replyto = now;
          if (now == 0) {
            originalGone = true;
            linkOrKill = false;
          }
        }
        MsgHandle msg{MsgOpenMsg(handle, MOPEN_CREATE, 0)};
        if (!msg) {
          failure = AreaFault("Error creating message!", handle);
          return;
        }
        dword length = (dword)body.size() + 1;
        if (MsgWriteMsg(msg.get(), 0, header, body.c_str(), length, length, (dword)control.size() + 1,
                        control.c_str()) != 0) {
          msg.reset();  // closed before the files are looked at for the cause
          failure = AreaFault("Error writing message!", handle);
          return;
        }
        dword written = msg->msgn ? msg->msgn : handle->high_msg;
        UMSGID replyUid = MsgMsgnToUid(handle, written);
        // The close finishes the write: its failure is the write's.
        if (MsgCloseMsg(msg.release()) != 0) {
          failure = AreaFault("Error writing message!", handle);
          return;
        }
        stored = true;
        area->mailEntered = 1;
        if (!linkOrKill) return;
        if (kill) {
          if (MsgKillKey(handle, &originalKey) == -1) {
            if (msgapierr == MERR_NOENT) originalGone = true;
            else killFailed = true;
          }
        } else if (replyUid != 0) {
          // Only the reply slot is written, into the header as stored.
          MSGEDIT link;
          link.add_reply = replyUid;
          if (MsgEditKey(handle, &originalKey, &link) == -1 && msgapierr == MERR_NOENT) originalGone = true;
        }
      }();
  lock.Release();
  if (locked) {
    ShowFault(failure);
    // The reply is stored; the original it answers, to link or to delete,
    // was removed meanwhile.
    if (stored && originalGone) Notice(kMessageGone);
    if (killFailed) Notice("Can't kill message!");
  }
  if (stored && edited)
    DiscardExchangeFile(session);
  else if (edited)
    ShowTextKept(session);
  return RefreshAreaCounts(area, handle);
}

void ShowTextKept(EditSession& session) {
  Notice(FitFileMessage("Your text is kept in %s", session.path, screenCols - 8).c_str());
  KeepExchangeFile(session);
}
