// FD lookups on hostile files: the first eight bytes split the input into
// nodelist.fdx, userlist.fdx and a text that stands for the raw nodelist
// (under the name the node index gives, and as nodelist.045) and for both
// private lists.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_nodelist_check.h"
#include "model/model.h"
#include "support/test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  HeadlessForNodelists();
  uint32_t a, b;
  memcpy(&a, data, 4);
  memcpy(&b, data + 4, 4);
  std::string input((const char*)data + 8, size - 8);
  a %= (uint32_t)input.size() + 1;
  b %= (uint32_t)(input.size() - a) + 1;
  std::string node = input.substr(0, a), user = input.substr(a, b), text = input.substr(a + b);
  const std::string& dir = ScratchDir();
  EmptyDir(dir);
  WriteFile(dir + "/nodelist.fdx", node);
  WriteFile(dir + "/userlist.fdx", user);
  for (const char* name : {"nodelist.045", "fdnet.pvt", "fdpoint.pvt"}) WriteFile(dir + "/" + name, text);
  if (node.size() >= 260) {
    std::string ext = node.substr(257, 3);
    if (ext.find_first_of(std::string("/\0", 2)) == std::string::npos && ext != ".." &&
        ext.find("..") == std::string::npos)
      WriteFile(dir + "/nodelist." + ext, text);
  }
  StartUpSettings().fdNodelistDir = dir;

  NETADDR fromInput;
  if (input.size() >= 8) memcpy(&fromInput, input.data() + input.size() - 8, 8);
  const NETADDR addresses[] = {{2, 280, 5, 0}, {1, 100, 1, 44}, {99, 40000, 1, 0}, fromInput};
  for (const NETADDR& addr : addresses) CheckChain(FindNodeFd(addr), 1, true);
  std::string tail = input.substr(input.size() > 12 ? input.size() - 12 : 0);
  for (const char* name : {"John Public", "Smith", "a", tail.c_str()})
    CheckChain(FindNameFd(name), MAX_NODE_ENTRIES, true);
  return 0;
}
