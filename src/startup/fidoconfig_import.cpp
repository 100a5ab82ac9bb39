// The husky fidoconfig file as a source of areas, name, addresses and the
// echolog: reads it (fidoconfig_*.cpp), shows its messages in the
// configuration-error box and appends the areas Kelpo can read (Squish,
// *.MSG and JAM). Passthrough areas are counted on the start-up screen
// instead.
#include <cstring>

#include "screen/screen.h"
#include "startup/config_shared.h"
#include "startup/fidoconfig.h"
#include "startup/startup.h"

namespace {

constexpr int kRow = 17;
constexpr int kNoteRow = 19;
// Beyond this many boxes one more says how many were left out: a file full
// of errors must not need a key per line to get through.
constexpr size_t kMaxBoxes = 20;
constexpr size_t kBoxText = 72;

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "FILE:LINE: TEXT", with the directory left out when the whole would not
// fit a box on an 80-column screen.
std::string Located(const FidoMessage& m) {
  if (m.line <= 0) return m.text;
  std::string where = ":" + std::to_string(m.line) + ": ";
  std::string full = m.file + where + m.text;
  return full.size() <= kBoxText ? full : BaseName(m.file) + where + m.text;
}

void ShowMessages(const std::vector<FidoMessage>& messages) {
  size_t shown = 0;
  for (const FidoMessage& m : messages) {
    if (m.fatal) {
      ConfigFatal("%s", Located(m).c_str());
      return;
    }
    if (shown++ < kMaxBoxes) ConfigError("%s", Located(m).c_str());
  }
  if (shown > kMaxBoxes)
    ConfigError("%s", (std::to_string(shown - kMaxBoxes) + " more fidoconfig messages not shown").c_str());
}

bool AllAkasEmpty() {
  for (const NETADDR& a : settings.akas)
    if (!(a == NETADDR{})) return false;
  return true;
}

void TakeNameAndAddresses(const FidoConfig& config) {
  if (settings.names[0].name.empty() && config.hasSysop && !config.sysop.empty()) {
    StartUpSettings().names[0].name = config.sysop.substr(0, 39);
    StartUpSettings().names[0].hash = SquishHash(StartUpSettings().names[0].name.c_str());
  }
  if (AllAkasEmpty())
    for (size_t i = 0; i < config.addresses.size(); i++) {
      if (i >= (size_t)MAX_AKAS) {
        ConfigError("Too many AKA's defined! Skipping %s", config.addressTexts[i].c_str());
        continue;
      }
      StartUpSettings().akas[i] = config.addresses[i];
    }
  if (StartUpSettings().echologPath.empty()) StartUpSettings().echologPath = config.echoTossLog;
}

int AkaIndex(const FidoArea& area, const FidoConfig& config) {
  if (!area.akaGiven && config.addresses.empty()) return 0;
  NETADDR want = area.akaGiven ? area.aka : config.addresses[0];
  for (int i = 0; i < MAX_AKAS; i++)
    if (!(want == NETADDR{}) && settings.akas[i] == want) return i;
  if (area.akaGiven)
    ConfigError("%s", Located(FidoMessage{area.file, area.line,
                                          Format("Unknown AKA (%d:%d/%d.%d) referenced!", want.zone, want.net,
                                                 want.node, want.point)})
                          .c_str());
  return 0;
}

Area* MakeArea(const FidoArea& f, const FidoConfig& config) {
  Area* area = NewArea();
  area->tag = f.tag;
  area->description = (f.hasDescription && !f.description.empty() ? f.description : f.tag).substr(0, 59);
  area->path = AreaPath(f.path.c_str());
  // Bad and dupe areas hold what went wrong: read them like local mail.
  area->kind = f.kind == FidoKind::Echo ? AREA_ECHOMAIL : f.kind == FidoKind::Net ? AREA_NETMAIL : AREA_LOCAL;
  if (f.type == FidoBase::Squish)
    area->baseType = MSGTYPE_SQUISH;
  else if (f.type == FidoBase::Jam)
    area->baseType = area->kind == AREA_ECHOMAIL ? (MSGTYPE_JAM | MSGTYPE_ECHO) : MSGTYPE_JAM;
  else
    area->baseType = area->kind == AREA_ECHOMAIL ? (MSGTYPE_SDM | MSGTYPE_ECHO) : MSGTYPE_SDM;
  area->akaIndex = (uint8_t)AkaIndex(f, config);
  return area;
}

std::string Plural(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

}  // namespace

FidoImport LoadFidoConfig() {
  FidoImport import;
  if (!settings.fidoConfig) return import;
  import.wanted = true;
  FidoEnvironment env = ProcessEnvironment();
  import.path = settings.fidoConfigPath.empty() ? FindFidoConfig(env) : settings.fidoConfigPath;
  PrintAt(kRow, 6, 7, "[ ] Husky fidoconfig file");
  if (import.path.empty()) {
    ConfigFatal("No fidoconfig file found ($FIDOCONFIG, /etc/ftn, /etc/husky, /etc/fido)!", nullptr);
    import.wanted = false;
    return import;
  }
  PrintAt(kRow, 32, 7, StartupFileLabel(import.path, 43).c_str());
  import.config = ReadFidoConfig(import.path, env);
  ShowMessages(import.config.messages);
  TakeNameAndAddresses(import.config);
  return import;
}

void ImportFidoConfigAreas(const FidoImport& import) {
  if (!import.wanted) return;
  int passthrough = 0;
  // Hidden areas are kept from the areafix lists; here they come last.
  for (bool hidden : {false, true})
    for (const FidoArea& f : import.config.areas) {
      if (f.hidden != hidden) continue;
      if (f.type == FidoBase::Passthrough) {
        passthrough++;
        continue;
      }
      if (AreaTagKnown(f.tag)) continue;
      if (Area* area = MakeArea(f, import.config)) AppendArea(area);
    }
  PutCell(kRow, 7, 9, 0xFB);
  std::string note;
  if (passthrough) note = Plural(passthrough, "passthrough area", "passthrough areas") + " (no base)";
  if (!note.empty()) PrintAt(kNoteRow, 5, 7, (" Skipped " + note.substr(0, 60) + " ").c_str());
}
