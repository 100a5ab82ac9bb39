// A help file of any content: ShowHelp shows a page or its error box and
// leaves the screen exactly as it found it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "model/model.h"
#include "support/test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = ScratchDir();
  if (size == 0) return 0;
  int page = data[0] % 22 - 1;  // -1 .. 20: includes pages that do not exist
  std::string path = dir + "/kelpo.hlp";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data + 1, 1, size - 1, f);
  fclose(f);

  TermOpenHeadless(25, 80);
  ResetStuffedKeys();
  StartUpSettings().homeDir = dir;
  for (int r = 0; r < 25; r++) PrintAt(r, 0, r + 1, std::string(80, (char)('a' + r)).c_str());
  const Cell* cells = ScreenBuffer();
  std::vector<Cell> before(cells, cells + 25 * 80);
  HeadlessPushKey(K_ENTER);
  ShowHelp(page);
  if (HeadlessKeysLeft() != 0) abort();
  if (memcmp(before.data(), ScreenBuffer(), before.size() * sizeof(Cell)) != 0) abort();
  return 0;
}
