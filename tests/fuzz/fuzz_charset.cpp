// Mail text in any charset into the local code page and back: conversions
// never make a control byte out of a character, 8-bit tables keep the length,
// UTF-8 never grows, and local text written out as UTF-8 reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "message/message.h"
#include "platform/platform.h"

namespace {

const char* const kLocal[] = {"CP866", "KOI8-R", "ISO-8859-1", "CP437", "CP1251", "ISO-8859-5"};
const char* const kSource[] = {"UTF-8", "CP866", "KOI8-R", "ISO-8859-1", "CP1251", "CP437", "SHIFT_JIS", ""};

size_t Controls(const std::string& text, char c) {
  size_t n = 0;
  for (char x : text) n += x == c;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  if (!SetLocalCodepage(kLocal[data[0] % 6])) abort();
  const std::string source = kSource[data[1] % 8];
  std::string text((const char*)data + 2, size - 2);

  int lost = -1;
  std::string local = ConvertToLocal(text, source, &lost);
  if (lost < 0 || (size_t)lost > text.size()) abort();
  if (source != "SHIFT_JIS" && local.size() > text.size()) abort();
  if (source != "UTF-8" && source != "SHIFT_JIS" && local.size() != text.size()) abort();
  // Line ends, kludge marks and escapes are the ones that were there.
  for (char c : {'\x01', '\r', '\n', '\x1b', '\0'})
    if (Controls(local, c) > Controls(text, c)) abort();

  // The input as local text: every byte with a character reads back itself.
  std::string utf8;
  if (ConvertFromLocal(text, "UTF-8", &utf8)) {
    int again = -1;
    if (ConvertToLocal(utf8, "UTF-8", &again) != text || again != 0) abort();
  }
  SetTerminalCharset("UTF-8");
  int typed = -1;
  std::string back = TerminalToLocal(LocalToTerminal(local), &typed);
  if (back.size() != local.size()) abort();

  std::string kludge = CharsetFromKludge(text.c_str());
  for (size_t i = 0; i < text.size(); i++) (void)FoldCase((uint8_t)text[i]);
  (void)kludge;
  ResetLocalCodepage();
  return 0;
}
