// The direct count of a Squish area over arbitrary index and lastread
// files, checked against what every count must satisfy. Input:
//   [0..1]  squishOffset (low 3 bits used, so slots 0..7)
//   [2]     length of the lastread file in bytes (0..32); 255: no file
//   [3..]   that many lastread bytes, then the index file
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "areas/areas.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace {

void Put(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  std::string base = ScratchDir() + "/base";
  StartUpSettings().squishOffset = (word)((data[0] | data[1] << 8) & 7);
  size_t sqlLen = data[2];
  data += 3;
  size -= 3;
  unlink((base + ".sql").c_str());
  if (sqlLen != 255) {
    if (sqlLen > 32) sqlLen = 32;
    if (sqlLen > size) sqlLen = size;
    Put(base + ".sql", data, sqlLen);
    data += sqlLen;
    size -= sqlLen;
  }
  Put(base + ".sqi", data, size);

  StartUpSettings().names[0] = {"Sysop Name", SquishHash("Sysop Name")};
  StartUpSettings().names[1] = {"All", SquishHash("All")};
  Area area;
  area.path = base;
  area.baseType = MSGTYPE_SQUISH;
  std::vector<UMSGID> mine;
  CountSquishIndex(&area, true, &mine);

  // What every count must satisfy, whatever the files held.
  const int32_t records = (int32_t)(size / 12);
  if (!area.scanned) abort();
  if (area.lastRead < 0 || area.lastRead > area.highMsg || area.highMsg > records) abort();
  if (area.msgCount != 0 && area.msgCount != area.highMsg) abort();
  if ((int32_t)mine.size() > area.highMsg - area.lastRead) abort();
  for (size_t i = 1; i < mine.size(); ++i)
    if (mine[i] <= mine[i - 1]) abort();
  return 0;
}
