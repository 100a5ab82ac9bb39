// The text search: its dialog, and the run over the current area or all
// areas, showing each hit in the reader with its lines marked.
#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

#include "screen/screen.h"
#include "store/store.h"
#include "tools/tools.h"


namespace {

constexpr int BULLET = 7;
// Text beyond this many bytes of a message is not searched.
constexpr int kMaxBody = 64000;

enum class DialogEnd { LEAVE, START };

// The letters have fixed places, so From and Body alone give "F", two spaces, "B".
std::string FieldsText(const SearchLine& l) {
  std::string t = "    ";
  if (l.from) t[0] = 'F';
  if (l.to) t[1] = 'T';
  if (l.subject) t[2] = 'S';
  if (l.body) t[3] = 'B';
  return t;
}

int UsedLines(const SearchState& search) {
  int n = 0;
  while (n < SEARCH_LINES && !search.lines[n].text.empty()) ++n;
  return n;
}

// The area's saved search replaces the table when it has one.
void LoadSavedSearch(SearchState& search) {
  if (AreaTexts.savedSearch[0].size() < 3) return;
  for (SearchLine& l : search.lines) l = SearchLine{};
  search.allAreas = AreaTexts.savedAllAreas != 0;
  search.allMessages = AreaTexts.savedAllMessages != 0;
  for (int i = 0; i < SEARCH_LINES; ++i) {
    std::string s = AreaTexts.savedSearch[i];
    if (s.size() < 3) break;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    std::string text = s.substr(0, 20);
    text.erase(text.find_last_not_of(' ') + 1);
    SearchLine& l = search.lines[i];
    l.text = text;
    std::string fields = s.size() > 21 ? s.substr(21, 4) : "";
    l.from = fields.find('F') != std::string::npos;
    l.to = fields.find('T') != std::string::npos;
    l.subject = fields.find('S') != std::string::npos;
    l.body = fields.find('B') != std::string::npos;
  }
}

void SaveSearch(const SearchState& search, Area* area) {
  ShowFault(SaveSearchSettings(area, search.allAreas, search.allMessages, search.lines, UsedLines(search)));
}

// The dialog is laid out for its window at rows 5-22, columns 6-67; a resize
// that centres the window again moves every place in it by as much.
Window* dialogWindow = nullptr;
int R(int row) { return row + (dialogWindow ? dialogWindow->top - 5 : 0); }
int C(int col) { return col + (dialogWindow ? dialogWindow->left - 6 : 0); }

void DrawBullets(const SearchState& search, int focusGroup) {
  PutCell(R(8), C(12), focusGroup == 0 ? 112 : 7, !search.allAreas ? BULLET : ' ');
  PutCell(R(9), C(12), focusGroup == 0 ? 112 : 7, search.allAreas ? BULLET : ' ');
  PutCell(R(12), C(12), focusGroup == 1 ? 112 : 7, !search.allMessages ? BULLET : ' ');
  PutCell(R(13), C(12), focusGroup == 1 ? 112 : 7, search.allMessages ? BULLET : ' ');
}

void DrawLine(const SearchState& search, int i) {
  const SearchLine& l = search.lines[i];
  PrintAt(R(8 + i), C(37), 7, Format("%-20.20s", l.text.c_str()).c_str());
  PrintAt(R(8 + i), C(59), 7, FieldsText(l).c_str());
}

void DrawDialog(const SearchState& search) {
  DrawFrame(R(7), C(9), R(10), C(34), 0, 3);
  FillRect(R(8), C(10), R(9), C(33), 7, ' ');
  PrintAt(R(7), C(11), 3, " Areas: ");
  PrintAt(R(8), C(11), 7, "( ) Current Area only");
  PrintAt(R(9), C(11), 7, "( ) All Areas");
  DrawFrame(R(11), C(9), R(14), C(34), 0, 3);
  FillRect(R(12), C(10), R(13), C(33), 7, ' ');
  PrintAt(R(11), C(11), 3, " Messages: ");
  PrintAt(R(12), C(11), 7, "( ) From Lastread");
  PrintAt(R(13), C(11), 7, "( ) All Messages");
  DrawFrame(R(7), C(35), R(18), C(64), 0, 3);
  FillRect(R(8), C(36), R(17), C(63), 7, ' ');
  PrintAt(R(7), C(37), 3, " Search for: ");
  PrintAt(R(7), C(58), 3, " in: ");
  for (int i = 0; i < SEARCH_LINES; ++i) DrawLine(search, i);
  DrawBullets(search, 2);
}

// Focus: 0 the areas group, 1 the messages group, 2 the text lines.
struct Focus {
  int group = 2;
  int line = 0;
  // True while the line's F/T/S/B letters have the focus, false while its text is being edited.
  bool onFields = false;
};

DialogEnd RunDialog(SearchState& search, Area* area) {
  Focus f;
  // After a resize the dialog comes back inside its window with what it holds.
  PaintLayer layer(dialogWindow, [&f, &search] {
    DrawDialog(search);
    if (f.group < 2) DrawBullets(search, f.group);
  });
  DrawDialog(search);
  for (;;) {
    if (f.group < 2) {
      bool& choice = f.group == 0 ? search.allAreas : search.allMessages;
      DrawBullets(search, f.group);
      SetCursorPos(R(f.group == 0 ? (choice ? 9 : 8) : (choice ? 13 : 12)), C(12));
      const KeyRow<SearchKey>* row = FindKey(SearchChoiceKeys(), GetKey());
      if (!row) continue;
      switch (row->action) {
        case SearchKey::Switch:
          choice = !choice;
          break;
        case SearchKey::NextGroup:
          f.group = f.group == 0 ? 1 : 2;
          break;
        case SearchKey::PreviousGroup:
          f.group = f.group == 1 ? 0 : 2;
          break;
        case SearchKey::Start:
          DrawBullets(search, 2);
          return DialogEnd::START;
        case SearchKey::Close:
          choice = false;
          DrawBullets(search, 2);
          return DialogEnd::LEAVE;
        case SearchKey::Save:
          SaveSearch(search, area);
          break;
        case SearchKey::Help:
          ShowHelp(HELP_SEARCH);
          break;
        default:
          break;
      }
      if (f.group == 2) {
        DrawBullets(search, 2);
        f.line = 0;
        f.onFields = false;
      }
      continue;
    }

    SearchLine& l = search.lines[f.line];
    SearchKey action;
    if (!f.onFields) {
      char text[21] = {};
      snprintf(text, sizeof text, "%s", l.text.c_str());
      int code = EditLine(R(8 + f.line), C(37), text, 20, "");
      // A new text is looked for in subjects and bodies until the user
      // says otherwise: a search that looks nowhere finds nothing.
      if (l.text.empty() && text[0] && !l.from && !l.to && !l.subject && !l.body) l.subject = l.body = true;
      l.text = text;
      DrawLine(search, f.line);
      const KeyRow<SearchKey>* row = FindKey(SearchTextKeys(), FieldExitKey(code));
      if (!row) continue;  // the same line again
      action = row->action;
      if (action == SearchKey::Forward) {
        f.onFields = true;
        continue;
      }
      if (action == SearchKey::Back) {
        f.line = (f.line + SEARCH_LINES - 1) % SEARCH_LINES;
        f.onFields = true;
        continue;
      }
    } else {
      WindowHandle w = WindowCreate(R(f.line + 7), C(65), R(f.line + 12), C(77), 3, 7, 0, 0, ' ');
      WindowOpen(w);
      WindowPrint(w, 0, 1, "[F]rom");
      WindowPrint(w, 1, 1, "[T]o");
      WindowPrint(w, 2, 1, "[S]ubject");
      WindowPrint(w, 3, 1, "[B]ody");
      const KeyRow<SearchKey>* row = nullptr;
      while (!row) {
        SetCursorPos(R(8 + f.line), C(59));
        row = FindKey(SearchFieldKeys(), GetKey());
        if (!row) continue;
        bool* field = row->action == SearchKey::From      ? &l.from
                      : row->action == SearchKey::To      ? &l.to
                      : row->action == SearchKey::Subject ? &l.subject
                      : row->action == SearchKey::Body    ? &l.body
                                                          : nullptr;
        if (field) {
          *field = !*field;
          DrawLine(search, f.line);
          row = nullptr;
        }
      }
      action = row->action;
      w.Close();
      if (action == SearchKey::Forward) {
        f.line = (f.line + 1) % SEARCH_LINES;
        f.onFields = false;
        continue;
      }
      if (action == SearchKey::Back) {
        f.onFields = false;
        continue;
      }
    }
    switch (action) {
      case SearchKey::NextGroup:
        f.group = 0;
        break;
      case SearchKey::PreviousGroup:
        f.group = 1;
        break;
      case SearchKey::Start:
        return DialogEnd::START;
      case SearchKey::Close:
        return DialogEnd::LEAVE;
      case SearchKey::Clear:
        for (int i = 0; i < SEARCH_LINES && !search.lines[i].text.empty(); ++i) {
          search.lines[i] = SearchLine{};
          DrawLine(search, i);
        }
        f.line = 0;
        f.onFields = false;
        break;
      case SearchKey::Save:
        SaveSearch(search, area);
        break;
      case SearchKey::Help:
        ShowHelp(HELP_SEARCH);
        break;
      default:
        break;
    }
  }
}

// The search texts prepared for the messages of one charset, searched as
// they are stored; none when its characters may take several bytes.
struct CharsetPatterns {
  std::string charset;
  bool byTable = false;
  SearchPattern patterns[SEARCH_LINES];
};

struct Run {
  explicit Run(RunState& runState) : state(runState) {}
  RunState& state;
  SearchPattern patterns[SEARCH_LINES];
  std::vector<std::unique_ptr<CharsetPatterns>> byCharset;  // each charset met
  int count = 0;
  bool header = false, body = false;
  const HitViewer* showHit = nullptr;
  int hits = 0;
  bool stopped = false;  // by Esc, or by the user leaving a hit
};

// A hit loaded as the reader loads what it shows: at the screen's width,
// problems in their boxes, a message to the user marked received.
MessagePtr LoadHit(dword n, MSGA* handle, Area* area) {
  LoadReport report;
  MessagePtr m = LoadMessage(n, handle, true, area, screenCols, &report);
  if (report.oversized) Notice(OversizedText().c_str());
  if (!m) {
    TimedNotice(LoadFailureText(report, n).c_str(), 2);
    return nullptr;
  }
  if ((m->textFlags & TEXT_TOUSER) && !MarkReceived(handle, &m->key, m->header))
    ShowFault(AreaFault("Error updating msg to received status!", handle));
  return m;
}

// Shows one hit until the reader moves on. False when the user stops.
bool ShowHit(Run& run, MSGA* handle, Area* area, dword* n) {
  const SearchState& search = run.state.search;
  LoadAreaSettings(run.state, area);
  UMSGID uid = MsgMsgnToUid(handle, *n);
  dword epoch = MsgEpoch(handle);
  MSGKEY key;
  PushScreen();
  HitResult rc = HitResult::GoOn;
  for (;;) {
    // Again by its key: a packer may have renumbered the area while the
    // hit was on the screen.
    if (key.uid != 0) {
      dword now = MsgFindKey(handle, &key);
      if (now == 0) break;
      *n = now;
    }
    MessagePtr m = LoadHit(*n, handle, area);
    if (!m) break;
    key = m->key;
    MarkHitLines(m.get(), search.lines, run.patterns, run.count);
    DiscardWaitingKeys();
    ClearScreen();
    rc = (*run.showHit)(m.get(), area, handle);
    if (rc != HitResult::ShowAgain) break;
  }
  // The search goes on after the hit, found by its key; when it was
  // deleted, after the message before it.
  if (dword now = key.uid ? MsgFindKey(handle, &key) : 0)
    *n = now;
  else if (MsgEpoch(handle) == epoch)
    *n = MsgUidToMsgn(handle, uid, UID_PREV);
  else
    *n = *n > handle->high_msg ? handle->high_msg : (*n > 0 ? *n - 1 : 0);
  PopScreen();
  return rc != HitResult::Stop;
}

// The search texts for a message stored in charset FROM, made the first time
// it is met; null when its text must be converted to be searched.
const SearchPattern* PatternsFor(Run& run, const std::string& from) {
  for (const auto& c : run.byCharset)
    if (c->charset == from) return c->byTable ? c->patterns : nullptr;
  auto c = std::make_unique<CharsetPatterns>();
  c->charset = from;
  uint8_t toLocal[256];
  c->byTable = LocalByteTable(from, toLocal);
  for (int i = 0; c->byTable && i < run.count; ++i)
    PreparePattern(&c->patterns[i], run.state.search.lines[i].text, toLocal);
  run.byCharset.push_back(std::move(c));
  return run.byCharset.back()->byTable ? run.byCharset.back()->patterns : nullptr;
}

// A message's header and body taken from its own charset into the local code
// page, so that a search finds what the reader shows: for a multi-byte
// charset only; an 8-bit one is searched as stored (PatternsFor).
void ToLocal(const std::string& from, XMSG* x, bool header, std::vector<char>* body, size_t* bodyLength,
             std::string* converted) {
  if (from.empty() || strcasecmp(from.c_str(), LocalCodepage().c_str()) == 0) return;
  if (header) HeaderFromCharset(x, from);
  if (*bodyLength == 0) return;
  *converted = ConvertToLocal(std::string_view(body->data(), *bodyLength), from, nullptr);
  *bodyLength = converted->size();
}

// False when the user stopped the search.
bool SearchArea(Run& run, MSGA* handle, Area* area, dword start) {
  const SearchState& search = run.state.search;
  PrintAt(R(17), C(17), 7, Format("%4.4ld", (long)start).c_str());
  std::vector<char> buffer;
  // Only with a code page set can a message be in a charset of its own.
  const bool convert = LocalCodepageSet();
  char control[1001];
  std::string converted;
  // The messages of an area carry a few charset kludges: the charset and
  // search texts of each label are looked up once.
  struct Label {
    std::string label, from;
    const SearchPattern* patterns;
  };
  std::vector<Label> labels;
  std::string label;
  for (dword n = start + 1; n <= handle->high_msg; ++n) {
    if (KeyWaiting() && GetKey() == K_ESC) {
      run.stopped = true;
      return false;
    }
    MSGH* msg = MsgOpenMsg(handle, MOPEN_READ, n);
    if (!msg) continue;
    if (n % 10 == 0) {
      PrintAt(R(17), C(17), 7, Format("%4.4ld", (long)n).c_str());
      TermPresentIfDue();
    }
    XMSG x;
    int32_t got = 0;
    int32_t clen = convert ? MsgGetCtrlLen(msg) : 0;
    if (clen < 0 || clen > 1000) clen = 0;
    control[0] = '\0';
    if (!run.body) {
      got = MsgReadMsg(msg, &x, 0, 0, nullptr, (dword)clen, clen ? control : nullptr);
    } else {
      int32_t len = MsgGetTextLen(msg);
      if (len < 0) len = 0;
      if (len > kMaxBody) len = kMaxBody;
      // Grown, never cleared: the read ends the text it gives.
      if (buffer.size() < (size_t)len + 1) buffer.resize((size_t)len + 1);
      buffer[(size_t)len] = '\0';
      got = MsgReadMsg(msg, run.header ? &x : nullptr, 0, (dword)len, buffer.data(), (dword)clen,
                       clen ? control : nullptr);
    }
    if (got < 0) {
      TimedNotice(Format("Error reading msg no %d!", (int)n).c_str(), 0);
      MsgCloseMsg(msg);
      continue;
    }
    if (MsgCloseMsg(msg) != 0) TimedNotice("Error closing message!", 0);
    size_t bodyLength = run.body ? strnlen(buffer.data(), (size_t)got) : 0;
    const char* body = run.body ? buffer.data() : nullptr;
    const SearchPattern* patterns = run.patterns;
    if (convert) {
      control[clen] = '\0';
      // Where the control information names none, the reader looks in the body.
      label = CharsetKludge(control, strnlen(control, (size_t)clen));
      if (label.empty() && body && memchr(body, '\x01', bodyLength)) label = CharsetKludge(body, bodyLength);
      auto seen = std::find_if(labels.begin(), labels.end(), [&](const Label& l) { return l.label == label; });
      if (seen == labels.end()) {
        std::string from = SourceCharset(label, area);
        labels.push_back(Label{label, from, PatternsFor(run, from)});
        seen = labels.end() - 1;
      }
      patterns = seen->patterns;
      if (!patterns) {
        patterns = run.patterns;
        converted.clear();
        ToLocal(seen->from, &x, run.header, &buffer, &bodyLength, &converted);
        if (!converted.empty()) body = converted.data();
      }
    }
    if (MatchMessage(search.lines, patterns, run.count, x, body, bodyLength)) {
      ++run.hits;
      if (!ShowHit(run, handle, area, &n)) return false;
      // The reader painted over the dialog: its boxes come back.
      DrawDialog(search);
      DrawFrame(R(15), C(9), R(18), C(34), 0, 3);
      FillRect(R(16), C(10), R(17), C(33), 7, ' ');
      PrintAt(R(16), C(11), 7, "Area:");
      PrintAt(R(17), C(11), 7, "Msg#:");
      PrintAt(R(16), C(17), 7, Format("%-15.15s ", area->description.c_str()).c_str());
    }
  }
  return true;
}

void RunSearch(Run& run, MSGA* current, Area* currentArea, dword shown) {
  const SearchState& search = run.state.search;
  DrawFrame(R(15), C(9), R(18), C(34), 0, 3);
  FillRect(R(16), C(10), R(17), C(33), 7, ' ');
  PrintAt(R(16), C(11), 7, "Area:");
  PrintAt(R(17), C(11), 7, "Msg#:");
  if (!search.allAreas) {
    PrintAt(R(16), C(17), 7, Format("%-15.15s ", currentArea->description.c_str()).c_str());
    SearchArea(run, current, currentArea, search.allMessages ? 0 : shown);
    return;
  }
  for (Area* a = FirstArea(settings.areas); a; a = a->next) {
    AreaHandle opened{a == currentArea ? nullptr : MsgOpenArea(a->path.c_str(), MSGAREA_CRIFNEC, a->baseType)};
    MSGA* handle = a == currentArea ? current : opened.get();
    if (!handle) {
      Notice(Format("Can't open %s (%d)!", a->tag.c_str(), msgapierr).c_str());
      continue;
    }
    PrintAt(R(16), C(17), 7, Format("%-15.15s ", a->description.c_str()).c_str());
    if (!a->scanned) RefreshAreaCounts(a, handle);
    dword start = search.allMessages || a->lastRead < 0 ? 0 : (dword)a->lastRead;
    if (!SearchArea(run, handle, a, start)) break;
  }
}

}  // namespace

void TextSearch(RunState& state, MSGA* handle, Area* area, dword shown, const HitViewer& showHit) {
  SearchState& search = state.search;
  LoadSavedSearch(search);
  WindowHandle big = WindowCreate(5, 6, 22, 67, 112, 7, 1, 1, ' ');
  WindowOpen(big);
  dialogWindow = big;
  PrintAt(R(20), C(26), 113, " Press F1 for help ");
  for (;;) {
    if (RunDialog(search, area) == DialogEnd::LEAVE) break;
    Run run(state);
    run.showHit = &showHit;
    run.count = UsedLines(search);
    for (int i = 0; i < run.count; ++i) {
      const SearchLine& l = search.lines[i];
      PreparePattern(&run.patterns[i], l.text);
      run.header = run.header || l.from || l.to || l.subject;
      run.body = run.body || l.body;
    }
    if (!run.header && !run.body) {
      Notice("I don't know where to search!");
      continue;
    }
    RunSearch(run, handle, area, shown);
    if (run.hits == 0 && !run.stopped) TimedNotice("No messages found", 6);
    // The progress box goes with the next drawing of the dialog.
    FillRect(R(15), C(7), R(18), C(34), 7, ' ');
  }
  big.Close();
  dialogWindow = nullptr;
  LoadAreaSettings(state, area);
}
