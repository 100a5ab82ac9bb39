// Library helpers that callers use for work of their own: control
// information to kludge lines, kludge removal, the Squish name hash, date
// stamps, case-insensitive search and trailing-character strip.
#include <errno.h>
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "msgapi/msgapi.h"
#include "msgapi/formats.h"

namespace {

// Only ASCII is folded: the tools that share the bases never change the
// locale, so bytes >= 0x80 compare and hash as they are.
unsigned char AsciiLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

bool IsNameChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

char* CvtCtrlToKludge(const char* ctrl, dword clen) {
  std::string out;
  if (ctrl) {
    dword end = 0;
    while (end < clen && ctrl[end] != '\0') ++end;
    dword i = 0;
    while (i < end) {
      if (ctrl[i] == '\x01') {
        ++i;
        continue;
      }
      dword j = i;
      while (j < end && ctrl[j] != '\x01') ++j;
      std::string element(ctrl + i, j - i);
      if (element.compare(0, 5, "AREA:") != 0) out += '\x01';
      out += element;
      out += '\r';
      i = j;
    }
  }
  char* buf = static_cast<char*>(std::malloc(out.size() + 1));
  if (!buf) std::abort();  // callers rely on a buffer; out of memory is fatal anyway
  std::memcpy(buf, out.data(), out.size());
  buf[out.size()] = '\0';
  return buf;
}

// An element matches when its text starts with the name and the name ends
// there as a word ("MSGID" removes "\x01MSGID: ..." but not "\x01MSGIDX ...").
void RemoveFromCtrl(char* ctrl, const char* name) {
  if (!ctrl || !name || !*name) return;
  size_t nlen = std::strlen(name);
  char* read = ctrl;
  char* write = ctrl;
  while (*read) {
    char* next = read + 1;
    while (*next && *next != '\x01') ++next;
    bool drop = read[0] == '\x01' && std::strncmp(read + 1, name, nlen) == 0 &&
                (read + 1 + nlen >= next || !IsNameChar(static_cast<unsigned char>(read[1 + nlen])));
    if (!drop) {
      size_t len = static_cast<size_t>(next - read);
      if (write != read) std::memmove(write, read, len);
      write += len;
    }
    read = next;
  }
  *write = '\0';
}

dword SquishHash(const char* name) {
  dword h = 0;
  if (!name) return 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    h = (h << 4) + AsciiLower(*p);
    dword g = h & 0xF0000000u;
    if (g != 0) {
      h |= g >> 24;
      h |= g;
    }
  }
  return h & 0x7FFFFFFFu;
}

SCOMBO TmDate_to_DosDate(const struct tm* tm) {
  SCOMBO s;
  if (!tm) return s;
  int year = tm->tm_year + 1900 - 1980;
  if (year < 0) year = 0;
  if (year > 127) year = 127;
  int month = tm->tm_mon + 1;
  s.date = static_cast<word>((tm->tm_mday & 0x1F) | ((month & 0x0F) << 5) | (year << 9));
  s.time = static_cast<word>(((tm->tm_sec / 2) & 0x1F) | ((tm->tm_min & 0x3F) << 5) |
                             ((tm->tm_hour & 0x1F) << 11));
  return s;
}

const char* const kFtscMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void FtscDateText(SCOMBO st, char out[20]) {
  int month = (st.date >> 5) & 0x0F;
  if (month < 1 || month > 12) month = 1;
  // "DD Mon YY  HH:MM:SS", each number two digits; written by hand, as it is
  // made for every header read.
  auto two = [](char* at, unsigned v) {
    v %= 100;
    at[0] = (char)('0' + v / 10);
    at[1] = (char)('0' + v % 10);
  };
  two(out, st.date & 0x1F);
  out[2] = ' ';
  std::memcpy(out + 3, kFtscMonths[month - 1], 3);
  out[6] = ' ';
  two(out + 7, ((st.date >> 9) + 1980) % 100);
  out[9] = out[10] = ' ';
  two(out + 11, st.time >> 11);
  out[13] = ':';
  two(out + 14, (st.time >> 5) & 0x3F);
  out[16] = ':';
  two(out + 17, (st.time & 0x1F) * 2);
  out[19] = '\0';
}

struct tm DosDate_to_TmDate(SCOMBO stamp) {
  struct tm tm = {};
  tm.tm_mday = stamp.date & 0x1F;
  tm.tm_mon = ((stamp.date >> 5) & 0x0F) - 1;
  tm.tm_year = ((stamp.date >> 9) & 0x7F) + 80;
  tm.tm_sec = (stamp.time & 0x1F) * 2;
  tm.tm_min = (stamp.time >> 5) & 0x3F;
  tm.tm_hour = (stamp.time >> 11) & 0x1F;
  tm.tm_isdst = -1;
  return tm;
}

char* Strip_Trailing(char* text, char ch) {
  if (!text) return text;
  size_t len = std::strlen(text);
  if (len > 0 && text[len - 1] == ch) text[len - 1] = '\0';
  return text;
}

bool MsgLockByte(int fd, short type, bool* busy) {
  struct flock fl;
  memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  *busy = false;
  while (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    *busy = errno == EAGAIN || errno == EACCES;
    return false;
  }
  return true;
}

dword MsgResolveNumber(const MSGA* area, dword msgn) {
  switch (msgn) {
    case MSGNUM_CUR:
      return area->cur_msg;
    case MSGNUM_PREV:
      return area->cur_msg == 0 ? 0 : area->cur_msg - 1;
    case MSGNUM_NEXT:
      return area->cur_msg + 1;
    default:
      return msgn;
  }
}
