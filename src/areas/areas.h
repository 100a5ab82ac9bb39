// Area selection: the area list screen and the scans.
#pragma once

#include "msgapi/msgapi.h"
#include "startup/settings.h"

// Shared with the area visit: cleared by Alt-L so that the visit opens in
// list mode.
extern bool startInListMode;

Area* AreaListScreen(Area* first, bool picker, Area* current);

void ScanAllAreas(Area* first, bool personal);
void ScanArea(Area* area);
bool CountSquishArea(Area* area, bool personal);
bool PersonalScanArea(MSGA* handle, Area* area);
int ShowPersonal(MSGA* handle, Area* area, UMSGID uid);
// direction -28 next, -29 previous.
Area* NextAreaWithMail(Area* current, int direction);
void RepairSquishIndex(Area* area);
