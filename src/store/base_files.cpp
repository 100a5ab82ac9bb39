// Names of the files beside a Squish base. Unix tossers write lower-case
// extensions, bases carried over from other systems have upper-case ones.
#include <unistd.h>

#include <cctype>

#include "store/store.h"

namespace {

std::string Upper(const char* ext) {
  std::string s = ext;
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace

std::string SquishFileName(const std::string& base, const char* lowerExt) {
  std::string lower = base + lowerExt;
  if (Exists(lower)) return lower;
  std::string upper = base + Upper(lowerExt);
  if (Exists(upper)) return upper;
  if (!Exists(base + ".sqd") && Exists(base + ".SQD")) return upper;
  return lower;
}
