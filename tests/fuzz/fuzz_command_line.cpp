// The command line: arguments split at NUL bytes. Whatever they hold, the
// program directory is some argument at its full length, less at most one
// trailing separator.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "startup/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args = {"kelpo"};
  std::string current;
  for (size_t i = 0; i < size; i++) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += (char)data[i];
    }
  }
  args.push_back(current);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  CommandLine line = ParseCommandLine((int)args.size(), argv.data());
  // The directory comes from some argument (its tail after -c, or the word
  // after a lone -c), never shortened beyond one separator.
  if (!line.homeDir.empty()) {
    bool found = false;
    for (size_t i = 1; i < args.size() && !found; i++) {
      const std::string& a = args[i];
      size_t at = a.rfind(line.homeDir);
      found = at != std::string::npos &&
              (a.size() == at + line.homeDir.size() ||
               (a.size() == at + line.homeDir.size() + 1 && (a.back() == '/' || a.back() == '\\')));
    }
    if (!found) abort();
  }
  return 0;
}
