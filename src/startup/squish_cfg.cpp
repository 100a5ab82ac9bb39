// ReadSquishCfg: imports the EchoArea lines of the mail processor's
// squish.cfg and picks up its AreasBBS and ArcMailAttach lines. Also the
// pass-through tags that areas.bbs is checked against.
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include <unordered_set>

#include "screen/screen.h"
#include "startup/config_shared.h"
#include "startup/startup.h"

namespace {

// Shared by the three pass-through functions below. Keys are stored in upper case, so every lookup
// has to convert its tag the same way.
std::unordered_set<std::string>& PassThruTags() {
  static std::unordered_set<std::string> tags;  // upper case
  return tags;
}

// Takes the rest of the line after the keyword: tag, path, then switches. The new area belongs to
// this function until AppendArea, so both early returns delete it.
void ImportEchoArea(char* rest) {
  char* cursor = rest;
  char* tag = NextWord(&cursor);
  char* path = tag ? NextWord(&cursor) : nullptr;
  if (!path) return;

  Area* area = NewArea();
  area->tag = tag;
  area->description = area->tag.substr(0, 59);
  area->path = AreaPath(path);
  area->kind = AREA_ECHOMAIL;
  area->baseType = MSGTYPE_SDM | MSGTYPE_ECHO;

  const char* switches = cursor;
  if (switches[strspn(switches, CONFIG_BLANKS)]) {
    // A '$' anywhere in the switches replaces the whole base type, the MSGTYPE_ECHO bit included.
    if (strchr(switches, '$')) area->baseType = MSGTYPE_SQUISH;
    if (strstr(switches, "-0")) {
      AddPassThruTag(area->tag);
      delete area;
      return;
    }
    ApplyAkaSwitch(area, switches);
  }
  // The first area with a tag wins; a later duplicate is dropped.
  if (AreaTagKnown(area->tag)) {
    delete area;
    return;
  }
  AppendArea(area);
}

}  // namespace

void AddPassThruTag(const std::string& tag) { PassThruTags().insert(UpperCase(tag)); }
bool IsPassThruTag(const std::string& tag) { return PassThruTags().count(UpperCase(tag)) != 0; }
// Swapping with an empty set also gives back the memory, which clear() need not do.
void FreePassThruTags() { std::unordered_set<std::string>().swap(PassThruTags()); }

std::string StartupFileLabel(const std::string& name, size_t width) {
  std::string label = "(" + name + ")";
  // With width 33, a 40-character name makes a 42-character label: 31 characters are kept and ".."
  // fills it to 33.
  if (label.size() > width && width >= 2) label = label.substr(0, width - 2) + "..";
  return label;
}

void ReadSquishCfg() {
  const std::string& name = settings.squishCfgPath;
  std::string why;
  LineReader* reader = LineReaderOpen(name.c_str(), &why);
  if (!reader && access(name.c_str(), F_OK) == 0 && !why.empty()) {
    ConfigFatal("%s", why.c_str());  // a FIFO, a device, too large
    return;
  }
  if (!reader) {
    ConfigFatal("Can't open squish.cfg! (%s)", name.c_str());
    return;
  }
  PrintAt(14, 36, 7, StartupFileLabel(name, 33).c_str());

  LineReaderSkipLongLines(reader);
  SetConfigPlace(name, reader);
  long lineNo = 0;
  while (char* line = LineReaderNext(reader)) {
    // Leaves only the loop, so the clean-up below still runs.
    if (LeaveRequested()) break;
    if (lineNo++ % 5 == 0) SpinStep(14, 7, 7);
    if (line[0] == ';' || strlen(line) < 11) continue;
    char* cursor = line;
    char* keyword = NextWord(&cursor);
    if (!keyword) continue;
    if (!strcasecmp(keyword, "EchoArea")) {
      ImportEchoArea(cursor);
    } else if (!strcasecmp(keyword, "AreasBBS")) {
      char* file = NextWord(&cursor);
      // The last such line counts; one without a file name empties the path.
      StartUpSettings().areasBbsPath = file ? std::string(file) : std::string();
    } else if (!strcasecmp(keyword, "ArcMailAttach")) {
      StartUpSettings().arcmailAttach = 1;
    }
  }
  // Done before LineReaderClose, so that no error message uses a closed reader.
  SetConfigPlace("", nullptr);
  ReportLongLines(reader, name);
  LineReaderClose(reader);
  PutCell(14, 7, 9, 0xFB);
}
