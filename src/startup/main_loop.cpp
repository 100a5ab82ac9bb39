// Between the area list and the area visit until the user leaves.
#include "areas/areas.h"
#include "reader/reader.h"
#include "startup/startup.h"

namespace {

constexpr int kCodeAreaList = -3;
constexpr int kCodeLeave = -23;
constexpr int kCodeNextWithMail = -28;
constexpr int kCodePreviousWithMail = -29;

}  // namespace

void RunMainLoop() {
  Area* current = settings.areas;
  int lastCode = kCodeAreaList;
  for (;;) {
    Area* chosen = nullptr;
    if (lastCode == kCodeNextWithMail || lastCode == kCodePreviousWithMail)
      chosen = NextAreaWithMail(current, lastCode);
    // No area with new mail in that direction (or the scan was stopped): the
    // list comes back with the last visited area selected.
    if (!chosen) chosen = AreaListScreen(settings.areas, false, current);
    if (!chosen) return;
    int code = RunAreaVisit(chosen);
    if (code == kCodeLeave) return;
    current = chosen;
    lastCode = code;
  }
}
