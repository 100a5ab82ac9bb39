// Counting a Squish area straight from its index and lastread files (the
// library's SquishCountIndex), and showing the user's new messages found so.
#include <vector>

#include "areas/areas.h"
#include "store/store.h"

// Counts an area from its index, with the hashes of the user's names when personal messages are
// wanted, and stores the results in the area. CountSquishArea builds on it and opens the area only
// when some were found, showing them in turn until one ends the scan.
void CountSquishIndex(Area* area, bool personal, std::vector<UMSGID>* mine) {
  std::vector<dword> hashes;
  if (personal) {
    for (const NameEntry& n : settings.names) {
      if (n.name.empty()) break;
      hashes.push_back(n.hash);
    }
  }
  SquishQuickCount count;
  SquishCountIndex(area->path, settings.squishOffset, personal ? &hashes : nullptr, &count);
  area->scanned = 1;
  area->lastRead = count.lastRead;
  area->highMsg = count.highMsg;
  area->msgCount = count.msgCount;
  area->lowMsg = count.lowMsg;
  // mine is filled only when lowMsg is 1; otherwise it is left unchanged.
  if (mine && count.lowMsg == 1) *mine = std::move(count.toNames);
}

bool CountSquishArea(Area* area, bool personal) {
  std::vector<UMSGID> mine;
  CountSquishIndex(area, personal, &mine);
  if (mine.empty()) return false;
  AreaHandle handle{MsgOpenArea(area->path.c_str(), MSGAREA_CRIFNEC, area->baseType)};
  if (!handle) return false;
  for (UMSGID id : mine)
    if (ShowPersonalMessage(handle.get(), area, id)) return true;
  return false;
}
