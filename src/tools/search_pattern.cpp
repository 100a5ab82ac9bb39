// The search of a text in a message, ignoring case: a skip table over the
// last character of the window, so most characters of a body are passed
// over, and a full compare only where the window ends in the pattern's last
// character. Case is folded with the local code page's FoldCase.
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "tools/tools.h"

namespace {

struct FoldTable {
  std::string codepage;  // the local code page it was built for
  uint8_t fold[256];
};

const uint8_t* Fold() {
  // Built at first use, after the code page is set, and again when another
  // one is set (a configuration read again).
  static FoldTable table;
  if (table.codepage != LocalCodepage()) {
    for (int b = 0; b < 256; ++b) table.fold[b] = FoldCase((uint8_t)b);
    table.codepage = LocalCodepage();
  }
  return table.fold;
}

}  // namespace

void PreparePattern(SearchPattern* pattern, const std::string& text) {
  const uint8_t* fold = Fold();
  const size_t len = text.size();
  pattern->folded.resize(len);
  for (size_t i = 0; i < len; ++i) pattern->folded[i] = (char)fold[(uint8_t)text[i]];
  // Shift by the folded form, so every case of a character moves alike.
  uint8_t byFolded[256];
  const uint8_t full = len > 255 ? 255 : (uint8_t)len;
  memset(byFolded, full, sizeof byFolded);
  for (size_t i = 0; i < len; ++i) {
    size_t d = len - 1 - i;
    byFolded[(uint8_t)pattern->folded[i]] = d > 255 ? 255 : (uint8_t)d;
  }
  for (int b = 0; b < 256; ++b) pattern->shift[b] = byFolded[fold[b]];
}

bool FindPattern(const SearchPattern& pattern, const char* text, size_t n) {
  const size_t len = pattern.folded.size();
  if (len == 0 || n < len) return false;
  const uint8_t* t = (const uint8_t*)text;
  const uint8_t* fold = Fold();
  const uint8_t* p = (const uint8_t*)pattern.folded.data();
  size_t i = len - 1;
  for (;;) {
    uint8_t s;
    while ((s = pattern.shift[t[i]]) != 0) {
      i += s;
      if (i >= n) return false;
    }
    size_t start = i + 1 - len, k = 0;
    while (k < len && fold[t[start + k]] == p[k]) ++k;
    if (k == len) return true;
    if (++i >= n) return false;
  }
}

bool MatchMessage(const SearchLine* lines, const SearchPattern* patterns, int count, const XMSG& header,
                  const char* body, size_t bodyLength) {
  for (int i = 0; i < count && !lines[i].text.empty(); ++i) {
    const SearchLine& l = lines[i];
    const SearchPattern& p = patterns[i];
    if (l.from && FindPattern(p, header.from, strnlen(header.from, sizeof header.from))) return true;
    if (l.to && FindPattern(p, header.to, strnlen(header.to, sizeof header.to))) return true;
    if (l.subject && FindPattern(p, header.subj, strnlen(header.subj, sizeof header.subj))) return true;
    if (l.body && body && bodyLength > 0 && FindPattern(p, body, bodyLength)) return true;
  }
  return false;
}

void MarkHitLines(MessageText* message, const SearchLine* lines, const SearchPattern* patterns, int count) {
  for (Line* line = message->lines; line; line = line->next) {
    size_t n = strlen(line->text);
    for (int i = 0; i < count && !lines[i].text.empty(); ++i) {
      if (!lines[i].body || !FindPattern(patterns[i], line->text, n)) continue;
      line->lineFlags = (uint8_t)((line->lineFlags & (LINE_HASTAB | LINE_HARDEND)) | LINE_FOUND);
      break;
    }
  }
}
