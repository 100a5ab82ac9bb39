// Small text helpers of the configuration readers: words, numbers, upper
// case, path separators.
#include <climits>
#include <cstring>
#include <vector>

#include "startup/config_shared.h"

// Cuts configuration lines into words in place and turns words into numbers, addresses and paths;
// no state is kept here, so the caller's cursor alone carries the position through a line.
char* NextWord(char** cursor) {
  char* p = *cursor + strspn(*cursor, CONFIG_BLANKS);
  if (!*p) {
    *cursor = p;
    return nullptr;
  }
  char* end = p + strcspn(p, CONFIG_BLANKS);
  // At the end of the text the cursor stays on the NUL, so the next call returns nullptr instead
  // of running past the buffer.
  if (*end) {
    *end = '\0';
    *cursor = end + 1;
  } else {
    *cursor = end;
  }
  return p;
}

std::string UpperCase(const std::string& text) {
  std::string upper = text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  return upper;
}

word LeadingDecimal(const char* text) {
  unsigned value = 0;
  // Masking at each digit wraps large numbers instead of rejecting them: "65537" gives 1.
  for (const char* p = text; p && *p >= '0' && *p <= '9'; p++) value = (value * 10 + (unsigned)(*p - '0')) & 0xFFFF;
  return (word)value;
}

std::string StripSeparator(const std::string& path) {
  std::vector<char> text(path.begin(), path.end());
  text.push_back('\0');
  size_t before = strlen(text.data());
  Strip_Trailing(text.data(), '/');
  // Configurations carried over from DOS and OS/2 systems end in "\".
  if (strlen(text.data()) == before) Strip_Trailing(text.data(), '\\');
  return text.data();
}

bool ConfigPathFits(const std::string& path, const char* what) {
  // PATH_MAX counts the terminating NUL, hence the strict comparison.
  if (path.size() < PATH_MAX) return true;
  ConfigError("Path too long for %s!", what);
  return false;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  // A "/" here would turn a relative name into an absolute one.
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

NETADDR ReadConfigAddress(const char* text) {
  NETADDR address;
  word* parts[] = {&address.zone, &address.net, &address.node, &address.point};
  const char separators[] = ":/.";
  const char* p = text ? text : "";
  for (int i = 0; i < 4; i++) {
    if (i > 0) {
      // "2:5020.1" stops at the dot, since "/" is due: zone 2, net 5020, the point unread.
      if (*p != separators[i - 1]) break;
      p++;
    }
    if (*p < '0' || *p > '9') break;
    *parts[i] = LeadingDecimal(p);
    p += strspn(p, "0123456789");
  }
  return address;
}
