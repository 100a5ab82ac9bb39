// Area selection: the area list screen and the scans.
//
//   area_list.cpp      AreaListScreen, the start-in-list-mode flag
//   scan_all.cpp       ScanAllAreas (Alt-S, Alt-P)
//   scan_area.cpp      ScanArea: one area counted through the library
//   count_squish.cpp   CountSquishIndex/CountSquishArea: straight from .sqi/.sql
//   personal_scan.cpp  PersonalScanArea for *.MSG areas
//   show_personal.cpp  ShowPersonal: one message in the reader's personal form
//   next_area.cpp      NextAreaWithMail (+ and - in the reader)
//   repair_index.cpp   RepairSquishIndex after an area shrank
#pragma once

#include <vector>

#include "msgapi/msgapi.h"
#include "model/model.h"

// Shared with the area visit: cleared by Alt-L so that the visit opens in
// list mode.
extern bool startInListMode;

Area* AreaListScreen(Area* first, bool picker, Area* current);

void ScanAllAreas(Area* first, bool personal);
void ScanArea(Area* area);
bool CountSquishArea(Area* area, bool personal);
// The counting half of CountSquishArea: fills the counts from the index and
// lastread files and, with personal, the ids of new messages to one of the
// user's names, in index order. Shows nothing.
void CountSquishIndex(Area* area, bool personal, std::vector<UMSGID>* mine);
bool PersonalScanArea(MSGA* handle, Area* area);
int ShowPersonal(MSGA* handle, Area* area, UMSGID uid);
// direction -28 next, -29 previous.
Area* NextAreaWithMail(Area* current, int direction);
void RepairSquishIndex(Area* area);
