// Text forms of an address, a date stamp and an attribute set, for the
// reader's header and for header entry. Each returns a buffer of its own
// that its next call overwrites.
#include <cstdio>
#include <cstring>

#include "screen/screen.h"

const char* AddressText(const NETADDR& address) {
  static char text[80];
  std::snprintf(text, sizeof text, "%u:%u/%u.%u", unsigned(address.zone), unsigned(address.net),
                unsigned(address.node), unsigned(address.point));
  return text;
}

const char* DateText(SCOMBO* stamp) {
  static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static char text[40];
  unsigned month = (stamp->date >> 5) & 0x0F;
  if (month == 0 || month > 12) {
    month = 1;
    stamp->date = static_cast<word>((stamp->date & ~(0x0F << 5)) | (1 << 5));
  }
  unsigned day = stamp->date & 0x1F;
  unsigned year = 1980 + (stamp->date >> 9);
  unsigned hours = stamp->time >> 11;
  unsigned minutes = (stamp->time >> 5) & 0x3F;
  std::snprintf(text, sizeof text, "%s %2.2u '%2.2u, %2.2u:%2.2u", months[month - 1], day,
                year % 100, hours, minutes);
  return text;
}

const char* AttributeText(dword attr) {
  struct Abbreviation {
    dword bits;     // all of these must be set
    dword without;  // and none of these
    const char* text;
  };
  static const Abbreviation table[] = {
      {MSGCRASH | MSGHOLD, 0, "Dir "}, {MSGPRIVATE, 0, "Pvt "},  {MSGREAD, 0, "Rvd "},
      {MSGCRASH, MSGHOLD, "Cra "},     {MSGSENT, 0, "Snt "},     {MSGFILE, 0, "F/a "},
      {MSGFWD, 0, "Fwrd "},            {MSGKILL, 0, "Kill "},    {MSGLOCAL, 0, "Loc "},
      {MSGHOLD, MSGCRASH, "Hold "},    {MSGFRQ, 0, "Frq "},      {MSGSCANNED, 0, "Scn "},
      {MSGURQ, 0, "Urq "},             {MSGORPHAN, 0, "Orph "},
  };
  static char text[80];
  text[0] = '\0';
  for (const Abbreviation& a : table)
    if ((attr & a.bits) == a.bits && !(attr & a.without)) std::strcat(text, a.text);
  return text;
}
