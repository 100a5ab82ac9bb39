// The per-area files on hostile bytes. The input is split at the first 0x1E
// byte into the settings file and the origin file of a Squish area, loaded
// with LoadAreaSettings; every text must then fit its field, and a search
// saved over the file must read back as saved.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compose/compose.h"
#include "store/store.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    TermOpenHeadless(25, 80);
    return true;
  }();
  (void)ready;
  std::string input((const char*)data, size);
  size_t cut = input.find('\x1e');
  std::string settingsFile = input.substr(0, cut);
  std::string originFile = cut == std::string::npos ? std::string() : input.substr(cut + 1);

  Area area;
  area.path = ScratchDir() + "/area";
  area.baseType = MSGTYPE_SQUISH;
  area.akaIndex = (uint8_t)(size % MAX_AKAS);
  WriteFile(area.path + ".sqd", "");
  WriteFile(area.path + ".sqt", settingsFile);
  if (cut == std::string::npos)
    unlink((area.path + ".sqo").c_str());
  else
    WriteFile(area.path + ".sqo", originFile);
  StartUpSettings().repHello = std::string(150, 'r');  // global texts longer than the fields
  StartUpSettings().origin = "global origin";

  LoadAreaSettings(TestRun(), &area);
  Check(TestRun().currentAkaIndex == area.akaIndex);
  for (const std::string* t : {&AreaTexts.hello, &AreaTexts.repHello, &AreaTexts.followHello, &AreaTexts.signoff,
                               &AreaTexts.origin})
    Check(t->size() <= 99);
  for (const std::string& line : AreaTexts.savedSearch) Check(line.size() <= 25);

  // Save a search built from the loaded texts and read it back.
  SearchLine line;
  line.text = AreaTexts.hello.substr(0, 20);
  for (char& c : line.text)
    if (c == '\n' || c == '\0') c = ' ';
  line.from = size & 1;
  line.body = size & 2;
  SaveSearchSettings(&area, size & 4, size & 8, &line, 1);
  std::string saved = AreaTexts.savedSearch[0];
  uint8_t allAreas = AreaTexts.savedAllAreas, allMessages = AreaTexts.savedAllMessages;
  LoadAreaSettings(TestRun(), &area);
  if (!line.text.empty()) Check(AreaTexts.savedSearch[0] == saved.substr(0, 25));
  Check(AreaTexts.savedAllAreas == allAreas && AreaTexts.savedAllMessages == allMessages);
  return 0;
}
