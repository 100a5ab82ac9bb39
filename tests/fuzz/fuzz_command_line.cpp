// The command line: arguments split at NUL bytes. Whatever they hold, the
// program directory fits its field and loses at most one separator.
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
  if (line.homeDir.size() > 79) abort();
  // The directory comes from some argument (its tail after -c, or the word
  // after a lone -c), cut and with at most one separator removed.
  if (!line.homeDir.empty()) {
    bool found = false;
    for (size_t i = 1; i < args.size() && !found; i++) {
      found = args[i].find(line.homeDir) != std::string::npos;
    }
    if (!found) abort();
  }
  return 0;
}
