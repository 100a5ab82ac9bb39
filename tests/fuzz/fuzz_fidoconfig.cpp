// The fidoconfig pre-processor and area reader on hostile files. The input
// is split at 0x1E bytes into the main file and two files it may include as
// [configdir]a.cfg and [configdir]b.cfg (or by their full names), written to
// a private directory. The environment is a fixed table, so nothing outside
// the input decides what happens. Whatever the bytes, every area has a tag
// and, unless it is passthrough, a path with a "/" in it, and no line grows
// past the expansion limit.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "startup/fidoconfig.h"
#include "support/test_support.h"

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
  const std::string& dir = ScratchDir();
  WriteFile(dir + "/config", parts[0]);
  WriteFile(dir + "/a.cfg", parts[1]);
  WriteFile(dir + "/b.cfg", parts[2]);

  FidoEnvironment env = [](const char* name) -> const char* {
    std::string n = name;
    if (n == "HOME") return "/home/fuzz";
    if (n == "POINTMODE") return "1";
    if (n == "EMPTY") return "";
    return nullptr;
  };
  FidoText text = PreprocessFidoConfig(dir + "/config", env);
  for (const FidoLine& line : text.lines)
    if (line.text.size() > kFidoLineLimit) std::abort();
  FidoConfig config = ParseFidoLines(text);
  if (config.messages.size() < text.messages.size()) std::abort();
  for (const FidoArea& area : config.areas) {
    if (area.tag.empty()) std::abort();
    if (area.type != FidoBase::Passthrough && area.path.find('/') == std::string::npos) std::abort();
  }
  return 0;
}
