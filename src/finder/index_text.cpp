// Texts for the word table: local code-page bytes folded the way the reader
// compares text (FoldCase) and written as UTF-8, so that the tokenizer knows
// Cyrillic and accented letters for letters. Queries go the same way.
#include <cstring>
#include <string>

#include "finder/index_internal.h"
#include "platform/platform.h"

namespace {

struct FoldTable {
  std::string codepage;
  bool set = false;
  std::string bytes[256];
};

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += (char)c;
  } else if (c < 0x800) {
    out += (char)(0xC0 | c >> 6);
    out += (char)(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += (char)(0xE0 | c >> 12);
    out += (char)(0x80 | (c >> 6 & 0x3F));
    out += (char)(0x80 | (c & 0x3F));
  } else {
    out += (char)(0xF0 | c >> 18);
    out += (char)(0x80 | (c >> 12 & 0x3F));
    out += (char)(0x80 | (c >> 6 & 0x3F));
    out += (char)(0x80 | (c & 0x3F));
  }
}

const FoldTable& Table() {
  static FoldTable table;
  bool set = LocalCodepageSet();
  if (table.set == set && table.codepage == LocalCodepage() && !table.bytes['A'].empty()) return table;
  table.set = set;
  table.codepage = LocalCodepage();
  for (int b = 0; b < 256; ++b) {
    std::string& s = table.bytes[b];
    s.clear();
    // Control bytes (the PC's pictures on the screen) part words.
    if (b < 0x20 || b == 0x7F) {
      s = " ";
      continue;
    }
    AppendUtf8(s, LocalGlyph(FoldCase((uint8_t)b)));
  }
  return table;
}

bool IsHiddenLine(const char* line, size_t n) {
  return (n > 0 && line[0] == '\x01') || (n >= 8 && std::memcmp(line, "SEEN-BY:", 8) == 0);
}

}  // namespace

std::string IndexText(const char* text, size_t n, bool skipKludgeLines) {
  const FoldTable& table = Table();
  std::string out;
  out.reserve(n + n / 8);
  size_t i = 0;
  while (i < n) {
    size_t end = i;
    while (end < n && text[end] != '\r' && text[end] != '\n' && text[end] != '\0') ++end;
    if (!skipKludgeLines || !IsHiddenLine(text + i, end - i)) {
      for (size_t j = i; j < end; ++j) {
        unsigned char b = (unsigned char)text[j];
        if (b < 0x80 && b >= 0x20) {
          out += table.bytes[b][0];
        } else {
          out += table.bytes[b];
        }
      }
      out += '\n';
    }
    i = end + 1;
  }
  return out;
}
