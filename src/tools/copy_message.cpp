// Copies of messages into another area (or the same one): the list mode's
// batch copy and move, and the reader's move/copy command. A move deletes
// its source only after the copy is completely written and closed.
#include <strings.h>

#include <cstring>
#include <string_view>

#include "screen/screen.h"
#include "store/store.h"
#include "tools/tools.h"

namespace {

bool IsTrailingSpace(char c) { return c == ' ' || c == '\r' || c == '\t' || c == '\n'; }

// Drops the routing lines a mail processor adds at the end (SEEN-BY, PATH
// and Via kludges, empty lines), never the first line; the text ends with
// one CR.
std::string TrimTransport(const char* body) {
  std::string t = body ? body : "";
  if (t.empty()) return t;
  for (;;) {
    while (!t.empty() && IsTrailingSpace(t.back())) t.pop_back();
    size_t start = t.rfind('\r');
    if (start == std::string::npos) break;  // the first line stays
    size_t p = start + 1;
    while (p < t.size() && (t[p] == '\n' || t[p] == '\x8D')) ++p;
    std::string_view line(t.data() + p, t.size() - p);
    bool transport = line.empty() || line.substr(0, 7) == "SEEN-BY" ||
                     (line.size() > 1 && line[0] == '\x01' &&
                      (strncasecmp(line.data() + 1, "via", 3) == 0 || line.substr(1, 4) == "PATH"));
    if (!transport) break;
    t.erase(start);
  }
  if (t.empty()) return t;
  return t + '\r';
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
  else ErrorBox(text.c_str(), -1, 0, 0);
}

bool WriteNew(MSGA* to, XMSG* header, const std::string& text, const char* control, const char* createError,
              std::string* error = nullptr) {
  MSGH* h = MsgOpenMsg(to, MOPEN_CREATE, 0);
  if (!h) {
    Report(error, createError);
    return false;
  }
  dword len = text.empty() ? 0 : (dword)text.size() + 1;
  dword clen = control && *control ? (dword)strlen(control) + 1 : 0;
  if (MsgWriteMsg(h, 0, header, len ? text.c_str() : nullptr, len, len, clen, clen ? control : nullptr) != 0) {
    MsgCloseMsg(h);
    Report(error, "Error writing message!");
    return false;
  }
  if (MsgCloseMsg(h) != 0) {
    Report(error, "Error closing message!");
    return false;
  }
  return true;
}

// The menu of the reader's command: 'm', 'c', 'f' or 0 for ESC.
int AskAction() {
  Window* w = WindowCreate(10, 19, 14, 60, settings.colors.popFrame, settings.colors.popText, 0, 0, ' ');
  WindowOpen(w);
  WindowPrint(w, 1, 1, "    [M]ove, [C]opy or [F]orward?");
  int key;
  do key = GetKey();
  while (!strchr("mMcCfF", key ? key : 1) && key != K_ESC);
  WindowClose(w);
  return key == K_ESC ? 0 : key | 0x20;
}

}  // namespace

bool CopyMessage(MSGA* from, MSGA* to, Area* toArea, dword msgn, bool kill, std::string* error) {
  MessageText* m = LoadMessage(msgn, from, false, nullptr);
  if (!m) {
    Report(error, Format("Error reading message %d!", (int)msgn));
    return false;
  }
  std::string body = TrimTransport(m->body);
  m->header.attr = toArea->defaultAttr;
  ClearLinks(&m->header);
  bool ok = WriteNew(to, &m->header, body, m->control, "Error writing message!", error);
  if (ok) {
    toArea->mailEntered = 1;
    if (kill && MsgKillMsg(from, msgn) != 0) Report(error, "Error deleting message!");
  }
  FreeMessage(m);
  return ok;
}

void MoveCopyForward(MSGA* handle, Area* area, const AreaPicker& pickArea) {
  const UMSGID uid = MsgMsgnToUid(handle, handle->cur_msg);
  int action = AskAction();
  if (action == 0) return;
  if (action == 'f') {
    // Forwarding writes a new header through the compose screens.
    Beep();
    return;
  }
  MessageText* m = LoadMessage(handle->cur_msg, handle, false, area);
  if (!m) {
    ErrorBox("Error reading Message!", -1, 0, 0);
    return;
  }
  std::string body = TrimTransport(m->body);
  ClearLinks(&m->header);
  PushScreen();
  ClearScreen();
  Area* dest = pickArea();
  PopScreen();
  if (!dest) {
    FreeMessage(m);
    return;
  }
  m->header.attr = dest->defaultAttr;
  MSGA* to = handle;
  if (dest != area) {
    to = MsgOpenArea(dest->path.c_str(), MSGAREA_CRIFNEC, dest->baseType);
    if (!to) {
      ErrorBox("Error opening area!", -1, 0, 0);
      FreeMessage(m);
      return;
    }
  }
  std::string note;
  if (settings.flags & MOVE_NOTES)
    note = Format(action == 'm' ? "--> Note:\rMoved (from: %s) by %s using Kelpo.\r\r"
                                : "--> Note:\rCopied (from: %s) by %s using Kelpo.\r\r",
                  area->tag.c_str(), settings.names[0].name.c_str());

  if (LockAreaWithRetry(to)) {
    if (WriteNew(to, &m->header, note + body, m->control, "Error creating message!")) {
      dest->mailEntered = 1;
      if (action == 'm') {
        // Numbers may have moved meanwhile; a source another program
        // deleted is simply not found.
        dword n = MsgUidToMsgn(handle, uid, UID_EXACT);
        if (n != 0 && MsgKillMsg(handle, n) != 0) ErrorBox("Error deleting message!", -1, 0, 0);
      }
    }
    MsgUnlock(to);
  }
  if (to != handle) {
    RefreshAreaCounts(dest, to);
    MsgCloseArea(to);
  }
  FreeMessage(m);
  RefreshAreaCounts(area, handle);
}
