// Names of the files beside a Squish base. Unix tossers write lower-case
// extensions, bases carried over from other systems have upper-case ones:
// a file is looked for in the case of the base's data file first, then in
// the other case, and a new one takes the data file's case.
#include <unistd.h>

#include <cctype>

#include "msgapi/msgapi.h"

namespace {

std::string Upper(const char* ext) {
  std::string s = ext;
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace

std::string SquishFileName(const std::string& base, const char* lowerExt) {
  const bool upperBase = !Exists(base + ".sqd") && Exists(base + ".SQD");
  std::string own = base + (upperBase ? Upper(lowerExt) : std::string(lowerExt));
  if (Exists(own)) return own;
  std::string other = base + (upperBase ? std::string(lowerExt) : Upper(lowerExt));
  return Exists(other) ? other : own;
}
