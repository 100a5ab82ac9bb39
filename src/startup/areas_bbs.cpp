// ReadAreasBbs: imports the echomail areas of the areas.bbs file that
// squish.cfg names.
#include <unistd.h>

#include <cstring>

#include "screen/screen.h"
#include "startup/config_shared.h"
#include "startup/startup.h"

namespace {

// A relative areas.bbs name is meant relative to squish.cfg's directory.
std::string BesideSquishCfg(const std::string& name) {
  // An empty result tells ReadAreasBbs that there is no second place to look.
  if (name.empty() || name[0] == '/') return "";
  size_t slash = settings.squishCfgPath.find_last_of('/');
  if (slash == std::string::npos) return "";
  // The slash stays with the directory: /ftn/squish.cfg and areas.bbs give /ftn/areas.bbs.
  return JoinPath(settings.squishCfgPath.substr(0, slash + 1), name);
}

void ImportAreasBbsLine(char* line) {
  word baseType = MSGTYPE_SDM | MSGTYPE_ECHO;  // every area of areas.bbs is echomail
  // '$' marks a Squish base, '!' a JAM base (as the readers that share
  // areas.bbs with Squish take it), '#' a pass-through area.
  for (; *line == '$' || *line == '!' || *line == '#'; line++) {
    if (*line == '#') return;
    baseType = *line == '!' ? (MSGTYPE_JAM | MSGTYPE_ECHO) : MSGTYPE_SQUISH;
  }

  char* cursor = line;
  char* path = NextWord(&cursor);
  char* tag = path ? NextWord(&cursor) : nullptr;
  if (!tag || IsPassThruTag(tag)) return;

  Area* area = NewArea();
  area->baseType = baseType;
  area->tag = tag;
  area->description = area->tag.substr(0, 59);
  area->path = AreaPath(path);
  area->kind = AREA_ECHOMAIL;
  if (*cursor) ApplyAkaSwitch(area, cursor);
  if (AreaTagKnown(area->tag)) {
    delete area;
    return;
  }
  AppendArea(area);
}

}  // namespace

void ReadAreasBbs() {
  const std::string& name = settings.areasBbsPath;
  std::string why;
  LineReader* reader = LineReaderOpen(name.c_str(), &why);
  bool there = access(name.c_str(), F_OK) == 0;
  std::string opened = name;
  if (!reader && !there) {
    std::string beside = BesideSquishCfg(name);
    if (!beside.empty()) reader = LineReaderOpen(beside.c_str(), &why);
    there = !beside.empty() && access(beside.c_str(), F_OK) == 0;
    if (reader) opened = beside;
  }
  if (!reader && there && !why.empty()) {
    ConfigError("%s", why.c_str());  // a FIFO, a device, too large
    return;
  }
  if (!reader) {
    ConfigError("Can't open areas.bbs file! (%s)", name.c_str());
    return;
  }
  LineReaderSkipLongLines(reader);
  PrintAt(16, 25, 7, StartupFileLabel(name, 44).c_str());

  SetConfigPlace(opened, reader);
  long lineNo = 0;
  bool headerSeen = false;
  while (char* line = LineReaderNext(reader)) {
    if (LeaveRequested()) break;
    if (lineNo++ % 5 == 0) SpinStep(16, 7, 7);
    line += strspn(line, " \t");
    if (strlen(line) < 5 || line[0] == ';' || line[0] == '-') continue;
    if (!headerSeen) {
      headerSeen = true;
      continue;
    }
    ImportAreasBbsLine(line);
  }
  SetConfigPlace("", nullptr);
  ReportLongLines(reader, name);
  LineReaderClose(reader);
  PutCell(16, 7, 9, 0xFB);
}
