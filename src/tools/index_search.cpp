// The indexed search over every area: a query line, and its hits as a list
// across areas, newest first. Each hit is checked against its base when it
// comes into view, so a message changed or gone since it was indexed is
// never offered.
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>

#include "finder/finder.h"
#include "screen/screen.h"
#include "tools/tools.h"

namespace {

constexpr size_t kMaxHits = 2000;
constexpr int kCatchUpMs = 2000;
constexpr int kQueryRow = 1;
constexpr int kQueryCol = 7;
// The field starts at column 7, so its 70 cells end at column 76. The edit buffer is one byte
// longer for the closing NUL.
constexpr int kQueryMax = 70;

// The query last run, offered again.
std::string lastQuery;

const char* const kSyntax[] = {
    "Words are found in any case, in every area; all of them must be there.",
    "",
    "  \"two words\"      a phrase",
    "  from:name        the sender (to: the addressee, subj: the subject)",
    "  area:FIDO.*      areas whose tag matches (* stands for any text)",
    "  date:2024-03     a year, month or day; a range as 2024-01..2024-06",
    "  -word            messages without it      word*  words that begin so",
    "",
    "Enter runs the query, Esc goes back.",
};

void PaintQueryScreen(const char* query) {
  const ColorScheme& colors = settings.colors;
  ClearScreen();
  std::string title = " Search all areas";
  if (IndexBusy()) title += "  (the index is being brought up to date)";
  PrintLine(0, 0, colors.msgBar, title.c_str());
  PrintAt(kQueryRow, 1, colors.msgHeader, "Find:");
  PrintAt(kQueryRow, kQueryCol, colors.msgText, Format("%-*.*s", kQueryMax, kQueryMax, query).c_str());
  int row = 3;
  for (const char* line : kSyntax) PrintAt(row++, 1, colors.msgText, line);
  PrintLine(screenRows - 1, 0, colors.msgBar, " Enter: search   Esc: back   F1: help");
}

// `hits` and `numbers` run in parallel: entry i of one belongs to entry i of the other, so both
// must grow and shrink together.
struct HitList {
  std::vector<IndexHit> hits;
  std::vector<dword> numbers;  // 0: not yet checked
  std::map<Area*, MSGA*> handles;
  Area* currentArea = nullptr;
  MSGA* currentHandle = nullptr;

  MSGA* Handle(Area* area) {
    // The caller's open handle serves its own area and stays out of `handles`, so the destructor
    // does not close it.
    if (area == currentArea && currentHandle) return currentHandle;
    auto at = handles.find(area);
    if (at != handles.end()) return at->second;
    MSGA* h = MsgOpenArea(area->path.c_str(), MSGAREA_NORMAL, area->baseType);
    // A failed open is stored too, as null, so the area is not opened again for each of its hits.
    handles[area] = h;
    return h;
  }
  // Checks the hits from `first` until n of them are good, dropping the
  // stale ones.
  void Check(size_t first, size_t n) {
    // The index moves on only past a good hit. With first 0 and n 25, a stale hit at 3 is erased,
    // the old hit 4 slides into place 3 and is checked next. The loop ends with 25 good hits or at
    // the end of the list.
    for (size_t i = first; i < hits.size() && i < first + n;) {
      if (numbers[i] != 0) {
        ++i;
        continue;
      }
      dword msgn = CheckHit(hits[i], Handle(hits[i].area));
      if (msgn != 0) {
        numbers[i++] = msgn;
      } else {
        hits.erase(hits.begin() + (long)i);
        numbers.erase(numbers.begin() + (long)i);
      }
    }
  }
  ~HitList() {
    for (auto& [area, h] : handles)
      if (h) MsgCloseArea(h);
  }
};

std::string HitLine(const IndexHit& h) {
  return Format(" %-16.16s %s  %-20.20s  %s", h.area->tag.c_str(), IndexDateText(h.date).c_str(), h.from.c_str(),
                h.subj.c_str());
}

}  // namespace

// `found` is filled only when the result is true; after Esc or an unopened index it is left as it
// was.
bool IndexSearch(Area* currentArea, MSGA* currentHandle, FoundMessage* found) {
  if (!IndexIsOpen()) {
    std::string why = IndexNotice().empty() ? "The search index could not be opened" : IndexNotice();
    Notice(why.c_str());
    return false;
  }
  char query[kQueryMax + 1] = {};
  std::snprintf(query, sizeof query, "%s", lastQuery.c_str());
  PushScreen();
  bool chosen = false;
  // Captured by reference, so a repaint shows the buffer as it is at that moment.
  PaintLayer layer([&query] { PaintQueryScreen(query); });
  for (;;) {
    PaintQueryScreen(query);
    SetCursorShape(2);
    int code = EditLine(kQueryRow, kQueryCol, query, kQueryMax, "", HELP_INDEX_SEARCH);
    SetCursorShape(0);
    const KeyRow<QueryKey>* row = FindKey(QueryKeys(), FieldExitKey(code));
    if (!row) continue;  // the query line again
    if (row->action == QueryKey::Close) break;
    // Kept before parsing, so a query with an error is offered again as well.
    lastQuery = query;
    Query q = ParseQuery(query);
    if (!q.error.empty()) {
      Notice(q.error.c_str());
      continue;
    }
    // Mail that came in a moment ago is indexed first, if that is quick.
    IndexCatchUp(kCatchUpMs, KeyWaiting);
    // Lives for one pass of the loop: going back to the query or leaving closes the areas opened
    // for its hits.
    HitList list;
    list.currentArea = currentArea;
    list.currentHandle = currentHandle;
    list.hits = FindMessages(q, kMaxHits);
    list.numbers.assign(list.hits.size(), 0);
    // Checked before the test for an empty list: when every hit is stale, all are dropped here and
    // the user gets the notice, not an empty list.
    list.Check(0, (size_t)screenRows);
    if (list.hits.empty()) {
      Notice("No messages found");
      continue;
    }
    ListScreenSpec spec;
    spec.title = Format(" Found: %s%s", query, list.hits.size() >= kMaxHits ? "  (the newest only)" : "");
    spec.hint = " Enter: read the message   Esc: back to the query   F1: help";
    // Asked anew through the reference, because `prepare` may drop hits while the list is on
    // screen.
    spec.count = [&list] { return list.hits.size(); };
    spec.line = [&list](size_t i) { return HitLine(list.hits[i]); };
    spec.prepare = [&list](size_t first, size_t n) { list.Check(first, n); };
    spec.helpPage = HELP_INDEX_SEARCH;
    long pick = RunListScreen(spec);
    // Without a valid pick the loop returns to the query line, its text still in place.
    if (pick >= 0 && (size_t)pick < list.hits.size()) {
      found->area = list.hits[(size_t)pick].area;
      found->uid = list.hits[(size_t)pick].uid;
      chosen = true;
      break;
    }
  }
  PopScreen();
  return chosen;
}
