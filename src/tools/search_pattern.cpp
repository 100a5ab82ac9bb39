// The search of a text in a message, ignoring case: a skip table over the
// last character of the window, so most characters of a body are passed
// over, and a full compare only where the window ends in the pattern's last
// character. Case is folded with the local code page's FoldCase; text in
// another 8-bit charset is searched where it lies, through a table that
// takes each of its bytes to the local byte and folds it at once. Where the
// machine has SSE2 and the pattern's first and last characters are ASCII
// that no other byte folds to, 16 places are tried at a time instead: those
// where both characters match, in either case, get the full compare.
#include <cstring>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

void PreparePattern(SearchPattern* pattern, const std::string& text, const uint8_t* toLocal) {
  const uint8_t* local = Fold();
  uint8_t* fold = pattern->fold;
  for (int b = 0; b < 256; ++b) fold[b] = local[toLocal ? toLocal[b] : b];
  const size_t len = text.size();
  pattern->folded.resize(len);
  for (size_t i = 0; i < len; ++i) pattern->folded[i] = (char)local[(uint8_t)text[i]];
  // Shift by the folded form, so every case of a character moves alike.
  uint8_t byFolded[256];
  const uint8_t full = len > 255 ? 255 : (uint8_t)len;
  memset(byFolded, full, sizeof byFolded);
  for (size_t i = 0; i < len; ++i) {
    size_t d = len - 1 - i;
    byFolded[(uint8_t)pattern->folded[i]] = d > 255 ? 255 : (uint8_t)d;
  }
  for (int b = 0; b < 256; ++b) pattern->shift[b] = byFolded[fold[b]];
  // The two probes: a letter is matched with its 0x20 bit set, so both of
  // its cases match; anything else as it is. Usable only when exactly the
  // bytes that fold to the character pass the probe.
  pattern->probes = len > 0;
  for (int end = 0; end < 2 && pattern->probes; ++end) {
    uint8_t c = (uint8_t)pattern->folded[end ? len - 1 : 0];
    bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    uint8_t orBits = letter ? 0x20 : 0, target = (uint8_t)(c | orBits);
    for (int b = 0; b < 256 && pattern->probes; ++b)
      pattern->probes = (fold[b] == c) == ((uint8_t)(b | orBits) == target);
    pattern->probeOr[end] = orBits;
    pattern->probeIs[end] = target;
  }
}

namespace {

bool EqualAt(const uint8_t* fold, const uint8_t* p, size_t len, const uint8_t* t) {
  size_t k = 0;
  while (k < len && fold[t[k]] == p[k]) ++k;
  return k == len;
}

}  // namespace

bool FindPattern(const SearchPattern& pattern, const char* text, size_t n) {
  const size_t len = pattern.folded.size();
  if (len == 0 || n < len) return false;
  const uint8_t* t = (const uint8_t*)text;
  const uint8_t* fold = pattern.fold;
  const uint8_t* p = (const uint8_t*)pattern.folded.data();
#ifdef __SSE2__
  if (pattern.probes) {
    const __m128i or0 = _mm_set1_epi8((char)pattern.probeOr[0]), is0 = _mm_set1_epi8((char)pattern.probeIs[0]);
    const __m128i or1 = _mm_set1_epi8((char)pattern.probeOr[1]), is1 = _mm_set1_epi8((char)pattern.probeIs[1]);
    size_t at = 0;
    for (; at + len - 1 + 16 <= n; at += 16) {
      __m128i a = _mm_or_si128(_mm_loadu_si128((const __m128i*)(t + at)), or0);
      __m128i b = _mm_or_si128(_mm_loadu_si128((const __m128i*)(t + at + len - 1)), or1);
      unsigned mask = (unsigned)_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, is0), _mm_cmpeq_epi8(b, is1)));
      for (; mask; mask &= mask - 1)
        if (EqualAt(fold, p, len, t + at + (unsigned)__builtin_ctz(mask))) return true;
    }
    for (; at + len <= n; ++at)
      if (EqualAt(fold, p, len, t + at)) return true;
    return false;
  }
#endif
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
