// The user list on hostile bytes: the input is the file; fixed names and the
// start of its first line are looked up.
#include <cstdint>
#include <string>

#include "fuzz_nodelist_check.h"
#include "model/model.h"
#include "support/test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HeadlessForNodelists();
  std::string input((const char*)data, size);
  StartUpSettings().fidoUserFile = ScratchDir() + "/fidouser.lst";
  WriteFile(settings.fidoUserFile, input);
  ParseAddress("2:280/999", &StartUpSettings().akas[0], -1);
  std::string first = input.substr(0, input.find_first_of(",\n"));
  if (first.size() > 30) first.resize(30);
  for (const char* name : {"John Public", "Smith", "a", first.c_str()})
    CheckChain(FindUserList(name), 51, false);
  return 0;
}
