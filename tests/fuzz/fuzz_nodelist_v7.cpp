// Version 7 lookups on hostile files: the first four bytes split the input
// into the index bytes (used as nodex.ndx and sysop.ndx) and nodex.dat.
// Addresses and names, fixed ones and ones taken from the input, are looked
// up in both indexes.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_nodelist_check.h"
#include "model/model.h"
#include "support/test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  HeadlessForNodelists();
  uint32_t split;
  memcpy(&split, data, 4);
  std::string input((const char*)data + 4, size - 4);
  split %= (uint32_t)input.size() + 1;
  const std::string& dir = ScratchDir();
  WriteFile(dir + "/nodex.ndx", input.substr(0, split));
  WriteFile(dir + "/sysop.ndx", input.substr(0, split));
  WriteFile(dir + "/nodex.dat", input.substr(split));
  StartUpSettings().nodelistDir = dir;

  NETADDR fromInput;
  if (input.size() >= 8) memcpy(&fromInput, input.data() + input.size() - 8, 8);
  const NETADDR addresses[] = {{2, 280, 5, 0}, {1, 100, 1, 44}, {99, 40000, 1, 0}, fromInput};
  for (const NETADDR& a : addresses) CheckChain(FindNodeV7(a), 1, true);
  std::string tail = input.substr(input.size() > 12 ? input.size() - 12 : 0);
  for (const char* name : {"John Public", "Smith", "a", tail.c_str()})
    CheckChain(FindSysopV7(name), MAX_NODE_ENTRIES, true);
  return 0;
}
