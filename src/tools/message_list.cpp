// List mode: the messages of the area one line each, tagging, and the batch
// actions on the tagged messages (delete, move, copy, print, write).
//
// Entries hold UMSGIDs, so a position survives other programs adding or
// removing messages; a batch looks each number up again just before it acts
// and takes the areas' locks per message, never across a box or a key wait.
// A Squish entry's id is read when the entry first comes into view or is
// tagged, so opening the list costs the same in an area of any size.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "finder/finder.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "store/store.h"
#include "tools/tools.h"

namespace {

constexpr uint8_t TAGGED = 0x01;
constexpr uint8_t TO_USER = 0x02;

struct ListEntry {
  UMSGID id = 0;
  uint8_t flags = 0;
  bool haveLine = false;
  std::string line;
  MSGKEY key;  // of a tagged entry: the batch finds it again by it
  bool ignored = false;  // shown collapsed in the reader: Enter opens it in full
};

// The entries of the list, one per message, made as they are first used:
// opening the list of a large area costs only the entries it looks at.
// Iteration visits the entries made so far, in order; the others hold
// nothing (no line, no tag).
class ListEntries {
 public:
  static constexpr size_t kChunk = 256;
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  void clear() {
    chunks_.clear();
    count_ = 0;
  }
  void resize(size_t n) {
    clear();
    count_ = n;
    chunks_.resize((n + kChunk - 1) / kChunk);
  }
  void push_back(const ListEntry& e) {
    if (count_ % kChunk == 0) chunks_.emplace_back();
    ++count_;
    (*this)[count_ - 1] = e;
  }
  ListEntry& operator[](size_t i) {
    std::unique_ptr<ListEntry[]>& chunk = chunks_[i / kChunk];
    if (!chunk) chunk = std::make_unique<ListEntry[]>(kChunk);
    return chunk[i % kChunk];
  }
  const ListEntry& operator[](size_t i) const {
    static const ListEntry none;
    const std::unique_ptr<ListEntry[]>& chunk = chunks_[i / kChunk];
    return chunk ? chunk[i % kChunk] : none;
  }
  struct Iterator {
    ListEntries* list;
    size_t i;
    ListEntry& operator*() { return (*list)[i]; }
    Iterator& operator++() {
      ++i;
      Skip();
      return *this;
    }
    bool operator!=(const Iterator& o) const { return i != o.i; }
    void Skip() {
      while (i < list->count_ && !list->chunks_[i / kChunk]) i = (i / kChunk + 1) * kChunk;
      if (i > list->count_) i = list->count_;
    }
  };
  Iterator begin() {
    Iterator it{this, 0};
    it.Skip();
    return it;
  }
  Iterator end() { return Iterator{this, count_}; }

 private:
  std::vector<std::unique_ptr<ListEntry[]>> chunks_;
  size_t count_ = 0;
};

struct ListState {
  explicit ListState(RunState& state) : run(state) {}
  RunState& run;
  MSGA* handle = nullptr;
  Area* area = nullptr;
  bool sdm = false;
  bool short_ = false;  // from-name and subject only
  ListEntries entries;
  int cursor = 0, top = 0, visible = 0;
  UMSGID builtAt = 0;  // the message current when the list was built
  int builtIndex = 0;  // and its entry
  int cols = 0;        // the width the lines were made for
};

// A screen wider than 80 columns gives its extra columns to the subject (as
// far as a subject goes) and the frame grows with it.
int Extra() { return screenCols > 80 ? screenCols - 80 : 0; }

int Last(const ListState& s) { return (int)s.entries.size() - 1; }

// The number shown and typed for an entry: the file number of a *.MSG
// message, the position in a Squish area.
dword ShownNumber(const ListState& s, int i) { return s.sdm ? s.entries[i].id : (dword)i + 1; }

// The id of entry i, read now if it has not been (Squish).
UMSGID IdOf(ListState& s, int i) {
  ListEntry& e = s.entries[i];
  if (e.id == 0) e.id = MsgMsgnToUid(s.handle, (dword)i + 1);
  return e.id;
}

// Tags entry i (untags with on false). A tagged message is held by its key:
// a packer may renumber the area before the batch runs.
void SetTag(ListState& s, int i, bool on) {
  ListEntry& e = s.entries[i];
  if (!on) {
    e.flags &= (uint8_t)~TAGGED;
    return;
  }
  IdOf(s, i);
  if (!(e.flags & TAGGED)) MsgKeyOf(s.handle, s.sdm ? e.id : (dword)i + 1, &e.key);
  e.flags |= TAGGED;
}

// The current number of entry i: where it was, unless the area changed.
dword NumberOf(ListState& s, int i) {
  UMSGID id = IdOf(s, i);
  if (s.sdm) return MsgUidToMsgn(s.handle, id, UID_EXACT);
  if (id != 0 && MsgMsgnToUid(s.handle, (dword)i + 1) == id) return (dword)i + 1;
  return id ? MsgUidToMsgn(s.handle, id, UID_EXACT) : 0;
}

void Build(ListState& s, dword at) {
  s.entries.clear();
  s.builtAt = MsgMsgnToUid(s.handle, at);
  s.cursor = 0;
  if (s.sdm) {
    // The store's list of file numbers: no file is read.
    for (dword n : MsgListNumbers(s.handle)) s.entries.push_back({n, 0, false, {}, {}});
    for (int i = 0; i <= Last(s); ++i)
      if (s.entries[i].id == s.builtAt) s.cursor = i;
  } else {
    s.entries.resize(s.handle->num_msg);
    if (at >= 1 && at <= s.entries.size()) {
      s.cursor = (int)at - 1;
      s.entries[s.cursor].id = s.builtAt;
    }
  }
  s.builtIndex = s.cursor;
  s.top = std::max(0, s.cursor - std::min(screenRows - 3, (int)s.entries.size()) / 2);
}

// What the keys do, on the bottom row: the capital letters are the batch
// keys on the tagged messages.
constexpr char kHint[] = " Enter: read  Space: tag  Copy Move Delete Print Write  Esc: back  F1: help";

// The frame as high as the screen allows above the hint row, at entry and
// after a resize; the cursor stays on its message, centred when it would
// leave the view.
void LayOut(ListState& s) {
  const int count = (int)s.entries.size();
  s.visible = std::max(0, std::min(screenRows - 3, count));
  if (s.cursor < s.top || s.cursor >= s.top + s.visible) s.top = s.cursor - s.visible / 2;
  s.top = std::clamp(s.top, 0, std::max(0, count - s.visible));
  if (s.cols != screenCols) {
    // Lines made for another width are made again as they come into view.
    for (ListEntry& e : s.entries) e.haveLine = false;
    s.cols = screenCols;
  }
  ClearScreen();
  DrawFrame(0, 0, s.visible + 1, 79 + Extra(), 0, settings.colors.asFrame);
  PrintLine(screenRows - 1, 0, settings.colors.asBar, kHint);
}

bool ToUser(const char* to) {
  for (const NameEntry& n : settings.names) {
    if (n.name.empty()) break;
    if (CompareFolded(n.name.c_str(), to) == 0) return true;
  }
  return false;
}

void FillLine(ListState& s, int i) {
  ListEntry& e = s.entries[i];
  e.haveLine = true;
  dword n = s.sdm ? IdOf(s, i) : NumberOf(s, i);
  MsgHandle msg{n ? MsgOpenMsg(s.handle, MOPEN_READ, n) : nullptr};
  XMSG x;
  // The control information names the charset the header is written in; it
  // is read only when text is converted at all.
  char control[1001] = {};
  int32_t controlLength = msg && LocalCodepageSet() ? MsgGetCtrlLen(msg.get()) : 0;
  if (controlLength < 0 || controlLength > 1000) controlLength = 0;
  if (!msg || MsgReadMsg(msg.get(), &x, 0, 0, nullptr, (dword)controlLength, control) < 0) {
    e.line = "           ** Error reading message! **           ";
    return;
  }
  msg.reset();
  x.from[sizeof x.from - 1] = '\0';
  x.to[sizeof x.to - 1] = '\0';
  x.subj[sizeof x.subj - 1] = '\0';
  HeaderToLocal(&x, control, (size_t)controlLength, s.area);
  long shown = (long)ShownNumber(s, i);
  e.ignored = !s.run.showIgnored && IsIgnored(x, s.area);
  const int subject = 27 + Extra(), shortSubject = 48 + Extra();
  if (e.ignored)
    e.line = Format("   %4ld %-20.20s %-20.20s %-*.*s ", shown, x.from, "ignored", subject, subject, x.subj);
  else if (s.short_)
    e.line = Format("   %4ld %-20.20s %-*.*s ", shown, x.from, shortSubject, shortSubject, x.subj);
  else
    e.line = Format("   %4ld %-20.20s %-20.20s %-*.*s ", shown, x.from, x.to, subject, subject, x.subj);
  if (ToUser(x.to)) e.flags |= TO_USER;
}

// Headers are read only for entries that come into view; three or more at
// once under one lock.
void FillVisible(ListState& s) {
  int missing = 0;
  for (int i = s.top; i < s.top + s.visible && missing < 3; ++i)
    if (!s.entries[i].haveLine) ++missing;
  if (missing == 0) return;
  AreaLock lock(missing >= 3 ? s.handle : nullptr);
  if (missing >= 3) {
    PrintAt(0, 29, settings.colors.asFrame, "[Scanning..]");
    TermPresentIfDue();
  }
  for (int i = s.top; i < s.top + s.visible; ++i)
    if (!s.entries[i].haveLine) FillLine(s, i);
  if (missing >= 3) {
    lock.Release();
    for (int c = 29; c < 41; ++c) PutCell(0, c, settings.colors.asFrame, 0xC4);
  }
}

void Paint(const ListState& s) {
  const ColorScheme& c = settings.colors;
  for (int i = s.top; i < s.top + s.visible; ++i) {
    const ListEntry& e = s.entries[i];
    int attr = i == s.cursor ? c.asHigh : (e.flags & TO_USER) ? c.asSpecial : c.asText;
    int row = i - s.top + 1;
    // The line is cut to the frame, whatever the width of its number.
    std::string text = e.line.substr(0, 78);
    text.resize(78, ' ');
    PrintAt(row, 1, attr, text.c_str());
    if (e.flags & TAGGED) PutCell(row, 2, attr, '*');
  }
}

void Down(ListState& s) {
  if (s.cursor >= Last(s)) return;
  if (++s.cursor >= s.top + s.visible) ++s.top;
}

void Up(ListState& s) {
  if (s.cursor <= 0) return;
  if (--s.cursor < s.top) --s.top;
}

void ClearLines(ListState& s) {
  for (ListEntry& e : s.entries) {
    e.haveLine = false;
    e.line.clear();
  }
}

// The range dialog; false when cancelled.
bool RangeDialog(ListState& s, bool tag) {
  // Any number up to the area's highest fits.
  int width = NumberFieldWidth(s.handle->high_msg);
  WindowHandle w = WindowCreate(8, 21, 15, std::max(47, 40 + width + 1), settings.colors.popFrame, settings.colors.popText,
                           1, 0, ' ');
  WindowOpen(w);
  WindowPrint(w, 1, 2, "Tag/Untag:");
  WindowPrint(w, 3, 2, "Starting msg #");
  WindowPrint(w, 4, 2, "Ending   msg #");
  char from[16] = {}, to[16] = {};
  int field = 0;
  bool apply = false, done = false;
  while (!done) {
    if (field == 0) {
      int rc = EditLine(12, 40, from, width, ALLOW_NUMBER);
      if (rc == 0) field = 1;
      else if (rc == EDIT_ESC) done = true;
    } else {
      int rc = EditLine(13, 40, to, width, ALLOW_NUMBER);
      if (rc == 0) apply = done = true;
      else if (rc == EDIT_ESC) done = true;
      else if (rc == EDIT_UP || rc == EDIT_SHIFT_TAB) field = 0;
    }
  }
  w.Close();
  if (!apply) return false;
  dword start = (dword)atol(from), end = (dword)atol(to);
  AreaLock lock(s.sdm ? nullptr : s.handle);
  for (int i = 0; i <= Last(s); ++i) {
    dword n = ShownNumber(s, i);
    if (n > end) break;
    if (n < start) continue;
    SetTag(s, i, tag);
  }
  return true;
}

enum class Batch { DELETE, MOVE, COPY, PRINT, WRITE };

// The current number of a tagged entry, found again by its key before each
// action; 0 when it is gone.
dword NumberNow(const ListState& s, ListEntry& e) {
  return e.key.uid ? MsgFindKey(s.handle, &e.key) : MsgUidToMsgn(s.handle, e.id, UID_EXACT);
}

// Returns false when the action was cancelled (the list stays as it is);
// the ids of the messages it failed on go to *failedIds, to stay tagged.
bool RunBatch(ListState& s, Batch what, const AreaPicker& pickArea, std::vector<UMSGID>* failedIds) {
  if (what == Batch::DELETE && (settings.flags & CONFIRM_DELETE) &&
      !AskYesNo("Really delete all tagged messages? (y/N)"))
    return false;
  ClearLines(s);

  Area* dest = nullptr;
  MSGA* to = nullptr;
  AreaHandle opened;  // the destination, when it is another area
  if (what == Batch::MOVE || what == Batch::COPY) {
    PushScreen();
    dest = pickArea ? pickArea(what == Batch::MOVE ? "Move the tagged messages to which area?"
                                                   : "Copy the tagged messages to which area?")
                    : nullptr;
    PopScreen();
    if (!dest) return false;
    if (dest != s.area) opened.reset(MsgOpenArea(dest->path.c_str(), MSGAREA_CRIFNEC, dest->baseType));
    to = dest == s.area ? s.handle : opened.get();
    if (!to) {
      Notice(Format("Can't open area (%30s)!", dest->path.c_str()).c_str());
      return false;
    }
  }
  PrintOutput* out = nullptr;
  if (what == Batch::PRINT || what == Batch::WRITE) {
    out = what == Batch::PRINT ? OpenPrinter() : OpenOutputFile(s.run);
    if (!out) return false;
  }

  WindowHandle w = WindowCreate(12, 25, 14, 55, settings.colors.popFrame, settings.colors.popText, 0, 1, ' ');
  WindowOpen(w);
  int count = 0, failed = 0;
  FileFault firstError;
  const ListEntry* current = nullptr;
  auto failWith = [&](const FileFault& fault) {
    if (failed++ == 0) firstError = fault;
    failedIds->push_back(current->id);
  };
  auto fail = [&](const std::string& text) { failWith(FileFault{text, "", 0, ""}); };
  for (ListEntry& e : s.entries) {
    if (!(e.flags & TAGGED)) continue;
    current = &e;
    PrintAt(13, 27, settings.colors.popText, Format("Processing msg# %d", ++count).c_str());
    TermPresentIfDue();
    if (what == Batch::PRINT || what == Batch::WRITE) {
      dword n = NumberNow(s, e);
      // Printed lines are as wide as the page's rule.
      MessagePtr m = n ? LoadMessage(n, s.handle, true, s.area, 79) : nullptr;
      if (!m) {
        fail(n ? Format("Error reading message %d!", (int)n) : std::string(kMessageGone));
        continue;
      }
      WriteMessagePage(s.run, out, s.area, m.get());
      continue;
    }
    // The areas are locked for this one message only.
    AreaLock source(s.handle);
    AreaLock target(source.Held() ? to : nullptr);
    MSGA* refused = !source.Held() ? s.handle : (to && !target.Held()) ? to : nullptr;
    if (refused) {
      bool busy = msgapierr == MERR_SHARE;
      // Read-only or missing files are no lock that waiting ends: say which.
      FileFault fault = AreaFault("Can't lock area!", refused);
      if (busy)
        fail("The area is in use by another program.");
      else
        failWith(fault);
      continue;
    }
    dword n = NumberNow(s, e);
    std::string error;
    if (n == 0) {
      fail(kMessageGone);
    } else if (what == Batch::DELETE) {
      if (MsgKillMsg(s.handle, n) != 0) fail("Error deleting message!");
    } else if (!CopyMessage(s.handle, to, dest, n, what == Batch::MOVE, &error)) {
      fail(error);
    }
  }
  w.Close();
  if (out) CloseOutput(out);
  if (to) RefreshAreaCounts(dest, to);
  opened.reset();
  if (failed > 0) {
    if (failed > 1) firstError.text = Format("%d messages failed: %s", failed, firstError.text.c_str());
    ShowFault(firstError);
  }
  // W says where the text went when the file closes.
  int done = count - failed;
  if (what != Batch::WRITE && done > 0) {
    const char* verb = what == Batch::DELETE ? "deleted" : what == Batch::MOVE ? "moved" : what == Batch::COPY ? "copied" : "printed";
    std::string notice = Format("%d message%s %s", done, done == 1 ? "" : "s", verb);
    if (dest) notice += " to " + dest->tag;
    TimedNotice(notice.c_str(), 6);
  }
  return true;
}

// The messages a batch failed on are tagged again in the rebuilt list, so
// the user can try once more.
void KeepTags(ListState& s, const std::vector<UMSGID>& ids) {
  AreaLock lock(s.sdm ? nullptr : s.handle);
  for (UMSGID id : ids) {
    dword n = id ? MsgUidToMsgn(s.handle, id, UID_EXACT) : 0;
    if (n == 0) continue;
    if (!s.sdm) {
      if (n <= s.entries.size()) SetTag(s, (int)n - 1, true);
      continue;
    }
    for (int i = 0; i <= Last(s); ++i)
      if (s.entries[i].id == n) SetTag(s, i, true);
  }
}

// The entry's message, or the next one after it, or the one before.
dword ChosenNumber(ListState& s, int i) {
  if (dword n = NumberOf(s, i)) return n;
  UMSGID id = IdOf(s, i);
  dword n = MsgUidToMsgn(s.handle, id, UID_NEXT);
  return n ? n : MsgUidToMsgn(s.handle, id, UID_PREV);
}

dword ChosenNumber(MSGA* handle, UMSGID id) {
  dword n = MsgUidToMsgn(handle, id, UID_NEXT);
  return n ? n : MsgUidToMsgn(handle, id, UID_PREV);
}

}  // namespace

int MessageList(RunState& run, MSGA* handle, Area* area, dword current, bool fromAndSubject,
                const AreaPicker& pickArea) {
  ListState s(run);
  s.handle = handle;
  s.area = area;
  s.sdm = (area->baseType & MSGTYPE_SDM) != 0;
  s.short_ = fromAndSubject;
  Build(s, current);
  if (s.entries.empty()) return 0;
  PaintLayer layer([&] {
    LayOut(s);
    FillVisible(s);
    Paint(s);
  });
  LayOut(s);
  for (;;) {
    FillVisible(s);
    Paint(s);
    int key = GetKey();
    const KeyRow<ListKey>* row = FindKey(ListKeys(), key);
    if (!row) continue;
    switch (row->action) {
      case ListKey::Read:
        if (s.entries[s.cursor].ignored) ExpandIgnored(run, area, IdOf(s, s.cursor));
        return (int)ChosenNumber(s, s.cursor);
      case ListKey::ShowIgnored:
        // Ignored messages in full, or collapsed again: every line anew.
        run.showIgnored = !run.showIgnored;
        for (ListEntry& e : s.entries) e.haveLine = false;
        break;
      case ListKey::Back:
        return s.entries.empty() ? 0 : (int)ChosenNumber(s, s.builtIndex);
      case ListKey::Tag:
        SetTag(s, s.cursor, !(s.entries[s.cursor].flags & TAGGED));
        Down(s);
        break;
      case ListKey::Down:
        Down(s);
        break;
      case ListKey::Up:
        Up(s);
        break;
      case ListKey::PageDown:
        s.top += s.visible;
        s.cursor = std::min(s.top, Last(s));
        if (s.top + s.visible > Last(s) + 1) s.top = Last(s) - s.visible + 1;
        break;
      case ListKey::PageUp:
        s.top -= s.visible;
        s.cursor = s.top;
        if (s.top < 0) s.top = s.cursor = 0;
        break;
      case ListKey::First:
        s.cursor = s.top = 0;
        break;
      case ListKey::Last:
        s.cursor = Last(s);
        s.top = Last(s) - s.visible + 1;
        break;
      case ListKey::TagRange:
        RangeDialog(s, key == '+');
        break;
      case ListKey::TagAll:
      case ListKey::UntagAll: {
        // One lock for all ids, so they come from one state of the index.
        AreaLock lock(s.sdm ? nullptr : handle);
        for (int i = 0; i <= Last(s); ++i) {
          SetTag(s, i, row->action == ListKey::TagAll);
        }
        break;
      }
      case ListKey::Copy:
      case ListKey::Move:
      case ListKey::Delete:
      case ListKey::Print:
      case ListKey::Write: {
        ListKey k = row->action;
        Batch what = k == ListKey::Copy    ? Batch::COPY
                     : k == ListKey::Move  ? Batch::MOVE
                     : k == ListKey::Print ? Batch::PRINT
                     : k == ListKey::Write ? Batch::WRITE
                                           : Batch::DELETE;
        UMSGID keep = IdOf(s, s.cursor);
        std::vector<UMSGID> failedIds;
        if (!RunBatch(s, what, pickArea, &failedIds)) break;
        RefreshAreaCounts(area, handle);
        if (handle->num_msg == 0) return 0;
        Build(s, ChosenNumber(handle, keep));
        if (s.entries.empty()) return 0;
        KeepTags(s, failedIds);
        LayOut(s);
        break;
      }
      case ListKey::ShortForm: {
        dword at = MsgUidToMsgn(handle, IdOf(s, s.cursor), UID_EXACT);
        s.short_ = !s.short_;
        Build(s, at);
        if (s.entries.empty()) return 0;
        LayOut(s);
        break;
      }
      case ListKey::Shell:
        RunShell();
        // The terminal may have changed size meanwhile.
        LayOut(s);
        break;
      case ListKey::Help:
        ShowHelp(HELP_MESSAGE_LIST);
        break;
    }
  }
}
