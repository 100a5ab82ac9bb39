// Alt-S and Alt-P: counting every area, optionally showing the user's new
// messages on the way.
#include "areas/areas.h"
#include "screen/screen.h"
#include "store/store.h"

namespace {

// *.MSG areas go through the library; true when a personal display ended
// with ESC.
bool ScanMsgArea(Area* area, bool personal) {
  AreaHandle handle{MsgOpenArea(area->path.c_str(), MSGAREA_NORMAL, area->baseType)};
  if (!handle) {
    // Only a missing base counts as empty and scanned; after any other open error the area keeps
    // its old counts and scanned flag.
    if (msgapierr == MERR_NOENT) {
      area->lastRead = area->msgCount = area->highMsg = area->lowMsg = 0;
      area->scanned = 1;
    }
    return false;
  }
  RefreshAreaCounts(area, handle.get());
  // The counts are refreshed first because PersonalScanArea starts its walk at area->lastRead.
  return personal && PersonalScanArea(handle.get(), area);
}

}  // namespace

void ScanAllAreas(Area* first, bool personal) {
  const ColorScheme& c = settings.colors;
  WindowHandle w = WindowCreate(11, 9, 15, 69, c.popFrame, c.popText, 1, 0, ' ');
  WindowOpen(w);
  // ShowPersonalMessage adds to this counter from all three scan paths, so it is reset once per
  // run, not per area.
  StartPersonalCount();
  bool stopped = false;
  for (Area* a = first; a; a = a->next) {
    if (EscPressed()) {
      stopped = true;
      break;
    }
    WindowPrint(w, 1, 0, Format(" Scanning area: %-43.43s", a->description.c_str()).c_str());
    // An area with neither the SDM nor the JAM bit is counted as Squish.
    bool escaped = (a->baseType & MSGTYPE_SDM)   ? ScanMsgArea(a, personal)
                   : (a->baseType & MSGTYPE_JAM) ? CountJamArea(a, personal)
                                                 : CountSquishArea(a, personal);
    if (escaped) {
      stopped = true;
      break;
    }
  }
  w.Close();
  // An ESC between areas or inside a personal display suppresses the total, which would cover only
  // part of the list.
  if (personal && !stopped) {
    int shown = PersonalCount();
    TimedNotice(shown == 0 ? "Personal scan done: no new messages to you"
                        : Format("Personal scan done: %d message%s to you", shown, shown == 1 ? "" : "s").c_str(),
             6);
  }
}
