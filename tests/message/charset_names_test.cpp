// The names of the charset kludges, to and from iconv's.
#include <gtest/gtest.h>

#include <string>

#include "message/message.h"
#include "platform/platform.h"

namespace {

// Checks both directions between charset kludge values and iconv names: a table drives
// CharsetFromKludge, and LocalChrsKludge is read back after each SetLocalCodepage. The local
// codepage outlives a test, so the fixture resets it afterwards, even when a failed ASSERT ends
// the test early.
class CharsetNames : public ::testing::Test {
 protected:
  void TearDown() override { ResetLocalCodepage(); }
};

TEST_F(CharsetNames, KludgeNamesAndLevels) {
  struct Case {
    const char* value;
    const char* charset;
  } cases[] = {
      {"CP866 2", "CP866"},      {"IBMPC 2", "CP437"},      {"+7_FIDO 1", "CP866"},
      {"LATIN-1 2", "ISO-8859-1"}, {"latin-9 2", "ISO-8859-15"}, {"KOI8-R 2", "KOI8-R"},
      {"UTF-8 4", "UTF-8"},      {"CP1251 2", "CP1251"},    {"ASCII 1", "ASCII"},
      {"  CP850 2\r", "CP850"},  {"866", "CP866"},          {"KOI8-U", "KOI8-U"},
      {"ISO-8859-5 3", "ISO-8859-5"}, {"MAC 2", "MACINTOSH"}, {"GERMAN 1", "DIN_66003"},
      {"NOSUCH 2", ""},          {"", ""},                  {"\x01MSGID", ""},
      {"UTF-8//TRANSLIT 4", ""}, {"../../tmp/x 2", ""},     {"CP866/ 2", ""},
  };
  // The table fixes the rules for odd input: leading blanks and a trailing CR are skipped, the
  // level may be absent, letter case does not matter in "latin-9", and an unknown name or one
  // holding a slash gives an empty string.
  for (const Case& c : cases) EXPECT_EQ(CharsetFromKludge(c.value), c.charset) << c.value;
  EXPECT_EQ(CharsetFromKludge(nullptr), "");
}

TEST_F(CharsetNames, TheChrsLineNamesTheLocalCodepage) {
  // Without a CODEPAGE nothing is labelled, so bases stay as they were.
  EXPECT_EQ(LocalChrsKludge(), "");
  ASSERT_TRUE(SetLocalCodepage("CP866"));
  EXPECT_EQ(LocalChrsKludge(), "CHRS: CP866 2");
  ASSERT_TRUE(SetLocalCodepage("ISO-8859-1"));
  EXPECT_EQ(LocalChrsKludge(), "CHRS: LATIN-1 2");
  ASSERT_TRUE(SetLocalCodepage("KOI8-R"));
  EXPECT_EQ(LocalChrsKludge(), "CHRS: KOI8-R 2");
  ASSERT_TRUE(SetLocalCodepage("macintosh"));
  EXPECT_EQ(LocalChrsKludge(), "CHRS: MAC 2");
  ResetLocalCodepage();
  EXPECT_EQ(LocalChrsKludge(), "");
}

}  // namespace
