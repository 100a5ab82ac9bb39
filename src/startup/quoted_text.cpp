// QuotedText: the text between the first two double quotes of a value.
#include <algorithm>
#include <cstring>
#include <string>

#include "startup/config_shared.h"
#include "startup/startup.h"

std::string QuotedText(const char* text) {
  std::string result;
  if (!text) return result;
  const char* open = strchr(text, '"');
  const char* close = open ? strchr(open + 1, '"') : nullptr;
  if (!close) {
    ConfigError("Illegal line format in %s", text);
    return result;
  }
  result.assign(open + 1, (size_t)std::min<ptrdiff_t>(close - open - 1, 300));
  return result;
}
