// Counting a JAM area from its index and the user's lastread record (the
// library's JamCountIndex), and showing the user's new messages. The index
// CRCs of the receivers cannot be trusted (crashmail stores wrong ones), so
// the new messages' own headers say whom they are to.
#include <strings.h>

#include <vector>

#include "areas/areas.h"
#include "store/store.h"

void CountJamIndex(Area* area) {
  JamQuickCount count;
  JamCountIndex(area->path, settings.names[0].name.c_str(), settings.squishOffset, nullptr, &count);
  area->scanned = 1;
  area->lastRead = count.lastRead;
  area->highMsg = count.highMsg;
  area->msgCount = count.msgCount;
  area->lowMsg = count.lowMsg;
}

bool CountJamArea(Area* area, bool personal) {
  CountJamIndex(area);
  if (!personal || area->highMsg <= area->lastRead) return false;
  AreaHandle owned{MsgOpenArea(area->path.c_str(), MSGAREA_NORMAL, area->baseType)};
  MSGA* handle = owned.get();
  if (!handle) return false;
  std::vector<UMSGID> mine;
  dword first = FindLastreadMsg(area, handle);
  UMSGID last = ReadLastread(area);
  for (dword n = first; n <= handle->num_msg; ++n) {
    MsgHandle msg{MsgOpenMsg(handle, MOPEN_READ, n)};
    if (!msg) continue;
    XMSG x;
    bool read = MsgReadMsg(msg.get(), &x, 0, 0, nullptr, 0, nullptr) >= 0;
    UMSGID uid = MsgMsgnToUid(handle, n);
    msg.reset();
    if (!read || uid <= last) continue;
    for (const NameEntry& name : settings.names) {
      if (name.name.empty()) break;
      if (strcasecmp(name.name.c_str(), x.to) == 0) {
        mine.push_back(uid);
        break;
      }
    }
  }
  for (UMSGID id : mine)
    if (ShowPersonalMessage(handle, area, id)) return true;
  return false;
}
