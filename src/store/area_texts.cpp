// Per-area greetings, signoff, origin and saved search: the two per-area
// files beside a base, their loading and their saving. Each save replaces
// the whole file through a temporary file, so a full disk or a crash keeps
// the old texts instead of leaving a cut file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "store/store.h"

AreaTextsRecord AreaTexts;

namespace {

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
  explicit TextFile(const std::string& name, const char* mode) : f(fopen(name.c_str(), mode)) {}
  ~TextFile() {
    if (f) fclose(f);
  }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  std::string ReadLine() {
    std::string line;
    int c;
    while ((c = fgetc(f)) != EOF) {
      if (c == '\n') break;
      line.push_back((char)c);
    }
    if (c == EOF) atEnd = true;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
};

// A greeting line: shorter than three characters or "<default>" means the
// global text.
std::string GreetingFrom(const std::string& line, const std::string& global) {
  if (line.size() < 3 || StartsNoCase(line, "<default>")) return Cut(global, AREA_TEXT_MAX);
  return Cut(line, AREA_TEXT_MAX);
}

// After a failed WriteFileAtomic: a file that could be created but not
// filled is a write failure, anything else one of opening.
FileFault WriteFailure(const char* openFormat, const char* writeFormat, const std::string& path) {
  bool filling = errno == ENOSPC || errno == EDQUOT || errno == EIO || errno == EFBIG;
  return FileFault{filling ? writeFormat : openFormat, path, errno, ""};
}

// A text as the old line writer put it: up to its first NUL.
std::string Line(const std::string& text) { return std::string(text.c_str()) + "\n"; }

std::string SearchLineText(const SearchLine& s) {
  char fieldsText[5] = {s.from ? 'F' : ' ', s.to ? 'T' : ' ', s.subject ? 'S' : ' ', s.body ? 'B' : ' ', 0};
  char line[32];
  snprintf(line, sizeof line, "%-20.20s %-4.4s", s.text.c_str(), fieldsText);
  return line;
}

std::string SearchLinesText(const SearchLine* lines, int count) {
  std::string text;
  for (int i = 0; i < count && i < 10 && !lines[i].text.empty(); ++i) text += Line(SearchLineText(lines[i]));
  return text;
}

}  // namespace

std::string AreaSettingsFile(const Area* area) {
  if (area->baseType & MSGTYPE_SQUISH) return SquishFileName(area->path, ".sqt");
  if (area->baseType & MSGTYPE_JAM) return area->path + ".sqt";  // beside the base, as for Squish
  return area->path + "/kelpo.dat";
}

std::string AreaOriginFile(const Area* area) {
  if (area->baseType & MSGTYPE_SQUISH) return SquishFileName(area->path, ".sqo");
  if (area->baseType & MSGTYPE_JAM) return area->path + ".sqo";
  return area->path + "/origin";
}

void LoadAreaSettings(RunState& run, Area* area) {
  AreaTexts = AreaTextsRecord{};
  run.currentAkaIndex = area->akaIndex;

  TextFile file(AreaSettingsFile(area), "r");
  if (file.f) {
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
    AreaTexts.repHello = Cut(settings.repHello, AREA_TEXT_MAX);
    AreaTexts.hello = Cut(settings.hello, AREA_TEXT_MAX);
    AreaTexts.signoff = Cut(settings.signoff, AREA_TEXT_MAX);
    AreaTexts.followHello = Cut(settings.followHello, AREA_TEXT_MAX);
  }

  TextFile origin(AreaOriginFile(area), "r");
  AreaTexts.origin = origin.f ? Cut(origin.ReadLine(), AREA_TEXT_MAX) : Cut(settings.origin, AREA_TEXT_MAX);
}

std::vector<FileFault> SaveAreaTexts(Area* area) {
  std::string text = Line(AreaTexts.repHello) + Line(AreaTexts.hello) + Line(AreaTexts.signoff) +
                     Line(AreaTexts.followHello);
  if (AreaTexts.savedSearch[0].size() > 2) {
    text += Line(AreaTexts.savedAllAreas ? "all" : "current");
    text += Line(AreaTexts.savedAllMessages ? "all" : "lastread");
    for (const std::string& search : AreaTexts.savedSearch) text += Line(search);
  }
  std::vector<FileFault> faults;
  std::string settingsName = AreaSettingsFile(area);
  if (!WriteFileAtomic(settingsName, text)) faults.push_back(WriteFailure("Can't open %s!", "Can't write %s!", settingsName));
  std::string originName = AreaOriginFile(area);
  if (!WriteFileAtomic(originName, Line(AreaTexts.origin)))
    faults.push_back(WriteFailure("Can't open %s!", "Can't write %s!", originName));
  return faults;
}

std::optional<FileFault> SaveSearchSettings(Area* area, bool allAreas, bool allMessages, const SearchLine* lines,
                                            int count) {
  std::string name = AreaSettingsFile(area);
  bool own[4] = {};
  {
    TextFile old(name, "r");
    for (int i = 0; old.f && i < 4 && !old.atEnd; ++i) {
      std::string line = old.ReadLine();
      if (old.atEnd && line.empty()) break;
      own[i] = !StartsNoCase(line, "<default>");
    }
  }

  const std::string* texts[] = {&AreaTexts.repHello, &AreaTexts.hello, &AreaTexts.signoff, &AreaTexts.followHello};
  std::string text;
  for (int i = 0; i < 4; ++i) text += own[i] ? Line(*texts[i]) : Line("<default>");
  text += Line(allAreas ? "all" : "current");
  text += Line(allMessages ? "all" : "lastread");
  if (!WriteFileAtomic(name, text + SearchLinesText(lines, count)))
    return WriteFailure("Can't open %s for writing!", "Can't write %s!", name);
  AreaTexts.savedAllAreas = allAreas ? 1 : 0;
  AreaTexts.savedAllMessages = allMessages ? 1 : 0;
  int written = 0;
  for (; written < count && written < 10 && !lines[written].text.empty(); ++written)
    AreaTexts.savedSearch[written] = SearchLineText(lines[written]);
  // Slots of an older, longer search would otherwise come back with the next
  // save of the greetings.
  for (int i = written; i < 10; ++i) AreaTexts.savedSearch[i].clear();
  return std::nullopt;
}
