// QuotedText: the text between the first two double quotes of a value.
#include <algorithm>
#include <cstring>
#include <string>

#include "startup/config_shared.h"
#include "startup/startup.h"

const char* QuotedText(const char* text) {
  static std::string result;
  result.clear();
  if (!text) return result.c_str();
  const char* open = strchr(text, '"');
  const char* close = open ? strchr(open + 1, '"') : nullptr;
  if (!close) {
    ConfigError("Illegal line format in %s", text);
    return result.c_str();
  }
  result.assign(open + 1, (size_t)std::min<ptrdiff_t>(close - open - 1, 300));
  return result.c_str();
}
