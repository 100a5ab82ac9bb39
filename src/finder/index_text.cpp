// Texts for the word table: local code-page bytes folded the way the reader
// compares text (FoldCase) and written as UTF-8, ASCII letters in lower
// case. Everything that is no letter or digit (ASCII punctuation, frames,
// quotation marks, dashes beyond it) becomes a blank here, so that the
// table's tokenizer (word_tokenizer.cpp) has only to split at blanks.
// Queries go the same way.
#include <cctype>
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
    uint8_t folded = FoldCase((uint8_t)b);
    if (b < 0x80 && folded < 0x80) {
      s = std::isalnum(folded) ? (char)std::tolower(folded) : ' ';
      continue;
    }
    uint32_t glyph = LocalGlyph(folded);
    if (glyph < 0x80 ? !std::isalnum((int)glyph) : !IsLetter(glyph)) {
      s = " ";
      continue;
    }
    AppendUtf8(s, glyph < 0x80 ? (uint32_t)std::tolower((int)glyph) : glyph);
  }
  return table;
}

bool IsHiddenLine(const char* line, size_t n) {
  return (n > 0 && line[0] == '\x01') || (n >= 8 && std::memcmp(line, "SEEN-BY:", 8) == 0);
}

}  // namespace

std::string IndexText(const char* text, size_t n, bool skipKludgeLines) {
  const FoldTable& table = Table();
  // Written through a pointer into room for the longest result (a byte
  // becomes at most 4 of UTF-8), then cut to length.
  std::string out(n * 4 + 1, '\0');
  char* to = out.data();
  size_t i = 0;
  while (i < n) {
    size_t end = i;
    while (end < n && text[end] != '\r' && text[end] != '\n' && text[end] != '\0') ++end;
    if (!skipKludgeLines || !IsHiddenLine(text + i, end - i)) {
      for (size_t j = i; j < end; ++j) {
        const std::string& s = table.bytes[(unsigned char)text[j]];
        if (s.size() == 1) {
          *to++ = s[0];
        } else {
          std::memcpy(to, s.data(), s.size());
          to += s.size();
        }
      }
      *to++ = '\n';
    }
    i = end + 1;
  }
  out.resize((size_t)(to - out.data()));
  return out;
}
