// Terminal input, split into reads at arbitrary points: every key the decoder
// gives is a valid code, and once the ESC delay passed nothing stays behind.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // First byte: where the reads are split (every n bytes).
  size_t chunk = (size_t)(data[0] % 16) + 1;
  std::string pending;
  for (size_t at = 1; at < size; at += chunk) {
    pending.append((const char*)data + at, at + chunk <= size ? chunk : size - at);
    for (;;) {
      size_t before = pending.size();
      int key = DecodeKey(pending, false);
      if (key < 0) {
        if (pending.size() > before) abort();
        break;
      }
      if (!((key >= 1 && key <= 255) || (key >= 0x100 && key <= 0x1FF))) abort();
      if (pending.size() >= before) abort();  // a key must consume bytes
    }
  }
  // The delay passed: whatever is left is one key or dropped, never kept.
  for (int guard = 0; !pending.empty(); guard++) {
    int key = DecodeKey(pending, true);
    if (key >= 0 && !((key >= 1 && key <= 255) || (key >= 0x100 && key <= 0x1FF))) abort();
    if (guard > (int)size + 1) abort();
  }
  return 0;
}
