// The area list: every configured area with its new-mail distance and
// lastread number, the scans, an incremental search by tag, and the picker
// form other commands use to choose a target area.
#include <strings.h>

#include <string>
#include <vector>

#include "areas/areas.h"
#include "screen/screen.h"
#include "store/store.h"

namespace {

constexpr int kSearchMax = 19;
constexpr int kSearchRow = 1;
// Laid out for 80 columns; a wider screen gives its extra columns to the
// description, and what stands right of it moves along.
int Extra() { return screenCols > 80 ? screenCols - 80 : 0; }
int SearchCol() { return 42 + Extra(); }
int FrameRight() { return 79 + Extra(); }
int StarPos() { return 63 + Extra(); }

const char kHeader[] =
    " Area description:                                                New    Last ";

struct ListState {
  explicit ListState(AreaListPlace& at) : place(at) {}
  AreaListPlace& place;      // the run's: the list reopens where it was left
  std::vector<Area*> areas;  // index -> Area, built once per call
  int count = 0;
  int h = 0;
  std::string search;
};

std::string EntryText(const Area* a) {
  const int width = 40 + Extra();
  std::string line;
  if (a->scanned) {
    line = Format(" %-*.*s %-20.20s  %5ld  %5ld  ", width, width, a->description.c_str(), a->tag.c_str(),
                  (long)a->highMsg - (long)a->lastRead, (long)a->lastRead);
  } else {
    line = Format(" %-*.*s %-20.20s      -      -  ", width, width, a->description.c_str(), a->tag.c_str());
  }
  if (a->highMsg > a->lastRead && (int)line.size() > StarPos()) line[(size_t)StarPos()] = '*';
  return line;
}

void PaintEntries(const ListState& s) {
  AreaListPlace& place = s.place;
  const ColorScheme& c = settings.colors;
  for (int i = 0; i < s.h; ++i) {
    int index = place.top + i;
    if (index >= s.count) break;
    PrintAt(2 + i, 1, index == place.cursor ? c.asHigh : c.asText, EntryText(s.areas[index]).c_str());
  }
}

void ClearSearch(ListState& s) {
  s.search.clear();
  std::string line(22, '\xC4');
  PrintMarks(kSearchRow, SearchCol(), settings.colors.asFrame, line.c_str());
}

void ClampTop(const ListState& s) {
  AreaListPlace& place = s.place;
  if (place.top > s.count - s.h) place.top = s.count - s.h;
  if (place.top < 0) place.top = 0;
}

void TagSearch(ListState& s, int key) {
  AreaListPlace& place = s.place;
  if (key == K_BACKSPACE) {
    if (!s.search.empty()) s.search.pop_back();
  } else if (key != 12) {
    if ((int)s.search.size() < kSearchMax) s.search.push_back((char)key);
  }
  PrintAt(kSearchRow, SearchCol(), settings.colors.asFrame,
          Format("[%-20.20s]", s.search.c_str()).c_str());

  int start = 0;
  if (key == 12) {
    if (place.cursor + 1 >= s.count) return;
    start = place.cursor + 1;
  }
  for (int i = start; i < s.count; ++i) {
    const std::string& tag = s.areas[i]->tag;
    if (tag.size() >= s.search.size() &&
        strncasecmp(tag.c_str(), s.search.c_str(), s.search.size()) == 0) {
      place.cursor = place.top = i;
      ClampTop(s);
      return;
    }
  }
}

// The movement keys; false for a key that is not one of them.
bool MoveCursor(ListState& s, int key) {
  AreaListPlace& place = s.place;
  int last = s.count - 1;
  switch (key) {
    case K_HOME:
      place.cursor = 0;
      place.top = 0;
      break;
    case K_END:
      place.cursor = last;
      place.top = s.count - s.h;
      break;
    case K_UP:
      if (place.cursor > 0) {
        --place.cursor;
        if (place.cursor < place.top) place.top = place.cursor;
      } else {
        place.cursor = last;
        place.top = s.count - s.h;
      }
      break;
    case K_DOWN:
      if (place.cursor < last) {
        ++place.cursor;
        if (place.cursor >= place.top + s.h) ++place.top;
      } else {
        place.cursor = 0;
        place.top = 0;
      }
      break;
    case K_PGUP:
      if (place.top == 0) {
        place.cursor = 0;
      } else {
        place.top = place.cursor - s.h;
        if (place.top < 0) place.top = 0;
        if (place.cursor >= place.top + s.h) place.cursor = place.top;
      }
      break;
    case K_PGDN:
      if (place.top == s.count - s.h) {
        place.cursor = last;
      } else {
        place.top += s.h;
        if (place.top > s.count - s.h) place.top = s.count - s.h;
        if (place.cursor < place.top) place.cursor = place.top;
      }
      break;
    default:
      return false;
  }
  if (place.top < 0) place.top = 0;
  ClearSearch(s);
  return true;
}

// The maintenance menu for a listed area, through the dispatcher as the
// reader runs it; the area is opened again afterwards only to count it.
void MaintainListed(Area* area) {
  CommandRecord record;
  record.command = Command::Maintenance;
  record.area = area;
  AreaHandle reopened;
  record.owner = &reopened;
  Dispatch(record);
  if (reopened) RefreshAreaCounts(area, reopened.get());
}

}  // namespace

Area* AreaListScreen(RunState& run, Area* first, bool picker, Area* current, const AreaPickOptions& options) {
  AreaListPlace& place = run.areaList;
  ListState s(place);
  int all = 0;
  for (Area* a = first; a; a = a->next, ++all)
    if (!options.offer || options.offer(a)) s.areas.push_back(a);
  s.count = (int)s.areas.size();
  if (s.count == 0) {
    if (picker && all > 0) Notice(Format("%s No area fits!", options.title ? options.title : "").c_str());
    return nullptr;
  }
  // A picker that offers fewer areas puts the main list's place back however
  // it ends: its cursor counts other rows.
  const bool filtered = s.count != all;

  const int savedCursor = place.cursor;
  const int savedTop = place.top;
  auto restore = [&] {
    place.cursor = savedCursor;
    place.top = savedTop;
  };

  if (filtered) place.cursor = place.top = 0;
  if (current) {
    for (int i = 0; i < s.count; ++i) {
      if (s.areas[i] == current) {
        place.cursor = i;
        break;
      }
    }
  }
  if (place.cursor >= s.count) place.cursor = s.count - 1;
  if (place.cursor < 0) place.cursor = 0;

  // What the keys do, on the bottom row; a key that does nothing here says
  // instead how to leave.
  const char* hint = picker ? " Enter: take this area  ESC: cancel  a-z: find a tag  F1: help"
                            : " Enter: read  Alt-S: scan  Alt-P: mail to you  F1: help  Alt-X: leave";
  auto paintHint = [&](const char* text) { PrintLine(screenRows - 1, 0, settings.colors.asBar, text); };

  // Laid out for the screen's height, at entry and after a resize; the
  // cursor stays on its area. The last row holds the hint.
  auto layOut = [&] {
    s.h = s.count < screenRows - 4 ? s.count : screenRows - 4;
    if (place.cursor < place.top || place.cursor >= place.top + s.h) {
      place.top = place.cursor - s.h / 2;
      if (place.top < 0) place.top = 0;
    }
    ClampTop(s);
    const ColorScheme& c = settings.colors;
    ClearScreen();
    std::string header = kHeader;
    header.insert(18, (size_t)Extra(), ' ');
    PrintAt(0, 1, c.asBar, header.c_str());
    DrawFrame(1, 0, s.h + 2, FrameRight(), 0, c.asFrame);
    if (options.title) PrintAt(1, 2, c.asFrame, Format(" %.36s ", options.title).c_str());
    if (!s.search.empty())
      PrintAt(kSearchRow, SearchCol(), c.asFrame, Format("[%-20.20s]", s.search.c_str()).c_str());
    paintHint(hint);
  };
  PaintLayer layer([&] {
    layOut();
    PaintEntries(s);
  });
  layOut();

  bool leaveShown = false;
  for (;;) {
    PaintEntries(s);
    int key = GetKey();
    if (leaveShown) {
      paintHint(hint);
      leaveShown = false;
    }
    if (key == K_LEAVE) {
      if (picker) restore();
      return nullptr;
    }
    const KeyRow<AreaListKey>* row = FindKey(AreaListKeys(), key);
    AreaListKey action = row ? row->action : AreaListKey::Back;
    if (!row) {
      if ((key >= 32 && key <= 122) || key == K_BACKSPACE || key == 12) action = AreaListKey::TagSearch;
      else continue;
    }
    switch (action) {
      case AreaListKey::Move:
        MoveCursor(s, key);
        break;
      case AreaListKey::Read: {
        Area* chosen = s.areas[place.cursor];
        run.startInListMode = true;
        if (picker) restore();
        return chosen;
      }
      case AreaListKey::ReadWithoutListMode: {
        Area* chosen = s.areas[place.cursor];
        run.startInListMode = false;
        if (filtered) restore();
        return chosen;
      }
      case AreaListKey::Back:
        if (picker) {
          restore();
          return nullptr;
        }
        paintHint(" Alt-X leaves Kelpo; Enter reads the area under the bar; F1 lists every key");
        leaveShown = true;
        break;
      case AreaListKey::Exit:
        if (picker) break;
        if (!(settings.flags & CONFIRM_EXIT) || AskYesNo("Sure you want to leave Kelpo? (y/N)"))
          return nullptr;
        break;
      case AreaListKey::ScanAll:
        ScanAllAreas(first, false);
        paintHint(hint);
        break;
      case AreaListKey::PersonalScan:
        if (!picker) ScanAllAreas(first, true);
        paintHint(hint);
        break;
      case AreaListKey::IndexSearch: {
        // The indexed search; a message chosen there is read in its area.
        if (picker) break;
        CommandRecord record;
        record.command = Command::IndexSearch;
        if (Dispatch(record) == Command::VisitArea && run.visitRequest.area) {
          run.startInListMode = true;
          return run.visitRequest.area;
        }
        break;
      }
      case AreaListKey::Help:
        ShowHelp(HELP_AREA_LIST);
        break;
      case AreaListKey::Shell:
        RunShell();
        break;
      case AreaListKey::Maintain:
        // Maintenance of the area under the bar, also of one that cannot
        // be entered (a damaged base).
        if (picker) break;
        MaintainListed(s.areas[place.cursor]);
        layOut();
        break;
      case AreaListKey::TagSearch:
        TagSearch(s, key);
        break;
    }
  }
}
