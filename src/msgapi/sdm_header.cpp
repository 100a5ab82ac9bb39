// The 190-byte *.MSG header and its dates.
//
// Offset Size Field
//      0   36 from (NUL-terminated, at most 35 used)
//     36   36 to
//     72   72 subject (at most 71 used)
//    144   20 DateTime text "DD Mon YY  HH:MM:SS"
//    164    2 times read
//    166    2 dest node
//    168    2 orig node
//    170    2 cost
//    172    2 orig net
//    174    2 dest net
//    176    8 dest/orig zone, dest/orig point (FTS-0001 writers) or the date
//             written and date arrived stamps (Opus writers)
//    184    2 reply to (number answered)
//    186    2 attribute bits
//    188    2 next reply
// All numbers are little-endian 16-bit; the text starts at 190.
#include <cstdio>
#include <cstring>

#include "msgapi/sdm_format.h"
#include "platform/platform.h"

namespace {

constexpr size_t kFrom = 0, kTo = 36, kSubj = 72, kDate = 144, kTimes = 164, kDestNode = 166,
                 kOrigNode = 168, kCost = 170, kOrigNet = 172, kDestNet = 174, k176 = 176,
                 kReply = 184, kAttr = 186, kUp = 188;
static_assert(kUp + 2 == kSdmHeaderSize, "header layout");
static_assert(kDate + 20 == kTimes && kDestNet + 2 == k176 && k176 + 8 == kReply,
              "header layout");
static_assert(sizeof(SdmHeader::from) == 36 && sizeof(SdmHeader::subj) == 72 &&
                  sizeof(SdmHeader::date) == 20,
              "field sizes");

word Get16(const unsigned char* p) { return GetLe16(p); }
void Put16(unsigned char* p, word v) { PutLe16(p, v); }

// Cut at the first NUL; a field without one loses its last byte to the NUL.
void GetString(const unsigned char* p, size_t size, char* out) {
  size_t n = 0;
  while (n < size - 1 && p[n] != 0) ++n;
  std::memcpy(out, p, n);
  std::memset(out + n, 0, size - n);
}

void PutString(unsigned char* p, size_t size, const char* s) {
  size_t n = strnlen(s, size - 1);
  std::memset(p, 0, size);
  std::memcpy(p, s, n);
}

struct Cursor {
  const char* p;
  void Blanks() {
    while (*p == ' ' || *p == '\t') ++p;
  }
  bool Number(int maxDigits, int* out) {
    int n = 0, digits = 0;
    while (*p >= '0' && *p <= '9' && digits < maxDigits) n = n * 10 + (*p++ - '0'), ++digits;
    *out = n;
    return digits > 0;
  }
  bool Char(char c) {
    if (*p != c) return false;
    ++p;
    return true;
  }
  bool Month(int* out) {
    for (int m = 0; m < 12; ++m) {
      if (strncasecmp(p, kFtscMonths[m], 3) == 0) {
        p += 3;
        *out = m + 1;
        return true;
      }
    }
    return false;
  }
  bool Word() {  // a weekday name
    int n = 0;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) ++p, ++n;
    return n > 0;
  }
};

int PlaceYear(int year, int digits, int nowYear) {
  if (digits > 2) return year;
  int y = nowYear - nowYear % 100 + year;
  if (y > nowYear + 50) y -= 100;
  if (y < nowYear - 50) y += 100;
  return y;
}

bool Stamp(int year, int month, int day, int hour, int min, int sec, SCOMBO* out) {
  if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
      min > 59 || sec > 59)
    return false;
  out->date = static_cast<word>(day | month << 5 | (year - 1980) << 9);
  out->time = static_cast<word>(sec / 2 | min << 5 | hour << 11);
  return true;
}

// Time "HH:MM" with optional ":SS".
bool Time(Cursor& c, int* h, int* m, int* s) {
  *s = 0;
  if (!c.Number(2, h) || !c.Char(':') || !c.Number(2, m)) return false;
  if (c.Char(':') && !c.Number(2, s)) return false;
  return true;
}

}  // namespace

void SdmDecodeHeader(const unsigned char* p, SdmHeader* h) {
  GetString(p + kFrom, 36, h->from);
  GetString(p + kTo, 36, h->to);
  GetString(p + kSubj, 72, h->subj);
  GetString(p + kDate, 20, h->date);
  h->times = Get16(p + kTimes);
  h->dest_node = Get16(p + kDestNode);
  h->orig_node = Get16(p + kOrigNode);
  h->cost = Get16(p + kCost);
  h->orig_net = Get16(p + kOrigNet);
  h->dest_net = Get16(p + kDestNet);
  std::memcpy(h->b176, p + k176, 8);
  h->reply = Get16(p + kReply);
  h->attr = Get16(p + kAttr);
  h->up = Get16(p + kUp);
}

void SdmEncodeHeader(const SdmHeader& h, unsigned char* p) {
  PutString(p + kFrom, 36, h.from);
  PutString(p + kTo, 36, h.to);
  PutString(p + kSubj, 72, h.subj);
  PutString(p + kDate, 20, h.date);
  Put16(p + kTimes, h.times);
  Put16(p + kDestNode, h.dest_node);
  Put16(p + kOrigNode, h.orig_node);
  Put16(p + kCost, h.cost);
  Put16(p + kOrigNet, h.orig_net);
  Put16(p + kDestNet, h.dest_net);
  std::memcpy(p + k176, h.b176, 8);
  Put16(p + kReply, h.reply);
  Put16(p + kAttr, h.attr);
  Put16(p + kUp, h.up);
}

bool SdmParseDate(const char* text, int nowYear, SCOMBO* out) {
  Cursor c{text};
  int day = 0, month = 0, year = 0, h = 0, m = 0, s = 0;
  c.Blanks();
  int digits;
  if (*c.p >= '0' && *c.p <= '9') {
    int first;
    c.Number(2, &first);
    if (c.Char('/')) {  // MM/DD/YY HH:MM:SS
      month = first;
      if (!c.Number(2, &day) || !c.Char('/')) return false;
      const char* y = c.p;
      if (!c.Number(4, &year)) return false;
      digits = static_cast<int>(c.p - y);
    } else {  // DD Mon YY  HH:MM[:SS]
      day = first;
      c.Blanks();
      if (!c.Month(&month)) return false;
      c.Blanks();
      const char* y = c.p;
      if (!c.Number(4, &year)) return false;
      digits = static_cast<int>(c.p - y);
    }
  } else {  // Www DD Mon YY HH:MM
    if (!c.Word()) return false;
    c.Blanks();
    if (!c.Number(2, &day)) return false;
    c.Blanks();
    if (!c.Month(&month)) return false;
    c.Blanks();
    const char* y = c.p;
    if (!c.Number(4, &year)) return false;
    digits = static_cast<int>(c.p - y);
  }
  c.Blanks();
  if (!Time(c, &h, &m, &s)) return false;
  return Stamp(PlaceYear(year, digits, nowYear), month, day, h, m, s, out);
}

bool SdmStampPlausible(SCOMBO s) {
  int day = s.date & 0x1F, month = (s.date >> 5) & 0x0F, year = s.date >> 9;
  int sec2 = s.time & 0x1F, min = (s.time >> 5) & 0x3F, hour = s.time >> 11;
  return day >= 1 && month >= 1 && month <= 12 && year >= 1 && hour < 24 && min < 60 && sec2 < 30;
}

SCOMBO SdmStampAt(const unsigned char* p) {
  SCOMBO s;
  s.date = Get16(p);
  s.time = Get16(p + 2);
  return s;
}

void SdmPutStamp(unsigned char* p, SCOMBO s) {
  Put16(p, s.date);
  Put16(p + 2, s.time);
}

namespace {

// "z:n/f[.p]" at p; missing parts stay as they are in a.
bool ParseAddr(const char*& p, NETADDR* a) {
  Cursor c{p};
  int z, n, f;
  if (!c.Number(5, &z) || !c.Char(':') || !c.Number(5, &n) || !c.Char('/') || !c.Number(5, &f))
    return false;
  if (z > 65535 || n > 65535 || f > 65535) return false;
  a->zone = static_cast<word>(z);
  a->net = static_cast<word>(n);
  a->node = static_cast<word>(f);
  while (*c.p && *c.p != ' ' && *c.p != '\x01') ++c.p;  // point or domain: not used from INTL
  p = c.p;
  return true;
}

// The text of the first leading kludge whose name starts with name.
const char* FindKludge(const std::string& ctrl, const char* name) {
  size_t nlen = std::strlen(name);
  for (size_t i = 0; i < ctrl.size(); ++i) {
    if (ctrl[i] == '\x01' && ctrl.compare(i + 1, nlen, name) == 0) return ctrl.c_str() + i + 1 + nlen;
  }
  return nullptr;
}

word KludgeNumber(const std::string& ctrl, const char* name) {
  const char* p = FindKludge(ctrl, name);
  if (!p) return 0;
  Cursor c{p};
  c.Blanks();
  int n = 0;
  if (!c.Number(5, &n) || n > 65535) return 0;
  return static_cast<word>(n);
}

}  // namespace

void SdmHeaderToXmsg(const SdmHeader& h, const std::string& ctrl, bool netmail, word defZone,
                     int nowYear, XMSG* x) {
  *x = XMSG{};
  x->attr = h.attr;
  // Names and subjects are handed over byte for byte, as Squish does: a move
  // or copy must not change them, and the screen draws every byte safely.
  std::memcpy(x->from, h.from, sizeof x->from);
  std::memcpy(x->to, h.to, sizeof x->to);
  std::memcpy(x->subj, h.subj, sizeof x->subj);
  x->orig = NETADDR{defZone, h.orig_net, h.orig_node, 0};
  x->dest = NETADDR{defZone, h.dest_net, h.dest_node, 0};
  if (netmail) {
    if (const char* p = FindKludge(ctrl, "INTL")) {
      NETADDR d, o;
      Cursor c{p};
      c.Blanks();
      const char* q = c.p;
      bool ok = ParseAddr(q, &d);
      if (ok) {
        c.p = q;
        c.Blanks();
        q = c.p;
        ok = ParseAddr(q, &o);
      }
      // A gate-routed message names other systems in INTL than in the header.
      if (ok && d.net == h.dest_net && d.node == h.dest_node && o.net == h.orig_net &&
          o.node == h.orig_node) {
        x->dest.zone = d.zone;
        x->orig.zone = o.zone;
      }
    }
    x->orig.point = KludgeNumber(ctrl, "FMPT");
    x->dest.point = KludgeNumber(ctrl, "TOPT");
  }
  std::memcpy(x->ftsc_date, h.date, sizeof x->ftsc_date);
  SCOMBO written = SdmStampAt(h.b176), arrived = SdmStampAt(h.b176 + 4);
  SCOMBO parsed;
  if (SdmParseDate(h.date, nowYear, &parsed)) {
    x->date_written = parsed;
  } else if (SdmStampPlausible(written)) {
    x->date_written = written;
  }
  x->date_arrived = SdmStampPlausible(arrived) ? arrived : x->date_written;
  x->replyto = h.reply;
  x->replies[0] = h.up;
}

int SdmNowYear() {
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  return tm.tm_year + 1900;
}
