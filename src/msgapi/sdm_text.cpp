// The leading kludge block of a *.MSG text, split off the way the other
// tools' library does it, so that control information and body match theirs.
#include <cstring>

#include "msgapi/sdm_format.h"

void SdmSplitText(const char* text, size_t len, std::string* ctrl, size_t* bodyOfs) {
  ctrl->clear();
  *bodyOfs = 0;
  size_t i = 0;
  auto lineEnd = [&](size_t j) { return j < len && (text[j] == '\r' || text[j] == '\n'); };
  while (lineEnd(i)) ++i;
  for (;;) {
    bool kludge = i < len && text[i] == '\x01';
    bool area = !kludge && len - i >= 5 && std::memcmp(text + i, "AREA:", 5) == 0;
    if (!kludge && !area) break;
    if (kludge) ++i;
    size_t start = i;
    while (i < len && text[i] != '\r' && text[i] != '\n' && text[i] != '\0') ++i;
    *ctrl += '\x01';
    ctrl->append(text + start, i - start);
    if (i < len && (text[i] == '\r' || text[i] == '\n')) {
      char first = text[i++];
      if (i < len && (text[i] == '\r' || text[i] == '\n') && text[i] != first) ++i;
    }
    *bodyOfs = i;
    while (lineEnd(i)) ++i;
  }
}
