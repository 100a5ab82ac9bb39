// Dates of *.MSG messages: the date text in its real-world forms, the stamps
// at 176/180 only when a real writer can have put them there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "msgapi/msgapi.h"
#include "support/test_support.h"

namespace {

// Turns a packed stamp into text that can be compared and read in a failure message. Seconds are
// stored halved, so only even values can appear.
std::string Stamp(SCOMBO s) {
  if (s.date == 0 && s.time == 0) return "none";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", (s.date >> 9) + 1980,
                (s.date >> 5) & 15, s.date & 31, s.time >> 11, (s.time >> 5) & 63,
                (s.time & 31) * 2);
  return buf;
}

// Builds the eight bytes at 176 from four words, low byte first: written date and time, then
// arrived date and time.
std::string Bytes(unsigned a, unsigned b, unsigned c, unsigned d) {
  std::string s;
  for (unsigned v : {a, b, c, d}) s += (char)(v & 0xFF), s += (char)(v >> 8);
  return s;
}

// The local year, because the expected century of a two-digit year moves with the clock.
int ThisYear() {
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  return tm.tm_year + 1900;
}

TEST(SdmDates, TextFormsStampsAndFallbacks) {
  const std::string none(8, '\0');
  // Read as a stamp, the first word 2 would be day 2 of month 0 in 1980, and no real date has
  // month 0.
  const std::string zones = Bytes(2, 1, 3, 7);                     // crashmail's zone/point words
  const std::string stamps = Bytes(0x5841, 0x5000, 0x5841, 0x5001);  // 2024-02-01 10:00:00/:02
  int y = ThisYear();
  char late[32], early[32], lateWant[32], earlyWant[32];
  // Two-digit years lie within 50 years of now.
  std::snprintf(late, sizeof late, "01 Mar %02d  12:00:00", (y + 50) % 100);
  std::snprintf(lateWant, sizeof lateWant, "%04d-03-01 12:00:00", y + 50);
  std::snprintf(early, sizeof early, "01 Mar %02d  12:00:00", (y + 51) % 100);
  std::snprintf(earlyWant, sizeof earlyWant, "%04d-03-01 12:00:00", y - 49);
  // Taken while the current year is below 2029; from then on the early case has a real date to
  // compare.
  if (y - 49 < 1980) std::strcpy(earlyWant, "none");  // before the stamps' epoch
  // The date text goes to offset 144 and b176 to the eight bytes at 176. The other two are the
  // expected results in the form that Stamp() gives.
  struct Case {
    std::string text;
    std::string b176;
    std::string written;
    std::string arrived;
  } cases[] = {
      {"15 Jan 24  11:58:02", none, "2024-01-15 11:58:02", "2024-01-15 11:58:02"},
      {"15 Jan 24 11:58", zones, "2024-01-15 11:58:00", "2024-01-15 11:58:00"},
      {"Mon 15 Jan 24 11:58", none, "2024-01-15 11:58:00", "2024-01-15 11:58:00"},
      {"01/15/24 11:58:02", none, "2024-01-15 11:58:02", "2024-01-15 11:58:02"},
      {"15 jan 99  23:59:58", none, "1999-01-15 23:59:58", "1999-01-15 23:59:58"},
      {late, none, lateWant, lateWant},
      {early, none, earlyWant, earlyWant},
      // The text wins over the stamps; a plausible arrival stamp is kept.
      {"15 Jan 24  11:58:02", stamps, "2024-01-15 11:58:02", "2024-02-01 10:00:02"},
      // No usable text: a plausible stamp, never zone/point words.
      {"garbage", stamps, "2024-02-01 10:00:00", "2024-02-01 10:00:02"},
      {"", zones, "none", "none"},
      {"32 Jan 24  11:58:02", zones, "none", "none"},
      {"15 Foo 24  11:58:02", none, "none", "none"},
      {"15 Jan 24  25:00:00", none, "none", "none"},
      {"15 Jan 24", none, "none", "none"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string file(190, '\0');
    std::memcpy(file.data(), "Sender", 6);
    // At most 19 characters are copied into the 20-byte field, so a NUL always follows the text.
    std::memcpy(file.data() + 144, c.text.data(), std::min<size_t>(c.text.size(), 19));
    // b176 is eight bytes long in each case, so replacing eight bytes keeps the header at 190 and
    // the text in its place.
    file.replace(176, 8, c.b176);
    WriteFile(dir / "2.msg", file + "text\r" + std::string(1, '\0'));
    MSGA* area = MsgOpenArea(dir.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SDM);
    ASSERT_NE(area, nullptr);
    MSGH* h = MsgOpenMsg(area, MOPEN_READ, 2);
    ASSERT_NE(h, nullptr);
    XMSG x;
    ASSERT_EQ(MsgReadMsg(h, &x, 0, 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(Stamp(x.date_written), c.written) << c.text;
    // Without a plausible arrival stamp the written date is used for both, so most cases expect
    // the same value twice.
    EXPECT_EQ(Stamp(x.date_arrived), c.arrived) << c.text;
    // The raw text is kept even when it cannot be read as a date, as with "garbage".
    EXPECT_EQ(std::string(x.ftsc_date), c.text.substr(0, 19));
    MsgCloseMsg(h);
    MsgCloseArea(area);
  }
}

// What we write reads back the same, in the other tools' text form too.
TEST(SdmDates, WrittenDateTextMatchesTheStamp) {
  TempDir dir;
  MSGA* area = MsgOpenArea(dir.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SDM | MSGTYPE_ECHO);
  ASSERT_NE(area, nullptr);
  struct tm tm = {};
  // Years count from 1900 and months from 0, so this is 9 December 2024. The odd second is on
  // purpose: 37 is halved to 18 and comes back as 36.
  tm.tm_year = 124, tm.tm_mon = 11, tm.tm_mday = 9, tm.tm_hour = 7, tm.tm_min = 5, tm.tm_sec = 37;
  XMSG x;
  std::strcpy(x.from, "Writer");
  x.date_written = TmDate_to_DosDate(&tm);
  MSGH* h = MsgOpenMsg(area, MOPEN_CREATE, 0);
  ASSERT_NE(h, nullptr);
  // The length 3 is the letter, the carriage return and the NUL.
  ASSERT_EQ(MsgWriteMsg(h, 0, &x, "b\r", 3, 3, 0, nullptr), 0);
  MsgCloseMsg(h);
  std::string file = ReadFile(dir / "2.msg");
  // The text is made from the stamp and not from the original time, so it shows 36 as well and the
  // two cannot disagree.
  EXPECT_EQ(file.substr(144, 20), std::string("09 Dec 24  07:05:36") + '\0');
  h = MsgOpenMsg(area, MOPEN_READ, 2);
  ASSERT_NE(h, nullptr);
  XMSG back;
  ASSERT_EQ(MsgReadMsg(h, &back, 0, 0, nullptr, 0, nullptr), 0);
  EXPECT_EQ(Stamp(back.date_written), "2024-12-09 07:05:36");
  EXPECT_EQ(Stamp(back.date_arrived), "2024-12-09 07:05:36");  // none given: as written
  MsgCloseMsg(h);
  MsgCloseArea(area);
}

}  // namespace
