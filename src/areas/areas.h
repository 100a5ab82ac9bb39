// Area selection: the area list screen and the scans.
//
//   area_list.cpp      AreaListScreen
//   area_list_keys.cpp AreaListKeys: the list's key table, held against its help page
//   scan_all.cpp       ScanAllAreas (Alt-S, Alt-P)
//   scan_area.cpp      ScanArea: one area counted through the library
//   count_squish.cpp   CountSquishIndex/CountSquishArea: the library's direct count
//   count_jam.cpp      CountJamIndex/CountJamArea: the same for JAM areas
//   personal_scan.cpp  PersonalScanArea for *.MSG areas, ShowPersonalMessage,
//                      PersonalCount
//   next_area.cpp      NextAreaWithMail (+ and - in the reader)
//
// The messages a personal scan finds are shown through the dispatcher
// (Command::ShowPersonal), which runs the reader.
#pragma once

#include <span>
#include <vector>

#include "msgapi/msgapi.h"
#include "model/model.h"
#include "screen/screen.h"

// What a picker is for: its title on the list's frame, and the areas it
// offers (every area when `offer` is null).
struct AreaPickOptions {
  const char* title = nullptr;
  bool (*offer)(const Area* area) = nullptr;
};
// What a key of the area list does.
enum class AreaListKey {
  Move,                 // the key says which way
  Read,                 // the area under the bar, starting in list mode
  ReadWithoutListMode,
  TagSearch,            // the key joins (or edits) the tag search
  Back,                 // a picker gives up; the list shows how to leave
  Exit,
  ScanAll,
  PersonalScan,
  Help,
  Shell,
  Maintain,             // the area under the bar, also a damaged one
  IndexSearch,          // every area at once, from the search index
};
std::span<const KeyRow<AreaListKey>> AreaListKeys();

// The list; the bottom row says the keys. `current` is the area the cursor
// starts on.
Area* AreaListScreen(RunState& run, Area* first, bool picker, Area* current,
                     const AreaPickOptions& options = {});

void ScanAllAreas(Area* first, bool personal);
void ScanArea(Area* area);
bool CountSquishArea(Area* area, bool personal);
// The counting half of CountSquishArea: fills the counts from the index and
// lastread files and, with personal, the ids of new messages to one of the
// user's names, in index order. Shows nothing.
void CountSquishIndex(Area* area, bool personal, std::vector<UMSGID>* mine);
// A JAM area counted from .jdx and .jlr alone; with personal, its new
// messages to one of the user's names are shown (true: the user ended it).
void CountJamIndex(Area* area);
bool CountJamArea(Area* area, bool personal);
bool PersonalScanArea(MSGA* handle, Area* area);
// Shows message `uid` in the reader's personal form through the dispatcher;
// true when the user ended the personal scan there.
bool ShowPersonalMessage(MSGA* handle, Area* area, UMSGID uid);
// How many messages ShowPersonalMessage showed since StartPersonalCount.
void StartPersonalCount();
int PersonalCount();
// direction Command::NextAreaWithMail or Command::PreviousAreaWithMail.
Area* NextAreaWithMail(Area* current, Command direction);
