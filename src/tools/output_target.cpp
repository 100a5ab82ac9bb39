// Printer and output-file names on Linux: the names of the PC's devices map
// to the system's, and "|" runs a command that gets the pages on its input.
#include <strings.h>

#include <cctype>

#include "tools/tools.h"

namespace {

// "LPT2" or "lpt2:" -> 2; 0 when the name is not that device with a digit.
int DeviceNumber(const std::string& name, const char* device) {
  std::string n = name;
  if (!n.empty() && n.back() == ':') n.pop_back();
  if (n.size() != 4 || strncasecmp(n.c_str(), device, 3) != 0 || !isdigit((unsigned char)n[3])) return 0;
  return n[3] - '0';
}

}  // namespace

OutputTarget ResolveOutputName(const std::string& name) {
  OutputTarget t;
  if (!name.empty() && name[0] == '|') {
    t.kind = OutputTarget::COMMAND;
    t.path = name.substr(1);
    return t;
  }
  std::string bare = name;
  if (!bare.empty() && bare.back() == ':') bare.pop_back();
  if (strcasecmp(bare.c_str(), "PRN") == 0) {
    t.kind = OutputTarget::COMMAND;
    t.path = "lpr";
    return t;
  }
  if (int n = DeviceNumber(name, "LPT"); n > 0) {
    t.kind = OutputTarget::DEVICE;
    t.path = "/dev/lp" + std::to_string(n - 1);
    return t;
  }
  if (int n = DeviceNumber(name, "COM"); n > 0) {
    t.kind = OutputTarget::DEVICE;
    t.path = "/dev/ttyS" + std::to_string(n - 1);
    return t;
  }
  t.kind = name.compare(0, 5, "/dev/") == 0 ? OutputTarget::DEVICE : OutputTarget::FILE_PATH;
  t.path = name;
  return t;
}
