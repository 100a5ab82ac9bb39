// ReadConfig: defaults, kelpo.cfg line by line, the imports of squish.cfg
// and areas.bbs, the check that some area exists, the start-up scan key.
// Also the message helpers that every configuration reader reports through.
#include <unistd.h>

#include <cstring>

#include "screen/screen.h"
#include "startup/config_shared.h"
#include "startup/fidoconfig.h"
#include "startup/startup.h"

std::vector<std::string>* configMessageLog = nullptr;

namespace {
// The shared message buffer holds 88 bytes.
constexpr size_t kMessageChars = 87;
}  // namespace

std::string ConfigMessageText(const char* fmt, const char* arg) {
  std::string f = fmt ? fmt : "";
  size_t at = f.find("%s");
  if (at == std::string::npos) return f.substr(0, kMessageChars);
  std::string prefix = f.substr(0, at), suffix = f.substr(at + 2);
  std::string value = arg ? arg : "";
  size_t frame = prefix.size() + suffix.size();
  size_t room = frame < kMessageChars ? kMessageChars - frame : 0;
  // Cut the embedded text rather than the message, so that the words around
  // it stay readable; ".." shows that something is missing.
  if (value.size() > room) value = room >= 2 ? value.substr(0, room - 2) + ".." : value.substr(0, room);
  return (prefix + value + suffix).substr(0, kMessageChars);
}

namespace {
std::string placeFile;
LineReader* placeReader = nullptr;
}  // namespace

void SetConfigPlace(const std::string& file, LineReader* reader) {
  placeFile = file;
  placeReader = reader;
}

void ConfigError(const char* fmt, const char* arg) {
  std::string text = ConfigMessageText(fmt, arg);
  if (configMessageLog) configMessageLog->push_back(text);
  if (placeReader && !placeFile.empty()) {
    // The box keeps its text; the second line says where the line is.
    std::string where = Format("%%s, line %ld", LineReaderLineNumber(placeReader));
    Notice(text, FitFileMessage(where.c_str(), placeFile, screenCols));
    return;
  }
  Notice(text.c_str());
}

void ConfigFatal(const char* fmt, const char* arg) {
  std::string text = ConfigMessageText(fmt, arg);
  if (configMessageLog) configMessageLog->push_back(text);
  FatalError(text.c_str());
}

void ReportLongLines(LineReader* reader, const std::string& name) {
  long first = 0;
  long count = LineReaderLongLines(reader, &first);
  if (count == 0) return;
  std::string text = Format("%ld line(s) over 4 KiB skipped (line %ld): ", count, first);
  ConfigError((text + "%s").c_str(), name.c_str());
}

void ReadConfig() {
  std::string homeDir = settings.homeDir;
  settings = Settings{};
  settings.homeDir = homeDir;
  settings.writeName = JoinPath(homeDir, "kelpo.prn");
  ResetConfigLineState();
  FreePassThruTags();

  std::string cfgName = JoinPath(homeDir, "kelpo.cfg");
  std::string why;
  LineReader* reader = LineReaderOpen(cfgName.c_str(), &why);
  if (!reader && access(cfgName.c_str(), F_OK) == 0 && !why.empty()) {
    // There, but a FIFO, a device or endless: said as it is.
    ConfigFatal("%s", why.c_str());
    return;
  }
  if (!reader) {
    ConfigFatal(" Darn! I can't open %s! ", cfgName.c_str());
    return;
  }
  PutCell(12, 7, 9, 0xFB);
  PrintAt(12, 35, 7, "(Kelpo.cfg)");

  LineReaderSkipLongLines(reader);
  SetConfigPlace(cfgName, reader);
  while (char* line = LineReaderNext(reader)) {
    if (LeaveRequested()) break;
    if (line[0] == ';' || strlen(line) < 5) continue;
    ParseConfigLine(line);
  }
  SetConfigPlace("", nullptr);
  ReportLongLines(reader, cfgName);
  LineReaderClose(reader);
  if (LeaveRequested()) return;

  // The fidoconfig file is read before any import, since it may supply the
  // addresses that -P switches name; its areas come in keyword order.
  FidoImport fido = LoadFidoConfig();
  if (FidoConfigBeforeSquishCfg()) ImportFidoConfigAreas(fido);
  if (!settings.squishCfgPath.empty()) ReadSquishCfg();
  if (!settings.areasBbsPath.empty()) ReadAreasBbs();
  if (!FidoConfigBeforeSquishCfg()) ImportFidoConfigAreas(fido);
  if (settings.areas.all.empty()) {
    ConfigFatal("No areas defined!", nullptr);
    return;
  }
  FreePassThruTags();
  ConfigTextsToLocal();
  int scanKey = StartupScanKey();
  if (scanKey) StuffKey(scanKey);
}
