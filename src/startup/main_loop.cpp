// Between the area list and the area visit until the user leaves.
#include "areas/areas.h"
#include "reader/reader.h"
#include "startup/startup.h"

void RunMainLoop() {
  RunState& run = DispatcherRunState();
  Area* current = FirstArea(settings.areas);
  Command last = Command::LeaveArea;
  for (;;) {
    Area* chosen = nullptr;
    if (last == Command::NextAreaWithMail || last == Command::PreviousAreaWithMail)
      chosen = NextAreaWithMail(current, last);
    // No area with new mail in that direction (or the scan was stopped): the
    // list comes back with the last visited area selected.
    if (last == Command::VisitArea) chosen = run.visitRequest.area;
    if (!chosen) chosen = AreaListScreen(run, FirstArea(settings.areas), false, current);
    if (!chosen) return;
    Command left = RunAreaVisit(run, chosen);
    if (left == Command::Quit) return;
    current = chosen;
    last = left;
  }
}
