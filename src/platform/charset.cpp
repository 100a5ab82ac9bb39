// Character sets: the local code page that all message text is held in, and
// the conversions of mail, typed text and the exchange file to and from it.
// Until a CODEPAGE is configured the local code page is CP437 and mail is not
// converted, so bases written before stay byte-identical.
//
// Every 8-bit charset is turned into a 256-entry table through iconv once, the
// first time it is needed; text is then converted by table look-up. UTF-8 is
// decoded here, strictly, so that a bad sequence costs one '?' per byte and
// never the character after it.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <wchar.h>
#include <wctype.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/charset.h"
#include "platform/platform_internal.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;

// The Unicode character of every byte of an 8-bit charset (kNone: no
// character there).
struct ByteTable {
  uint32_t toUnicode[256];
};

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = (char)toupper((unsigned char)c);
  return out;
}

// One byte's character through an open converter to UTF-32LE, or kNone; *multi
// is set when the byte only starts a longer sequence (not an 8-bit charset).
uint32_t DecodeByte(iconv_t cd, uint8_t byte, bool* multi) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[1] = {(char)byte};
  char out[16];
  char* inp = in;
  char* outp = out;
  size_t inLeft = 1, outLeft = sizeof out;
  size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  if (r == (size_t)-1) {
    if (errno == EINVAL) *multi = true;
    return kNone;
  }
  // Flush a stateful converter's pending output.
  iconv(cd, nullptr, nullptr, &outp, &outLeft);
  size_t produced = sizeof out - outLeft;
  if (produced != 4) {
    if (produced > 4) *multi = true;
    return kNone;
  }
  return (uint32_t)(uint8_t)out[0] | (uint32_t)(uint8_t)out[1] << 8 | (uint32_t)(uint8_t)out[2] << 16 |
         (uint32_t)(uint8_t)out[3] << 24;
}

// Builds the table of an 8-bit, ASCII-compatible charset; false when iconv
// does not know the name or the charset is not of that kind.
bool BuildByteTable(const std::string& name, ByteTable* table) {
  iconv_t cd = iconv_open("UTF-32LE", name.c_str());
  if (cd == (iconv_t)-1) return false;
  bool multi = false;
  bool ok = true;
  for (int b = 0; b < 256 && ok; b++) {
    table->toUnicode[b] = DecodeByte(cd, (uint8_t)b, &multi);
    if (multi) ok = false;
    if (b < 0x80 && table->toUnicode[b] != (uint32_t)b) ok = false;
  }
  iconv_close(cd);
  return ok;
}

// Multi-byte charsets that mail is read from (UTF-8 itself is decoded here).
bool IsKnownToIconv(const std::string& name) {
  iconv_t cd = iconv_open("UTF-32LE", name.c_str());
  if (cd == (iconv_t)-1) return false;
  iconv_close(cd);
  return true;
}

bool IsUtf8Name(const std::string& upper) { return upper == "UTF-8" || upper == "UTF8"; }

// The names this system uses for the local code pages people configure most;
// any other name iconv knows is kept as given, in upper case.
const char* const kCanonicalNames[] = {
    "CP437",      "CP850",      "CP852",      "CP865",      "CP866",       "CP1125",
    "CP1250",     "CP1251",     "CP1252",     "KOI8-R",     "KOI8-U",      "ISO-8859-1",
    "ISO-8859-2", "ISO-8859-5", "ISO-8859-9", "ISO-8859-15", "MACINTOSH",
};

struct Charsets {
  std::mutex lock;
  // What IBMPC and unlabelled mail are taken as; "" until configured.
  std::string ibmpc;
  std::map<std::string, std::unique_ptr<ByteTable>> tables;  // null: not 8-bit
  std::map<std::string, bool> multiByte;
  // The tables from each source charset into the local code page: the byte,
  // and whether it stands for a lost character.
  struct Xlat {
    uint8_t byte[256];
    bool lost[256];
  };
  std::map<std::string, std::unique_ptr<Xlat>> toLocal;
  std::map<std::string, std::unique_ptr<Xlat>> fromLocal;
};

Charsets& State() {
  static Charsets* state = new Charsets;  // lives to the end; used from exit paths
  return *state;
}

// The local code page: name, table, the way back from Unicode (the BMP only:
// no 8-bit charset has more), the screen glyphs and the case table.
struct Local {
  std::string name = "CP437";
  bool set = false;
  ByteTable table{};
  std::vector<int16_t> fromUnicode;  // 0x10000 entries, -1: none
  uint32_t glyphs[256] = {};
  uint8_t upper[256] = {};
};

Local& Loc() {
  static Local* local = new Local;  // lives to the end, like the tables
  return *local;
}

const ByteTable* TableFor(const std::string& upper) {
  Charsets& s = State();
  auto it = s.tables.find(upper);
  if (it != s.tables.end()) return it->second.get();
  auto table = std::make_unique<ByteTable>();
  if (!BuildByteTable(upper, table.get())) table.reset();
  const ByteTable* result = table.get();
  s.tables[upper] = std::move(table);
  return result;
}

locale_t UnicodeCaseLocale() {
  static locale_t loc = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      locale_t l = newlocale(LC_CTYPE_MASK, name, (locale_t)0);
      if (l) return l;
    }
    return (locale_t)0;
  }();
  return loc;
}

void BuildLocal(Local& l, const ByteTable& table) {
  l.table = table;
  l.fromUnicode.assign(0x10000, -1);
  for (int b = 255; b >= 0; b--) {
    uint32_t cp = table.toUnicode[b];
    if (cp != kNone && cp < 0x10000) l.fromUnicode[cp] = (int16_t)b;
  }
  for (int b = 0; b < 256; b++) {
    uint32_t cp = table.toUnicode[b];
    if (b < 0x20 || b == 0x7F) {
      // Control bytes show the PC's pictures, so none reaches the terminal.
      l.glyphs[b] = Cp437ToUnicode((uint8_t)b);
    } else if (cp == kNone || (cp >= 0x80 && cp < 0xA0) || cp == 0xAD) {
      l.glyphs[b] = '?';
    } else {
      l.glyphs[b] = cp;
    }
  }
  // CP437 keeps its own glyph table, which also has a picture for 0x7F.
  if (l.name == "CP437")
    for (int b = 0; b < 256; b++) l.glyphs[b] = Cp437ToUnicode((uint8_t)b);
  locale_t loc = UnicodeCaseLocale();
  for (int b = 0; b < 256; b++) {
    l.upper[b] = (uint8_t)(b < 0x80 ? toupper(b) : b);
    if (b < 0x80) continue;
    uint32_t cp = table.toUnicode[b];
    if (cp == kNone || !loc) continue;
    uint32_t up = (uint32_t)towupper_l((wint_t)cp, loc);
    if (up != cp && up < 0x10000 && l.fromUnicode[up] >= 0) l.upper[b] = (uint8_t)l.fromUnicode[up];
  }
}

Local& LocalReady() {
  Local& l = Loc();
  if (l.fromUnicode.empty()) {
    std::lock_guard<std::mutex> guard(State().lock);
    if (l.fromUnicode.empty()) {
      const ByteTable* table = TableFor("CP437");
      ByteTable fallback{};
      if (!table) {
        // iconv without its CP437 module: the glyph table serves.
        for (int b = 0; b < 256; b++) fallback.toUnicode[b] = b < 0x80 ? (uint32_t)b : Cp437ToUnicode((uint8_t)b);
        table = &fallback;
      }
      BuildLocal(l, *table);
    }
  }
  return l;
}

int LocalByte(const Local& l, uint32_t cp) {
  if (cp < 0x80) return (int)cp;
  if (cp < 0x10000 && l.fromUnicode[cp] >= 0) return l.fromUnicode[cp];
  // Look-alikes that keyboards produce for CP437's Greek letters.
  if (l.name == "CP437") {
    int b = UnicodeToCp437(cp);
    if (b >= 0x80) return b;
  }
  return -1;
}

// Strict UTF-8: the code point of the sequence at text[*pos] and its length;
// kNone with length 1 for a byte that does not start a well-formed sequence
// (overlong forms, surrogates and values past U+10FFFF included).
uint32_t NextUtf8(std::string_view text, size_t pos, size_t* length) {
  const auto* s = (const unsigned char*)text.data();
  size_t n = text.size();
  unsigned char b = s[pos];
  *length = 1;
  if (b < 0x80) return b;
  size_t len;
  uint32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    cp = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return kNone;
  }
  if (pos + len > n) return kNone;
  for (size_t k = 1; k < len; k++) {
    unsigned char c = s[pos + k];
    if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return kNone;
    cp = (cp << 6) | (c & 0x3F);
  }
  *length = len;
  return cp;
}

void AppendUtf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    *out += (char)cp;
  } else if (cp < 0x800) {
    *out += (char)(0xC0 | (cp >> 6));
    *out += (char)(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += (char)(0xE0 | (cp >> 12));
    *out += (char)(0x80 | ((cp >> 6) & 0x3F));
    *out += (char)(0x80 | (cp & 0x3F));
  } else {
    *out += (char)(0xF0 | (cp >> 18));
    *out += (char)(0x80 | ((cp >> 12) & 0x3F));
    *out += (char)(0x80 | ((cp >> 6) & 0x3F));
    *out += (char)(0x80 | (cp & 0x3F));
  }
}

// One character at text[*pos] into *o, the way the strict decoder reads it;
// returns whether it was lost ('?').
bool Utf8CharToLocal(const Local& l, std::string_view text, size_t* pos, char* o) {
  size_t len;
  uint32_t cp = NextUtf8(text, *pos, &len);
  *pos += len;
  int local = cp == kNone ? -1 : LocalByte(l, cp);
  // Missing, malformed, or a C1 control without a byte of its own: never a
  // control byte in the text.
  if (cp >= 0x80 && local < 0x20) {
    *o = '?';
    return true;
  }
  *o = (char)local;
  return false;
}

std::string Utf8ToLocal(std::string_view text, int* lost) {
  const Local& l = LocalReady();
  const int16_t* back = l.fromUnicode.data();
  std::string out;
  out.resize(text.size());
  char* o = out.data();
  size_t i = 0, n = text.size();
  const auto* s = (const unsigned char*)text.data();
  int count = 0;
  while (i < n) {
    unsigned b = s[i];
    if (b < 0x80) {
      *o++ = (char)b;
      i++;
    } else if (b >= 0xC2 && b <= 0xDF && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
      // Two-byte sequences (Cyrillic, Greek, Latin letters) take the short
      // way: they are nearly all the non-ASCII text of mail.
      int local = back[(b & 0x1F) << 6 | (s[i + 1] & 0x3F)];
      if (local < 0x20) {
        *o++ = '?';
        count++;
      } else {
        *o++ = (char)local;
      }
      i += 2;
    } else {
      count += Utf8CharToLocal(l, text, &i, o++);
    }
  }
  *lost += count;
  out.resize((size_t)(o - out.data()));
  return out;
}

// The characters of TEXT in a multi-byte charset other than UTF-8, through
// iconv a whole text at a time; a byte it cannot take is kNone, and the
// conversion goes on after it. Empty when iconv does not know the charset
// (*known false).
std::vector<uint32_t> MultiByteCharacters(std::string_view text, const std::string& from, bool* known) {
  std::vector<uint32_t> chars;
  iconv_t cd = iconv_open("UTF-32LE", from.c_str());
  *known = cd != (iconv_t)-1;
  if (!*known) return chars;
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  std::vector<char> buf(4096);
  while (inLeft > 0) {
    char* outp = buf.data();
    size_t outLeft = buf.size();
    size_t r = iconv(cd, &in, &inLeft, &outp, &outLeft);
    int err = r == (size_t)-1 ? errno : 0;
    for (char* p = buf.data(); p + 4 <= outp; p += 4)
      chars.push_back((uint32_t)(uint8_t)p[0] | (uint32_t)(uint8_t)p[1] << 8 | (uint32_t)(uint8_t)p[2] << 16 |
                      (uint32_t)(uint8_t)p[3] << 24);
    if (err == EILSEQ || err == EINVAL) {
      chars.push_back(kNone);
      in++;
      inLeft--;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    } else if (err && err != E2BIG) {
      break;
    }
  }
  iconv_close(cd);
  return chars;
}

std::string MultiByteToLocal(std::string_view text, const std::string& from, int* lost) {
  const Local& l = LocalReady();
  bool known;
  std::vector<uint32_t> chars = MultiByteCharacters(text, from, &known);
  if (!known) return std::string(text);
  std::string out;
  for (uint32_t cp : chars) {
    int b = cp == kNone ? -1 : LocalByte(l, cp);
    if (b < 0 || (b < 0x20 && cp >= 0x80)) {
      out += '?';
      ++*lost;
    } else {
      out += (char)b;
    }
  }
  return out;
}

const Charsets::Xlat* XlatFor(const std::string& from) {
  Charsets& s = State();
  auto it = s.toLocal.find(from);
  if (it != s.toLocal.end()) return it->second.get();
  const ByteTable* table = TableFor(from);
  std::unique_ptr<Charsets::Xlat> x;
  if (table) {
    const Local& l = Loc();
    x = std::make_unique<Charsets::Xlat>();
    for (int b = 0; b < 256; b++) {
      uint32_t cp = table->toUnicode[b];
      int local = b < 0x20 || b == 0x7F ? b : cp == kNone ? -1 : LocalByte(l, cp);
      x->lost[b] = local < 0 || (local < 0x20 && b >= 0x20);
      x->byte[b] = x->lost[b] ? '?' : (uint8_t)local;
    }
  }
  const Charsets::Xlat* result = x.get();
  s.toLocal[from] = std::move(x);
  return result;
}

// The table from the local code page into TO (lost: no byte there).
const Charsets::Xlat* FromLocalXlat(const std::string& to, const ByteTable& table) {
  Charsets& s = State();
  auto it = s.fromLocal.find(to);
  if (it != s.fromLocal.end()) return it->second.get();
  std::vector<int16_t> reverse(0x10000, -1);
  for (int b = 255; b >= 0; b--) {
    uint32_t cp = table.toUnicode[b];
    if (cp != kNone && cp < 0x10000) reverse[cp] = (int16_t)b;
  }
  const Local& l = Loc();
  auto x = std::make_unique<Charsets::Xlat>();
  for (int b = 0; b < 256; b++) {
    uint32_t cp = b < 0x80 ? (uint32_t)b : l.table.toUnicode[b];
    int back = cp == kNone || cp >= 0x10000 ? -1 : reverse[cp];
    x->lost[b] = back < 0;
    x->byte[b] = back < 0 ? '?' : (uint8_t)back;
  }
  const Charsets::Xlat* result = x.get();
  s.fromLocal[to] = std::move(x);
  return result;
}

// The terminal's charset: the locale's, once TermOpen has set the locale;
// before that, the one the environment names.
struct TerminalCs {
  bool known = false;
  std::string name;
  bool utf8 = false;
  bool eightBit = false;
  ByteTable table{};
  std::vector<int16_t> fromUnicode;
};

TerminalCs& Term() {
  static TerminalCs* t = new TerminalCs;
  return *t;
}

void SetTerminal(const std::string& name) {
  TerminalCs& t = Term();
  t.known = true;
  t.name = Upper(name);
  t.utf8 = IsUtf8Name(t.name);
  t.eightBit = false;
  t.fromUnicode.clear();
  if (t.utf8) return;
  std::lock_guard<std::mutex> guard(State().lock);
  const ByteTable* table = TableFor(t.name);
  if (!table) return;
  // Plain ASCII (the C locale) has no 8-bit byte of its own: input is then
  // taken as UTF-8, which is what a terminal sends there nearly always.
  bool high = false;
  for (int b = 0x80; b < 256; b++) high |= table->toUnicode[b] != kNone;
  if (!high) return;
  t.eightBit = true;
  t.table = *table;
  t.fromUnicode.assign(0x10000, -1);
  for (int b = 255; b >= 0; b--) {
    uint32_t cp = table->toUnicode[b];
    if (cp != kNone && cp < 0x10000) t.fromUnicode[cp] = (int16_t)b;
  }
}

TerminalCs& TermReady() {
  TerminalCs& t = Term();
  if (!t.known) {
    std::string name = "ANSI_X3.4-1968";
    if (locale_t env = newlocale(LC_CTYPE_MASK, "", (locale_t)0)) {
      name = nl_langinfo_l(CODESET, env);
      freelocale(env);
    }
    SetTerminal(name);
  }
  return t;
}

}  // namespace

bool SetLocalCodepage(const std::string& name) {
  std::string upper = Upper(name);
  if (upper.empty()) return false;
  std::lock_guard<std::mutex> guard(State().lock);
  const ByteTable* table = TableFor(upper);
  if (!table) return false;
  // An alias (IBM866, WINDOWS-1251, LATIN1) is named as the system names it,
  // so that the CHRS kludge and the info screen agree whatever was written.
  std::string canonical = upper;
  for (const char* known : kCanonicalNames) {
    const ByteTable* other = TableFor(known);
    if (other && std::memcmp(other->toUnicode, table->toUnicode, sizeof table->toUnicode) == 0) {
      canonical = known;
      break;
    }
  }
  Local& l = Loc();
  l.name = canonical;
  l.set = true;
  BuildLocal(l, *table);
  State().toLocal.clear();
  State().fromLocal.clear();
  return true;
}

bool SetIbmpcCharset(const std::string& name) {
  std::string upper = Upper(name);
  std::lock_guard<std::mutex> guard(State().lock);
  if (upper.empty() || !TableFor(upper)) return false;
  State().ibmpc = upper;
  return true;
}

std::string UnlabelledCharset() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().ibmpc;
}

void ResetLocalCodepage() {
  std::lock_guard<std::mutex> guard(State().lock);
  State().ibmpc.clear();
  Local& l = Loc();
  l.name = "CP437";
  l.set = false;
  l.fromUnicode.clear();
  State().toLocal.clear();
  State().fromLocal.clear();
}

const std::string& LocalCodepage() { return Loc().name; }
bool LocalCodepageSet() { return Loc().set; }

bool IsKnownCharset(const std::string& name) {
  std::string upper = Upper(name);
  if (upper.empty()) return false;
  std::lock_guard<std::mutex> guard(State().lock);
  if (TableFor(upper)) return true;
  Charsets& s = State();
  auto it = s.multiByte.find(upper);
  if (it == s.multiByte.end()) it = s.multiByte.emplace(upper, IsKnownToIconv(upper)).first;
  return it->second;
}

std::string ConvertToLocal(std::string_view text, const std::string& from, int* lost) {
  int dummy = 0;
  if (!lost) lost = &dummy;
  *lost = 0;
  std::string upper = Upper(from);
  const Local& l = LocalReady();
  if (upper.empty() || upper == l.name) return std::string(text);
  if (IsUtf8Name(upper)) return Utf8ToLocal(text, lost);
  const Charsets::Xlat* x;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    x = XlatFor(upper);
  }
  if (!x) {
    if (!IsKnownToIconv(upper)) return std::string(text);
    return MultiByteToLocal(text, upper, lost);
  }
  std::string out(text.size(), '\0');
  const auto* s = (const unsigned char*)text.data();
  char* o = out.data();
  int count = 0;
  for (size_t i = 0; i < text.size(); i++) {
    o[i] = (char)x->byte[s[i]];
    count += x->lost[s[i]];
  }
  *lost = count;
  return out;
}

bool LocalByteTable(const std::string& from, uint8_t toLocal[256]) {
  std::string upper = Upper(from);
  const Local& l = LocalReady();
  const Charsets::Xlat* x = nullptr;
  if (!upper.empty() && upper != l.name) {
    if (IsUtf8Name(upper)) return false;
    std::lock_guard<std::mutex> guard(State().lock);
    x = XlatFor(upper);
  }
  // Text in the local code page, or in a charset iconv does not know, is
  // taken as it is.
  if (!x && !upper.empty() && upper != l.name && IsKnownToIconv(upper)) return false;
  for (int b = 0; b < 256; b++) toLocal[b] = x ? x->byte[b] : (uint8_t)b;
  return true;
}

bool ConvertFromLocal(std::string_view text, const std::string& to, std::string* out) {
  std::string upper = Upper(to);
  const Local& l = LocalReady();
  out->clear();
  if (upper.empty() || upper == l.name) {
    *out = std::string(text);
    return true;
  }
  const auto* s = (const unsigned char*)text.data();
  if (IsUtf8Name(upper)) {
    out->reserve(text.size() + text.size() / 2);
    for (size_t i = 0; i < text.size(); i++) {
      uint32_t cp = s[i] < 0x80 ? s[i] : l.table.toUnicode[s[i]];
      if (cp == kNone) return false;
      AppendUtf8(out, cp);
    }
    return true;
  }
  const ByteTable* table;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    table = TableFor(upper);
  }
  if (!table) {
    // A multi-byte target: through iconv from UTF-8.
    std::string utf8;
    if (!ConvertFromLocal(text, "UTF-8", &utf8)) return false;
    iconv_t cd = iconv_open(upper.c_str(), "UTF-8");
    if (cd == (iconv_t)-1) return false;
    std::vector<char> buf(utf8.size() * 4 + 16);
    char* in = utf8.data();
    size_t inLeft = utf8.size();
    char* outp = buf.data();
    size_t outLeft = buf.size();
    size_t r = iconv(cd, &in, &inLeft, &outp, &outLeft);
    if (r != (size_t)-1) r = iconv(cd, nullptr, nullptr, &outp, &outLeft);
    iconv_close(cd);
    if (r == (size_t)-1) return false;
    out->assign(buf.data(), (size_t)(outp - buf.data()));
    return true;
  }
  const Charsets::Xlat* x;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    x = FromLocalXlat(upper, *table);
  }
  out->resize(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    if (x->lost[s[i]]) {
      out->clear();
      return false;
    }
    (*out)[i] = (char)x->byte[s[i]];
  }
  return true;
}

void SetTerminalCharset(const std::string& name) { SetTerminal(name); }
const std::string& TerminalCharset() { return TermReady().name; }
bool TerminalIsUtf8() { return TermReady().utf8; }

std::string LocalToTerminal(std::string_view text) {
  const TerminalCs& t = TermReady();
  const Local& l = LocalReady();
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  const auto* s = (const unsigned char*)text.data();
  for (size_t i = 0; i < text.size(); i++) {
    if (s[i] < 0x80) {
      out += (char)s[i];
      continue;
    }
    uint32_t cp = l.table.toUnicode[s[i]];
    if (cp == kNone) {
      out += '?';
    } else if (t.utf8) {
      AppendUtf8(&out, cp);
    } else if (t.eightBit && cp < 0x10000 && t.fromUnicode[cp] >= 0x80) {
      out += (char)t.fromUnicode[cp];
    } else {
      out += '?';
    }
  }
  return out;
}

bool TerminalHolds(std::string_view text) {
  const TerminalCs& t = TermReady();
  if (t.utf8) return true;
  const Local& l = LocalReady();
  for (unsigned char c : text) {
    if (c < 0x80) continue;
    uint32_t cp = l.table.toUnicode[c];
    if (cp == kNone) continue;  // shown as '?' whatever the file's charset
    if (!t.eightBit || cp >= 0x10000 || t.fromUnicode[cp] < 0x80) return false;
  }
  return true;
}

std::string TerminalToLocal(std::string_view text, int* lost) {
  int dummy = 0;
  if (!lost) lost = &dummy;
  *lost = 0;
  const TerminalCs& t = TermReady();
  const Local& l = LocalReady();
  if (t.utf8 || !t.eightBit) {
    // An editor's byte-order mark is not text.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return Utf8ToLocal(text, lost);
  }
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += (char)c;
      continue;
    }
    uint32_t cp = t.table.toUnicode[c];
    int b = cp == kNone ? -1 : LocalByte(l, cp);
    if (b < 0x80) {
      out += '?';
      ++*lost;
    } else {
      out += (char)b;
    }
  }
  return out;
}

uint8_t FoldCase(uint8_t byte) { return LocalReady().upper[byte]; }

uint32_t LocalGlyph(uint8_t byte) { return LocalReady().glyphs[byte]; }

bool IsLocalControl(uint8_t byte) {
  if (byte < 0x20 || byte == 0x7F) return true;
  uint32_t cp = LocalReady().table.toUnicode[byte];
  return cp >= 0x80 && cp < 0xA0;
}

std::string WithoutControls(std::string_view text, int keep, char replacement) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t c = (uint8_t)text[i];
    bool lineStart = i == 0 || text[i - 1] == '\r' || text[i - 1] == '\n';
    bool kept = !IsLocalControl(c) || (c >= 0x80 && (keep & KEEP_HIGH)) || (c == '\t' && (keep & KEEP_TAB)) ||
                ((c == '\r' || c == '\n') && (keep & KEEP_LINE_ENDS)) ||
                (c == 0x01 && lineStart && (keep & KEEP_KLUDGE_START));
    if (kept) out += (char)c;
    else if (replacement) out += replacement;
  }
  return out;
}

int UnicodeToLocal(uint32_t codepoint) { return LocalByte(LocalReady(), codepoint); }

bool TerminalIsEightBit() { return TermReady().eightBit; }

uint32_t TerminalByteToUnicode(uint8_t byte) {
  const TerminalCs& t = TermReady();
  return t.eightBit ? t.table.toUnicode[byte] : kNone;
}

uint32_t DecodeUtf8At(std::string_view text, size_t pos, size_t* length) {
  return NextUtf8(text, pos, length);
}

int CompareFolded(const char* a, const char* b) {
  const uint8_t* upper = LocalReady().upper;
  const auto* x = (const unsigned char*)a;
  const auto* y = (const unsigned char*)b;
  for (;; x++, y++) {
    int d = (int)upper[*x] - (int)upper[*y];
    if (d != 0 || !*x) return d;
  }
}

bool ShowsInOneCell(uint32_t cp) {
  if (cp < 0xA0 || cp == 0xAD || cp == kNone) return false;
  locale_t loc = UnicodeCaseLocale();
  if (!loc) return false;
  locale_t old = uselocale(loc);
  int width = wcwidth((wchar_t)cp);
  uselocale(old);
  return width == 1;
}

namespace {

// A character worth keeping: a real one, no control.
bool Keepable(uint32_t cp) { return cp != kNone && cp >= 0xA0; }

}  // namespace

std::string ConvertToLocalKeeping(std::string_view text, const std::string& from, std::vector<KeptChar>* kept,
                                  int* lost) {
  int count = 0;
  std::string out = ConvertToLocal(text, from, &count);
  if (lost) *lost = count;
  if (count == 0 || !kept) return out;
  std::string upper = Upper(from);
  const auto* s = (const unsigned char*)text.data();
  if (IsUtf8Name(upper)) {
    // The fast path makes one byte of each sequence, and of each bad byte.
    size_t at = 0;
    for (size_t i = 0; i < text.size() && at < out.size(); at++) {
      size_t len;
      uint32_t cp = s[i] < 0x80 ? s[i] : NextUtf8(text, i, &len);
      if (s[i] < 0x80) len = 1;
      i += len;
      if (out[at] == '?' && cp != '?' && Keepable(cp)) kept->push_back({(uint32_t)at, cp});
    }
    return out;
  }
  const ByteTable* table;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    table = TableFor(upper);
  }
  // Other multi-byte charsets keep their '?': they are seldom seen in mail.
  if (!table || out.size() != text.size()) return out;
  for (size_t i = 0; i < text.size(); i++) {
    uint32_t cp = table->toUnicode[s[i]];
    if (out[i] == '?' && s[i] != '?' && Keepable(cp)) kept->push_back({(uint32_t)i, cp});
  }
  return out;
}

namespace {

// One character onto a UTF-8 text; no character, or a C1 control, is '?'.
void AppendCharacterUtf8(std::string* out, uint32_t cp, int* lost) {
  if (cp == kNone || (cp >= 0x80 && cp < 0xA0)) {
    *out += '?';
    ++*lost;
  } else {
    AppendUtf8(out, cp);
  }
}

}  // namespace

std::string ConvertToUtf8(std::string_view text, const std::string& from, int* lost) {
  int dummy = 0;
  if (!lost) lost = &dummy;
  *lost = 0;
  std::string upper = Upper(from.empty() ? LocalCodepage() : from);
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  const auto* s = (const unsigned char*)text.data();
  if (IsUtf8Name(upper)) {
    for (size_t i = 0; i < text.size();) {
      size_t len;
      AppendCharacterUtf8(&out, NextUtf8(text, i, &len), lost);
      i += len;
    }
    return out;
  }
  const ByteTable* table;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    table = TableFor(upper);
  }
  if (!table) {
    // Another multi-byte charset.
    bool known;
    std::vector<uint32_t> chars = MultiByteCharacters(text, upper, &known);
    if (!known) return std::string(text);
    for (uint32_t cp : chars) AppendCharacterUtf8(&out, cp, lost);
    return out;
  }
  for (size_t i = 0; i < text.size(); i++) AppendCharacterUtf8(&out, s[i] < 0x80 ? s[i] : table->toUnicode[s[i]], lost);
  return out;
}

bool ConvertFromUtf8(std::string_view text, const std::string& to, std::string* out) {
  std::string upper = Upper(to);
  out->clear();
  if (IsUtf8Name(upper)) {
    int lost = 0;
    *out = ConvertToUtf8(text, "UTF-8", &lost);
    return lost == 0;
  }
  iconv_t cd = iconv_open(upper.c_str(), "UTF-8");
  if (cd == (iconv_t)-1) return false;
  std::vector<char> buf(text.size() * 4 + 16);
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* outp = buf.data();
  size_t outLeft = buf.size();
  size_t r = iconv(cd, &in, &inLeft, &outp, &outLeft);
  if (r != (size_t)-1) r = iconv(cd, nullptr, nullptr, &outp, &outLeft);
  iconv_close(cd);
  // glibc counts characters it replaced in the return value: none may be.
  if (r != 0) return false;
  out->assign(buf.data(), (size_t)(outp - buf.data()));
  return true;
}

std::string CodepointToUtf8(uint32_t codepoint) {
  std::string out;
  AppendUtf8(&out, codepoint);
  return out;
}

uint32_t CharsetCharacter(const std::string& charset, uint8_t byte) {
  std::string upper = Upper(charset);
  if (IsUtf8Name(upper)) return kNone;
  std::lock_guard<std::mutex> guard(State().lock);
  const ByteTable* table = TableFor(upper);
  return table ? table->toUnicode[byte] : kNone;
}
