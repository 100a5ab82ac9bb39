// Help compiler: turns the help pages (UTF-8 text files named pageN.txt)
// into kelpo.hlp: a directory of 20 entries (offset and length, 32-bit
// little-endian) followed by the page texts in code page 437 with CR line
// ends. Pages that would not fit an 80x25 screen are refused.
//
// usage: kelpo_helpc OUTPUT page0.txt [page1.txt ...]
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Converts the page files one by one into strings in memory and packs them once every page has
// passed. main gets a slot from PageNumber, CompilePage fills it through NextCodePoint and ToCp437
// and counts rows with WrappedLines, and the first failure ends the run with a message. The output
// path is touched last, by a rename, so a refused page leaves an existing file as it was.
constexpr int PAGES = 20;
constexpr int MAX_LINES = 21;
constexpr int MAX_WIDTH = 76;

// Unicode of the code page bytes 0x80-0xFF.
const uint16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Codes 0x20 to 0x7E map to themselves; anything else is searched in kHigh, where index 4 holds
// 0x00E4 and so gives 0x84. Control characters give -1, so a page with tabs or CR line ends is
// refused.
int ToCp437(uint32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return (int)cp;
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == cp) return 0x80 + i;
  return -1;
}

// Decodes one UTF-8 sequence at text[i]; -1 for a malformed one.
int64_t NextCodePoint(const std::string& text, size_t& i) {
  unsigned char c = (unsigned char)text[i++];
  if (c < 0x80) return c;
  // A byte from 0x80 to 0xBF cannot start a sequence, hence the -1.
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0) return -1;
  // Keeps the payload bits of the lead byte: for C3 A4 extra is 1, 0xC3 & 0x1F is 3, and the loop
  // makes (3 << 6) | 0x24 = 0xE4.
  uint32_t cp = c & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= text.size() || ((unsigned char)text[i] & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | ((unsigned char)text[i++] & 0x3F);
  }
  return cp;
}

// The number of screen lines a text line takes when it is broken at its last
// blank before the width, as the help screen does.
int WrappedLines(const std::string& line) {
  int count = 1;
  size_t start = 0;
  // The condition keeps start + MAX_WIDTH inside the line, so start never passes its end and the
  // unsigned difference cannot wrap.
  while (line.size() - start > (size_t)MAX_WIDTH) {
    // The search begins one column past the width, so a blank right after 76 full columns still
    // serves as the break. With 100 characters and the last such blank at 70, the next line starts
    // at 71 and the count is 2.
    size_t cut = line.rfind(' ', start + MAX_WIDTH);
    if (cut == std::string::npos || cut < start) cut = start + MAX_WIDTH;
    start = cut + 1;
    ++count;
  }
  return count;
}

bool CompilePage(const std::string& name, std::string& out) {
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    std::cerr << name << ": cannot read\n";
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && text.back() == '\n') text.pop_back();
  int lineNo = 1, screenLines = 0;
  std::string line;
  // Runs once more at i == text.size() to finish the last line, which has no LF; an empty file
  // therefore counts as one line.
  for (size_t i = 0; i <= text.size();) {
    if (i == text.size() || text[i] == '\n') {
      if (line.size() > (size_t)MAX_WIDTH)
        std::cerr << name << ":" << lineNo << ": warning: line is wrapped on the screen\n";
      screenLines += WrappedLines(line);
      out += line;
      if (i < text.size()) out += '\r';
      line.clear();
      ++lineNo;
      ++i;
      continue;
    }
    int64_t cp = NextCodePoint(text, i);
    int byte = cp < 0 ? -1 : ToCp437((uint32_t)cp);
    if (byte < 0) {
      std::cerr << name << ":" << lineNo << ": character without a code page 437 byte\n";
      return false;
    }
    line += (char)byte;
  }
  if (screenLines > MAX_LINES) {
    std::cerr << name << ": " << screenLines << " screen lines, at most " << MAX_LINES << " fit\n";
    return false;
  }
  return true;
}

// "…/page3.txt" -> 3
int PageNumber(const std::string& name) {
  size_t slash = name.find_last_of('/');
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  int page = -1;
  char rest[8] = {};
  // Both conversions must succeed and the rest must be exactly .txt: page3.txt gives 3,
  // page3.txt.bak and page20.txt give -1.
  if (sscanf(base.c_str(), "page%d%7s", &page, rest) != 2 || strcmp(rest, ".txt") != 0) return -1;
  return page >= 0 && page < PAGES ? page : -1;
}

void PutLe32(std::string& out, size_t at, uint32_t value) {
  for (int k = 0; k < 4; ++k) out[at + k] = (char)((value >> (8 * k)) & 0xFF);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: kelpo_helpc OUTPUT page0.txt [page1.txt ...]\n";
    return 2;
  }
  std::string texts[PAGES];
  bool present[PAGES] = {};
  for (int a = 2; a < argc; ++a) {
    int page = PageNumber(argv[a]);
    if (page < 0) {
      std::cerr << argv[a] << ": not named pageN.txt with N from 0 to 19\n";
      return 1;
    }
    if (!CompilePage(argv[a], texts[page])) return 1;
    present[page] = true;
  }
  // Zero-filled, so a page not supplied keeps offset 0 and length 0; the first one present starts
  // at 160.
  std::string file(PAGES * 8, '\0');
  for (int p = 0; p < PAGES; ++p) {
    if (!present[p]) continue;
    // The offset is the file size before the text is appended.
    PutLe32(file, p * 8, (uint32_t)file.size());
    PutLe32(file, p * 8 + 4, (uint32_t)texts[p].size());
    file += texts[p];
  }
  std::string temp = std::string(argv[1]) + ".tmp";
  {
    // The inner block closes the stream before the rename.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(file.data(), (std::streamsize)file.size());
    if (!out.flush()) {
      std::cerr << temp << ": cannot write\n";
      return 1;
    }
  }
  if (std::rename(temp.c_str(), argv[1]) != 0) {
    std::cerr << argv[1] << ": cannot write\n";
    return 1;
  }
  return 0;
}
