// Area lines of kelpo.cfg (ECHOAREA, NETAREA, LOCALAREA), the -P switch that
// all three configuration files share, and the additions to the area list.
#include <cstring>
#include <memory>

#include "screen/screen.h"
#include "startup/config_shared.h"
#include "startup/startup.h"

Area* NewArea() { return new Area; }

std::string AreaPath(const char* word) { return StripSeparator(word); }

bool AreaTagKnown(const std::string& tag) { return HasAreaTag(settings.areas, tag); }

void AppendArea(Area* area) {
  if (!area) return;
  // A path is used at its full length or not at all: a shortened one would
  // name another base.
  if (!ConfigPathFits(area->path, area->tag.c_str())) {
    delete area;
    return;
  }
  AddArea(StartUpSettings().areas, std::unique_ptr<Area>(area));
}

void ApplyAkaSwitch(Area* area, const char* options) {
  if (!area || !options) return;
  const char* p = strstr(options, "-P");
  if (!p) p = strstr(options, "-p");
  if (!p) return;
  p += 2;
  p += strspn(p, " \t");
  size_t len = strcspn(p, CONFIG_BLANKS);
  if (len == 0) {
    ConfigError("Can't figure out -P switch in config :-( ", nullptr);
    return;
  }
  NETADDR address = ReadConfigAddress(std::string(p, len).c_str());
  // Unused entries of akas are 0:0/0.0; a switch that reads as that must not
  // hand the area an address nobody configured.
  bool unusable = address == NETADDR{};
  for (int i = 0; i < MAX_AKAS && !unusable; i++)
    if (settings.akas[i] == address) {
      area->akaIndex = (uint8_t)i;
      return;
    }
  ConfigError("%s", Format("Unknown AKA (%d:%d/%d.%d) referenced!", address.zone, address.net,
                           address.node, address.point)
                        .c_str());
}

void ParseAreaLine(char* rest, word kind) {
  if (!rest || !*rest) return;
  std::string description = QuotedText(rest).substr(0, 59);
  char* open = strchr(rest, '"');
  char* close = open ? strchr(open + 1, '"') : nullptr;
  if (!close) return;

  char* cursor = close + 1;
  char* tag = NextWord(&cursor);
  char* path = tag ? NextWord(&cursor) : nullptr;
  if (!path) return;

  Area* area = NewArea();
  area->description = description;
  area->tag = tag;
  area->path = AreaPath(path);
  area->kind = kind;
  // A *.MSG echo area is opened as one also without options: the library
  // adds the routing kludges of netmail to anything else.
  area->baseType = kind == AREA_ECHOMAIL ? (MSGTYPE_SDM | MSGTYPE_ECHO) : MSGTYPE_SDM;

  const char* options = cursor;
  if (options[strspn(options, CONFIG_BLANKS)]) {
    if (strstr(options, "-$")) area->baseType = MSGTYPE_SQUISH;
    // JAM: -J, for the name; '$' is Squish's own mark in every squish.cfg
    // and areas.bbs, and A and P are taken.
    if (strstr(options, "-J") || strstr(options, "-j"))
      area->baseType = kind == AREA_ECHOMAIL ? (MSGTYPE_JAM | MSGTYPE_ECHO) : MSGTYPE_JAM;

    const char* attrs = strstr(options, "-A");
    if (!attrs) attrs = strstr(options, "-a");
    if (attrs)
      for (const char* c = attrs + 2; *c && !strchr(" -\t\n\r", *c); c++) {
        switch (*c) {
          case 'C': case 'c': area->defaultAttr |= MSGCRASH; break;
          case 'K': case 'k': area->defaultAttr |= MSGKILL; break;
          case 'P': case 'p': area->defaultAttr |= MSGPRIVATE; break;
          default: ConfigError("Junk attribute in %s", options); break;
        }
      }
    ApplyAkaSwitch(area, options);
  }
  AppendArea(area);
}
