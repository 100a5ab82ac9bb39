// Per-area greetings, signoff, origin and saved search: the two per-area
// files, their loading, the editing screen and the search save.
#include <cstdio>
#include <cstring>
#include <string>

#include "compose/compose.h"
#include "screen/screen.h"
#include "store/store.h"

// Keeps one shared record of an area's greetings, origin and saved search. LoadAreaSettings fills
// it from the area's two files, taking the global texts where a file is missing or a greeting is
// left to them. EditAreaGreetings and SaveSearchSettings write from the record and do not load it,
// so it must already belong to the area they are given. Both rewrite the settings file whole,
// which is why each also writes the part it does not change.
AreaTextsRecord AreaTexts;

namespace {

constexpr size_t TEXT_MAX = 99;
// Matches the lines SaveSearchSettings writes: 20 columns of text, a blank and four field letters.
constexpr size_t SEARCH_MAX = 25;

std::string Cut(const std::string& text, size_t max) { return text.size() > max ? text.substr(0, max) : text; }

bool StartsNoCase(const std::string& text, const char* prefix) { return strncasecmp(text.c_str(), prefix, strlen(prefix)) == 0; }

// Reads one line as the C library's line reader would: `atEnd` is set by a
// read that met the end of the file, also when it brought a last line
// without its line end. One trailing LF (and a CR before it, for files
// carried over from other systems) is removed.
struct TextFile {
  FILE* f = nullptr;
  bool atEnd = false;
  // f stays null when the open fails; test it before calling ReadLine.
  explicit TextFile(const std::string& name, const char* mode) : f(fopen(name.c_str(), mode)) {}
  ~TextFile() {
    if (f) fclose(f);
  }
  // Two copies would close the same FILE twice.
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  std::string ReadLine() {
    std::string line;
    // An int, so that EOF stays distinct from the byte 0xFF.
    int c;
    while ((c = fgetc(f)) != EOF) {
      if (c == '\n') break;
      line.push_back((char)c);
    }
    // After a last line "abc" with its LF, atEnd is still false; only the next read, which returns
    // an empty line, sets it.
    if (c == EOF) atEnd = true;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
};

// A greeting line: shorter than three characters or "<default>" means the
// global text.
std::string GreetingFrom(const std::string& line, const std::string& global) {
  if (line.size() < 3 || StartsNoCase(line, "<default>")) return Cut(global, TEXT_MAX);
  return Cut(line, TEXT_MAX);
}

void ShowCantOpen(const char* format, const std::string& path) {
  ErrorBox(FitFileMessage(format, path, screenCols).c_str(), -1, 0, 0);
}

}  // namespace

std::string AreaSettingsFile(const Area* area) {
  if (area->baseType & MSGTYPE_SQUISH) return SquishFileName(area->path, ".sqt");
  return area->path + "/kelpo.dat";
}

std::string AreaOriginFile(const Area* area) {
  if (area->baseType & MSGTYPE_SQUISH) return SquishFileName(area->path, ".sqo");
  return area->path + "/origin";
}

void LoadAreaSettings(Area* area) {
  // Cleared first so that no search or text of the previous area survives a short file.
  AreaTexts = AreaTextsRecord{};
  currentAkaIndex = area->akaIndex;

  TextFile file(AreaSettingsFile(area), "r");
  if (file.f) {
    // The line order is fixed: rephello, hello, signoff, followhello, the two scope words, then up
    // to ten search lines. Reading stops where the file ends, and what was not reached stays empty
    // or 0.
    AreaTexts.repHello = GreetingFrom(file.ReadLine(), settings.repHello);
    std::string* texts[] = {&AreaTexts.hello, &AreaTexts.signoff, &AreaTexts.followHello};
    const std::string* globals[] = {&settings.hello, &settings.signoff, &settings.followHello};
    for (int i = 0; i < 3 && !file.atEnd; ++i) *texts[i] = GreetingFrom(file.ReadLine(), *globals[i]);
    if (!file.atEnd) AreaTexts.savedAllAreas = StartsNoCase(file.ReadLine(), "all") ? 1 : 0;
    if (!file.atEnd) AreaTexts.savedAllMessages = StartsNoCase(file.ReadLine(), "all") ? 1 : 0;
    for (int i = 0; i < 10 && !file.atEnd; ++i) {
      std::string line = file.ReadLine();
      if (file.atEnd && line.empty()) break;
      AreaTexts.savedSearch[i] = Cut(line, SEARCH_MAX);
    }
  } else {
    AreaTexts.repHello = Cut(settings.repHello, TEXT_MAX);
    AreaTexts.hello = Cut(settings.hello, TEXT_MAX);
    AreaTexts.signoff = Cut(settings.signoff, TEXT_MAX);
    AreaTexts.followHello = Cut(settings.followHello, TEXT_MAX);
  }

  TextFile origin(AreaOriginFile(area), "r");
  // Unlike a greeting, an origin line is taken as it is, so an empty origin file gives an empty
  // origin.
  AreaTexts.origin = origin.f ? Cut(origin.ReadLine(), TEXT_MAX) : Cut(settings.origin, TEXT_MAX);
}

void EditAreaGreetings(Area* area) {
  Window* w = WindowCreate(3, 0, 22, 79, 0x70, 3, 1, 0, ' ');
  WindowOpen(w);
  WindowPrint(w, 1, 2, "Edit 'rephello' and 'hello' strings:");
  WindowPrint(w, 3, 2, "Start replies with:");
  WindowPrint(w, 6, 2, "Start new messages with:");
  WindowPrint(w, 9, 2, "Start followup with:");
  WindowPrint(w, 12, 2, "End messages with:");
  WindowPrint(w, 15, 2, "Origin:");

  constexpr int FIELD_LEN = 76;
  std::string* fields[] = {&AreaTexts.repHello, &AreaTexts.hello, &AreaTexts.followHello, &AreaTexts.signoff,
                           &AreaTexts.origin};
  const int rows[] = {8, 11, 14, 17, 20};
  // Room for the longest stored text: one longer than the field is refused
  // by the line editor and kept whole rather than cut.
  char buffers[5][TEXT_MAX + 1];
  for (int i = 0; i < 5; ++i) {
    snprintf(buffers[i], sizeof buffers[i], "%s", fields[i]->c_str());
    PrintAt(rows[i], 3, 7, Format("%-76.76s", buffers[i]).c_str());
  }

  bool escaped = false;
  int field = 0;
  // Only code 0 stores a field and goes on; a code not handled here edits the same field again.
  // Escape returns before either file is written.
  while (field < 5) {
    int code = EditLine(rows[field], 3, buffers[field], FIELD_LEN, "");
    if (code == 0) {
      *fields[field] = buffers[field];
      ++field;
    } else if (code == EDIT_UP || code == EDIT_SHIFT_TAB) {
      if (field > 0) --field;
    } else if (code == EDIT_ESC) {
      escaped = true;
      break;
    }
  }
  WindowClose(w);
  if (escaped) return;

  std::string settingsName = AreaSettingsFile(area);
  {
    TextFile out(settingsName, "w");
    if (!out.f) {
      ShowCantOpen("Can't open %s!", settingsName);
    } else {
      fprintf(out.f, "%s\n%s\n%s\n%s\n", AreaTexts.repHello.c_str(), AreaTexts.hello.c_str(),
              AreaTexts.signoff.c_str(), AreaTexts.followHello.c_str());
      // A first slot of two characters or fewer counts as no search, and the file then ends after
      // the four greetings. Otherwise all ten slots are written, unused ones as empty lines.
      if (AreaTexts.savedSearch[0].size() > 2) {
        fprintf(out.f, "%s\n%s\n", AreaTexts.savedAllAreas ? "all" : "current",
                AreaTexts.savedAllMessages ? "all" : "lastread");
        for (const std::string& line : AreaTexts.savedSearch) fprintf(out.f, "%s\n", line.c_str());
      }
      // Output is buffered, so a full disk may show only here.
      if (fflush(out.f) != 0) ShowCantOpen("Can't write %s!", settingsName);
    }
  }
  std::string originName = AreaOriginFile(area);
  TextFile out(originName, "w");
  if (!out.f) {
    ShowCantOpen("Can't open %s!", originName);
    return;
  }
  fprintf(out.f, "%s\n", AreaTexts.origin.c_str());
  if (fflush(out.f) != 0) ShowCantOpen("Can't write %s!", originName);
}

void SaveSearchSettings(Area* area, bool allAreas, bool allMessages, const SearchLine* lines, int count) {
  std::string name = AreaSettingsFile(area);
  // Notes which greetings are the area's own; the rest go back as the default marker, so that they
  // keep following the global texts instead of being fixed at their present wording. The inner
  // block closes the file before mode "w" empties it.
  bool own[4] = {};
  {
    TextFile old(name, "r");
    for (int i = 0; old.f && i < 4 && !old.atEnd; ++i) {
      std::string line = old.ReadLine();
      if (old.atEnd && line.empty()) break;
      own[i] = !StartsNoCase(line, "<default>");
    }
  }

  TextFile out(name, "w");
  if (!out.f) {
    ShowCantOpen("Can't open %s for writing!", name);
    return;
  }
  const std::string* texts[] = {&AreaTexts.repHello, &AreaTexts.hello, &AreaTexts.signoff, &AreaTexts.followHello};
  for (int i = 0; i < 4; ++i) fprintf(out.f, "%s\n", own[i] ? texts[i]->c_str() : "<default>");
  fprintf(out.f, "%s\n%s\n", allAreas ? "all" : "current", allMessages ? "all" : "lastread");
  AreaTexts.savedAllAreas = allAreas ? 1 : 0;
  AreaTexts.savedAllMessages = allMessages ? 1 : 0;
  int written = 0;
  // An empty line ends the search, even if later ones are filled.
  for (; written < count && written < 10 && !lines[written].text.empty(); ++written) {
    const SearchLine& s = lines[written];
    // Each letter has its own position: "abc" with from and subject becomes abc padded to 20, a
    // blank and "F S ", 25 characters in all.
    char fieldsText[5] = {s.from ? 'F' : ' ', s.to ? 'T' : ' ', s.subject ? 'S' : ' ', s.body ? 'B' : ' ', 0};
    std::string line = Format("%-20.20s %-4.4s", s.text.c_str(), fieldsText);
    fprintf(out.f, "%s\n", line.c_str());
    // Keeps the record in step, so that a later EditAreaGreetings writes this search and not the
    // old one.
    AreaTexts.savedSearch[written] = line;
  }
  // Slots of an older, longer search would otherwise come back with the next
  // save of the greetings.
  for (int i = written; i < 10; ++i) AreaTexts.savedSearch[i].clear();
  if (fflush(out.f) != 0) ShowCantOpen("Can't write %s!", name);
}
