// The personal scan of an open *.MSG area: every message from the lastread
// one up whose addressee is one of the user's names.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "areas/areas.h"
#include "message/message.h"
#include "screen/screen.h"

bool PersonalScanArea(MSGA* handle, Area* area) {
  WindowHandle w = WindowCreate(17, 5, 19, 73, 0x70, 0x70, 0, 0, ' ');
  WindowOpen(w);
  bool escaped = false;
  // Message 0 is no message; the walk starts at the first real number.
  dword from = area->lastRead > 0 ? (dword)area->lastRead : 1;
  for (dword n = from; n <= handle->high_msg && n != 0; ++n) {
    if (EscPressed()) {
      escaped = true;
      break;
    }
    // Only the header is read: a read-only open is enough and works on bases
    // we may not write to.
    MsgHandle msg{MsgOpenMsg(handle, MOPEN_READ, n)};
    if (!msg) continue;
    XMSG header;  // zero-filled by its initialisers
    // The control information names the charset the names are written in.
    char control[1001] = {};
    int32_t controlLength = MsgGetCtrlLen(msg.get());
    if (controlLength < 0 || controlLength > 1000) controlLength = 0;
    int32_t got = MsgReadMsg(msg.get(), &header, 0, 0, nullptr, (dword)controlLength, control);
    msg.reset();
    if (got == -1) continue;

    char to[sizeof header.to + 1];
    std::memcpy(to, header.to, sizeof header.to);
    to[sizeof header.to] = '\0';
    header.from[sizeof header.from - 1] = '\0';
    header.subj[sizeof header.subj - 1] = '\0';
    HeaderToLocal(&header, control, (size_t)controlLength, area);
    if (LocalCodepageSet()) std::snprintf(to, sizeof to, "%s", header.to);
    WindowPrint(w, 0, 0, Format("%li %-36.36s ", (long)n, to).c_str());
    for (const NameEntry& name : settings.names) {
      if (name.name.empty()) break;
      if (CompareFolded(name.name.c_str(), to) != 0) continue;
      if (!((settings.flags & PERSONAL_SKIP_RECEIVED) && (header.attr & MSGREAD)) &&
          ShowPersonalMessage(handle, area, (UMSGID)n))
        escaped = true;
      break;
    }
    if (escaped) break;
  }
  w.Close();
  return escaped;
}

namespace {
int shownInScan = 0;  // since the scan began, for its closing notice
}  // namespace

void StartPersonalCount() { shownInScan = 0; }

int PersonalCount() { return shownInScan; }

bool ShowPersonalMessage(MSGA* handle, Area* area, UMSGID uid) {
  ++shownInScan;
  CommandRecord record;
  record.command = Command::ShowPersonal;
  record.area = area;
  record.handle = handle;
  record.uid = uid;
  record.personal = true;
  return Dispatch(record) == Command::LeaveArea;
}
