// The configuration readers on hostile files. The input is split at 0x1E
// bytes into kelpo.cfg, squish.cfg and areas.bbs, written to a private
// directory and read with ReadConfig on a headless screen; the first part is
// also given to ParseConfigLine whole, as one line of any length.
//
// The files always hold what keeps ReadConfig from its fatal exits: kelpo.cfg
// starts with an area and ends by naming the squish.cfg written here, and
// squish.cfg ends by naming the areas.bbs written here (the last such line
// wins), so nothing outside the directory is read.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "screen/screen.h"
#include "startup/startup.h"
#include "support/test_support.h"

namespace {

// Kept for the whole run (never destroyed), so the exit handler that removes
// the directory can still name it.
void FreeLists() {
  StartUpSettings().areas = AreaList{};
  StartUpSettings().macros.clear();
}

void StartRun(size_t size) {
  ResetHeadless();
  StartUpSettings().homeDir = ScratchDir();
  // Every box waits for a key; a line can hold one bad attribute letter per
  // byte, so one key per byte and some to spare.
  for (size_t i = 0; i < 2 * size + 64; i++) HeadlessPushKey(' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts(3);
  size_t part = 0;
  for (size_t i = 0; i < size; i++) {
    if (data[i] == 0x1E && part < 2) {
      part++;
      continue;
    }
    parts[part] += (char)data[i];
  }

  StartRun(size);
  std::string line = parts[0];
  ParseConfigLine(line.data());
  FreeLists();

  StartRun(size);
  const std::string& dir = ScratchDir();
  WriteFile(dir + "/kelpo.cfg",
            "ECHOAREA \"Fuzz\" FUZZ " + dir + "/fuzz\n" + parts[0] + "\nSQUISHCFG " + dir + "/squish.cfg\n");
  WriteFile(dir + "/squish.cfg", parts[1] + "\nAreasBBS " + dir + "/areas.bbs\n");
  WriteFile(dir + "/areas.bbs", parts[2]);
  ReadConfig();
  if (!FirstArea(settings.areas) || FirstArea(settings.areas)->tag != "FUZZ") std::abort();
  FreeLists();
  return 0;
}
