// The skip-table search against the plain one: the first byte gives the
// pattern's length, the pattern follows, the rest is the text. Both must
// agree on every input, whatever bytes and cases it holds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "tools/tools.h"

namespace {

bool PlainFind(const std::string& pattern, const std::string& text) {
  if (pattern.empty() || text.size() < pattern.size()) return false;
  for (size_t at = 0; at + pattern.size() <= text.size(); ++at) {
    size_t k = 0;
    while (k < pattern.size() && FoldCase((uint8_t)text[at + k]) == FoldCase((uint8_t)pattern[k])) ++k;
    if (k == pattern.size()) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t len = data[0] % 64;
  if (len > size - 1) len = size - 1;
  std::string pattern((const char*)data + 1, len);
  std::string text((const char*)data + 1 + len, size - 1 - len);
  SearchPattern p;
  PreparePattern(&p, pattern);
  if (FindPattern(p, text.data(), text.size()) != PlainFind(pattern, text)) abort();
  return 0;
}
