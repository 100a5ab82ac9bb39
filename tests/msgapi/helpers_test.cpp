// The library helpers that callers use for work of their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "json_mini.h"
#include "msgapi/msgapi.h"
#include "support/test_support.h"

namespace {

// Feeds small tables of input to the message API's helpers for hashes, control information, dates
// and strings, and compares the results with fixed values or with the fixture manifest. The
// helpers differ in who owns the result: CvtCtrlToKludge returns a new buffer that the caller
// frees, RemoveFromCtrl and Strip_Trailing edit the caller's buffer, and stristr returns a pointer
// into the searched text.
std::string Kludges(const std::string& ctrl, dword clen) {
  char* out = CvtCtrlToKludge(ctrl.data(), clen);
  std::string s = out;
  std::free(out);
  return s;
}

TEST(Helpers, SquishHashKnownNames) {
  // Each step shifts the hash left by four bits and adds the lower-case letter: 0x61, then 0x610 +
  // 0x6C = 0x67C, then 0x67C0 + 0x6C = 0x682C.
  EXPECT_EQ(SquishHash("All"), 0x682Cu);
  EXPECT_EQ(SquishHash("Sysop Name"), 0x2628F8B5u);
  EXPECT_EQ(SquishHash(""), 0u);
  // Only ASCII letters fold; CP437 letters are distinct bytes.
  EXPECT_EQ(SquishHash("ALL"), SquishHash("all"));
  EXPECT_NE(SquishHash("\x8E"), SquishHash("\x84"));
  EXPECT_EQ(SquishHash("\xFF"), 0xFFu);  // unsigned, not sign-extended
}

// The hashes the real tools put in a Squish index, for every addressee there
// (long names fold the high bits; one name carries CP437 letters).
TEST(Helpers, SquishHashMatchesRealIndex) {
  bool ok = false;
  Json m = json_mini::Parse(ReadFile(TestData("fixtures/squish/echo.json")), &ok);
  ASSERT_TRUE(ok);
  ASSERT_FALSE(m["messages"].arr.empty());
  // Bit 31 of the manifest's value is masked off, so SquishHash has to return it clear.
  for (const Json& msg : m["messages"].arr)
    EXPECT_EQ(SquishHash(msg["to"].str.c_str()), msg["hash"].u() & 0x7FFFFFFFu) << msg["to"].str;
}

TEST(Helpers, CvtCtrlToKludge) {
  // Each element keeps its 0x01 and gains a CR, except that AREA loses the 0x01.
  struct Case {
    std::string ctrl;
    dword clen;
    std::string want;
  } cases[] = {
      {"\x01MSGID: 2:250/1 1\x01PID: X", 100, "\x01MSGID: 2:250/1 1\r\x01PID: X\r"},
      {"\x01" "AREA:TEST\x01" "CHRS: CP437 2", 100, "AREA:TEST\r\x01" "CHRS: CP437 2\r"},
      {"\x01" "A\x01" "B", 2, "\x01" "A\r"},             // stops at clen
      {std::string("\x01" "A\0\x01" "B", 5), 5, "\x01" "A\r"},  // stops at NUL
      {"", 0, ""},
      {"\x01\x01" "A\x01", 10, "\x01" "A\r"},  // empty elements vanish
  };
  for (const Case& c : cases) EXPECT_EQ(Kludges(c.ctrl, c.clen), c.want);
  // Null input still gives an allocated empty string, which has to be freed like the others.
  char* none = CvtCtrlToKludge(nullptr, 0);
  ASSERT_NE(none, nullptr);
  EXPECT_STREQ(none, "");
  std::free(none);
}

TEST(Helpers, RemoveFromCtrl) {
  // All elements of the name go, each up to the next 0x01. The name must match as a whole, so
  // MSGIDX stays when MSGID is removed.
  struct Case {
    const char* ctrl;
    const char* name;
    const char* want;
  } cases[] = {
      {"\x01MSGID: 1\x01PID: X\x01MSGID: 2", "MSGID", "\x01PID: X"},
      {"\x01INTL 2:1/1 2:1/2\x01" "FLAGS DIR\x01TOPT 3", "FLAGS", "\x01INTL 2:1/1 2:1/2\x01TOPT 3"},
      {"\x01MSGIDX: 1\x01MSGID: 2", "MSGID", "\x01MSGIDX: 1"},
      {"\x01PID: X", "INTL", "\x01PID: X"},
      {"\x01INTL", "INTL", ""},
      {"", "INTL", ""},
  };
  for (const Case& c : cases) {
    char buf[128];
    std::strcpy(buf, c.ctrl);
    RemoveFromCtrl(buf, c.name);
    EXPECT_STREQ(buf, c.want) << c.name;
  }
}

TEST(Helpers, DateStampsRoundTrip) {
  struct tm tm = {};
  // tm_year counts from 1900 and tm_mon from 0, so this is 1 February 2024.
  tm.tm_year = 124, tm.tm_mon = 1, tm.tm_mday = 1, tm.tm_hour = 10, tm.tm_min = 0, tm.tm_sec = 0;
  SCOMBO s = TmDate_to_DosDate(&tm);
  // The year is counted from 1980: 44 << 9 | 2 << 5 | 1 = 0x5841. The time is 10 << 11 = 0x5000.
  EXPECT_EQ(s.date, 0x5841);  // 2024-02-01 10:00:00 as the real tools store it
  EXPECT_EQ(s.time, 0x5000);
  tm.tm_year = 126, tm.tm_mon = 11, tm.tm_mday = 31, tm.tm_hour = 23, tm.tm_min = 59, tm.tm_sec = 59;
  struct tm back = DosDate_to_TmDate(TmDate_to_DosDate(&tm));
  EXPECT_EQ(back.tm_year, 126);
  EXPECT_EQ(back.tm_mon, 11);
  EXPECT_EQ(back.tm_mday, 31);
  EXPECT_EQ(back.tm_hour, 23);
  EXPECT_EQ(back.tm_min, 59);
  EXPECT_EQ(back.tm_sec, 58);  // two-second steps
  tm.tm_year = 70;             // before the stamp's epoch
  // The bits above the ninth hold the year, which has to stop at 0 and not wrap for 1970.
  EXPECT_EQ(TmDate_to_DosDate(&tm).date >> 9, 0);
}

TEST(Helpers, StripTrailing) {
  // Only one trailing character is removed, so a double slash leaves one.
  struct Case {
    const char* in;
    char ch;
    const char* want;
  } cases[] = {{"/var/spool/", '/', "/var/spool"}, {"/var//", '/', "/var/"},
               {"abc", '/', "abc"},                {"", '/', ""}};
  for (const Case& c : cases) {
    char buf[32];
    std::strcpy(buf, c.in);
    EXPECT_EQ(Strip_Trailing(buf, c.ch), buf);
    EXPECT_STREQ(buf, c.want);
  }
}

}  // namespace
