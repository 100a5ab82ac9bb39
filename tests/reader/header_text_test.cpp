// Header texts and painting: addresses, dates, attributes, reply links, the
// header rows and the status line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/reader.h"
#include "support/test_support.h"

namespace {

// Packs a date and time the way the headers store them, with the seconds left at 0. The month is
// not checked, so a test can build a stamp with month 0 or 13; both fit in the four bits.
SCOMBO Stamp(int year, int month, int day, int hours, int minutes) {
  SCOMBO s;
  s.date = word(((year - 1980) << 9) | (month << 5) | day);
  s.time = word((hours << 11) | (minutes << 5));
  return s;
}

TEST(AddressText, FourUnsignedPartsPointAlwaysWritten) {
  EXPECT_EQ(AddressText(NETADDR{2, 280, 1, 0}), "2:280/1.0");
  // The highest value of each part would show as -1 if it were taken as signed.
  EXPECT_EQ(AddressText(NETADDR{65535, 65535, 65535, 65535}), "65535:65535/65535.65535");
  EXPECT_EQ(AddressText(NETADDR{}), "0:0/0.0");
}

TEST(DateText, FormatsAndCorrectsTheMonth) {
  struct Case {
    SCOMBO stamp;
    const char* text;
    word correctedDate;  // 0: the stamp stays as it was
  };
  // A month of 0 or 13 is shown as January and also written back into the stamp, while day, year
  // and time stay.
  const Case cases[] = {
      {Stamp(1993, 1, 5, 14, 22), "Jan 05 '93, 14:22", 0},
      {Stamp(2005, 3, 1, 0, 0), "Mar 01 '05, 00:00", 0},
      {Stamp(2024, 12, 31, 23, 59), "Dec 31 '24, 23:59", 0},
      {Stamp(2000, 0, 7, 9, 5), "Jan 07 '00, 09:05", Stamp(2000, 1, 7, 9, 5).date},
      {Stamp(2010, 13, 7, 9, 5), "Jan 07 '10, 09:05", Stamp(2010, 1, 7, 9, 5).date},
  };
  for (const Case& c : cases) {
    // A copy, because DateText may change the stamp it is given.
    SCOMBO stamp = c.stamp;
    EXPECT_EQ(DateText(&stamp), c.text);
    EXPECT_EQ(stamp.date, c.correctedDate ? c.correctedDate : c.stamp.date) << c.text;
    EXPECT_EQ(stamp.time, c.stamp.time);
  }
}

TEST(AttributeText, OrderAndDirectRules) {
  struct Case {
    dword attr;
    const char* text;
  };
  // Crash and hold together become a single "Dir" at the front, while either one alone keeps its
  // own text. The order is fixed: private comes before "Cra". The bits in the last row have no
  // text.
  const Case cases[] = {
      {0, ""},
      {MSGCRASH | MSGHOLD, "Dir "},
      {MSGCRASH, "Cra "},
      {MSGHOLD, "Hold "},
      {MSGCRASH | MSGHOLD | MSGPRIVATE | MSGREAD, "Dir Pvt Rvd "},
      {MSGORPHAN | MSGURQ | MSGSCANNED | MSGFRQ | MSGHOLD | MSGLOCAL | MSGKILL | MSGFWD | MSGFILE |
           MSGSENT | MSGCRASH | MSGREAD | MSGPRIVATE,
       "Dir Pvt Rvd Snt F/a Fwrd Kill Loc Frq Scn Urq Orph "},
      {MSGPRIVATE | MSGCRASH | MSGSENT | MSGKILL | MSGLOCAL | MSGSCANNED,
       "Pvt Cra Snt Kill Loc Scn "},
      {MSGRRQ | MSGCPT | MSGARQ | 0x400 | MSGUID, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(AttributeText(c.attr), c.text) << std::hex << c.attr;
}

}  // namespace
