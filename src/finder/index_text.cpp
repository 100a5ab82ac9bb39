// Texts for the word table: local code-page bytes folded the way the reader
// compares text (FoldCase) and written as UTF-8. The table's tokenizer
// splits words at ASCII punctuation and blanks and takes every other byte
// for part of a word; so what is not a letter or digit beyond ASCII (frames,
// quotation marks, dashes) becomes a blank here. Queries go the same way.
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

// Letters of the scripts that 8-bit code pages carry: Latin with its
// accents, Greek, Cyrillic, Hebrew, Arabic.
bool IsLetter(uint32_t c) {
  if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  if (c >= 0x370 && c <= 0x3FF) return c != 0x375 && c != 0x37E && c != 0x384 && c != 0x385 && c != 0x387;
  if (c >= 0x400 && c <= 0x52F) return c < 0x482 || c > 0x489;
  if (c >= 0x5D0 && c <= 0x5EA) return true;
  if (c >= 0x620 && c <= 0x64A) return true;
  return false;
}

const FoldTable& Table() {
  static FoldTable table;
  bool set = LocalCodepageSet();
  if (table.set == set && table.codepage == LocalCodepage() && !table.bytes[(unsigned char)'A'].empty()) return table;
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
    uint32_t glyph = LocalGlyph(FoldCase((uint8_t)b));
    if (glyph >= 0x80 && !IsLetter(glyph)) {
      s = " ";
      continue;
    }
    AppendUtf8(s, glyph);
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
