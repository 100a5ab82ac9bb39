// Character sets: the local code page that all message text is held in, and
// the conversions of mail, typed text and the exchange file to and from it.
// Until a CODEPAGE is configured the local code page is CP437 and nothing is
// converted, so bases written before stay byte-identical.
#include <cctype>

#include "platform/platform.h"

namespace {
std::string localCodepage = "CP437";
bool localCodepageSet = false;
}  // namespace

bool SetLocalCodepage(const std::string& name) {
  std::string upper;
  for (char c : name) upper += (char)toupper((unsigned char)c);
  if (upper != "CP437" && upper != "IBM437") return false;
  localCodepage = "CP437";
  localCodepageSet = true;
  return true;
}

const std::string& LocalCodepage() { return localCodepage; }
bool LocalCodepageSet() { return localCodepageSet; }

std::string CharsetFromKludge(const char*) { return ""; }

std::string ConvertToLocal(std::string_view text, const std::string&, int* lost) {
  if (lost) *lost = 0;
  return std::string(text);
}

bool ConvertFromLocal(std::string_view text, const std::string&, std::string* out) {
  *out = std::string(text);
  return true;
}

std::string LocalChrsKludge() { return ""; }

std::string LocalToTerminal(std::string_view text) { return std::string(text); }

std::string TerminalToLocal(std::string_view text, int* lost) {
  if (lost) *lost = 0;
  return std::string(text);
}

uint8_t FoldCase(uint8_t byte) { return (uint8_t)toupper(byte); }
