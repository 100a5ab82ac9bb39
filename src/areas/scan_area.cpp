// Counting one area through the library.
#include "areas/areas.h"
#include "store/store.h"

void ScanArea(Area* area) {
  if (AreaHandle handle{MsgOpenArea(area->path.c_str(), MSGAREA_NORMAL, area->baseType)}) {
    RefreshAreaCounts(area, handle.get());
    return;
  }
  // An area that nobody has written to yet is not an error: it is empty.
  if (msgapierr == MERR_NOENT) {
    area->lastRead = area->msgCount = area->highMsg = area->lowMsg = 0;
    area->scanned = 1;
  }
}
