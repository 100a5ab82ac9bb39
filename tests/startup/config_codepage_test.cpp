// CODEPAGE: the local code page from kelpo.cfg, and the configured texts
// taken into it.
#include <gtest/gtest.h>

#include <map>

#include "message/message.h"
#include "startup/config_harness.h"

namespace {

// Checks the code page keywords in two stages: Parse sets the local code page, the meaning of
// IBMPC and the charsets of single areas, and ConfigTextsToLocal then converts the configured
// texts that were read before it. The code page is state outside the fixture, so TearDown resets
// it; otherwise tests of other fixtures in the same process would inherit the last one set here.
class ConfigCodepage : public ConfigTest {
 protected:
  void TearDown() override {
    ConfigTest::TearDown();
    ResetLocalCodepage();
  }
};

TEST_F(ConfigCodepage, NamesAnyCaseAndUnknownOnesAreAnError) {
  Parse("CODEPAGE cp866");
  EXPECT_EQ(LocalCodepage(), "CP866");
  EXPECT_TRUE(messages.empty());
  Parse("Codepage KOI8-R ; trailing words are not part of it");
  EXPECT_EQ(LocalCodepage(), "KOI8-R");
  Parse("CODEPAGE NO-SUCH-PAGE");
  // UTF-8 is refused as the local code page, though AREA_CODEPAGE accepts it.
  Parse("CODEPAGE UTF-8");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Invalid value (NO-SUCH-PAGE) for Codepage keyword!");
  EXPECT_EQ(messages[1], "Invalid value (UTF-8) for Codepage keyword!");
  EXPECT_EQ(LocalCodepage(), "KOI8-R");  // the last good one stays
  ResetConfigLineState();
  EXPECT_FALSE(LocalCodepageSet());
}

TEST_F(ConfigCodepage, IbmpcAndAreaCharsetsAreTakenAndBadOnesAreErrors) {
  EXPECT_EQ(CharsetFromKludge("IBMPC 2"), "CP437");
  Parse("IBMPC_CODEPAGE cp866");
  Parse("AREA_CODEPAGE ru.fido koi8-r");
  Parse("AREA_CODEPAGE GATE.UTF +7_FIDO");
  Parse("AREA_CODEPAGE GATE.JP utf-8");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(CharsetFromKludge("IBMPC 2"), "CP866");
  // IBMPC_CODEPAGE also decides how mail without a charset label is read.
  EXPECT_EQ(UnlabelledCharset(), "CP866");
  // Tags are stored in upper case, and +7_FIDO is resolved to the charset it stands for, CP866.
  std::map<std::string, std::string> expected = {{"RU.FIDO", "KOI8-R"}, {"GATE.UTF", "CP866"}, {"GATE.JP", "UTF-8"}};
  EXPECT_EQ(settings.areaCodepages, expected);
  Parse("IBMPC_CODEPAGE UTF-8");  // IBMPC is a PC code page
  Parse("AREA_CODEPAGE RU.FIDO");
  Parse("AREA_CODEPAGE RU.FIDO NO-SUCH-SET");
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "Invalid value (UTF-8) for Ibmpc_Codepage keyword!");
  EXPECT_EQ(messages[1], "Invalid value (RU.FIDO) for Area_Codepage keyword!");
  EXPECT_EQ(messages[2], "Invalid value (RU.FIDO NO-SUCH-SET) for Area_Codepage keyword!");
  EXPECT_EQ(UnlabelledCharset(), "CP866");
  ResetConfigLineState();
  // After the reset IBMPC means CP437 again, while unlabelled mail has no charset at all.
  EXPECT_EQ(CharsetFromKludge("IBMPC"), "CP437");
  EXPECT_EQ(UnlabelledCharset(), "");
}

TEST_F(ConfigCodepage, Utf8TextsBecomeLocalAndLocalOnesStay) {
  Parse("CODEPAGE CP866");
  Parse("NAME \"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\"");  // Иван in UTF-8
  Parse("ALIAS \"\x88\xA2\xA0\xAD\"");                 // Иван in CP866 already
  Parse("ORIGIN \"Caf\xC3\xA9 \xD0\x94\"");             // é has no CP866 byte
  Parse("SIGNOFF \"plain\"");
  ConfigTextsToLocal();
  EXPECT_EQ(settings.names[0].name, "\x88\xA2\xA0\xAD");
  // The hash has to be taken from the converted bytes, or it would not belong to the stored name.
  EXPECT_EQ(settings.names[0].hash, SquishHash("\x88\xA2\xA0\xAD"));
  // Byte 0x88 cannot start a UTF-8 character, so this text counts as local already and is not
  // converted a second time.
  EXPECT_EQ(settings.names[1].name, "\x88\xA2\xA0\xAD");
  EXPECT_EQ(settings.origin, "Caf? \x84");
  EXPECT_EQ(settings.signoff, "plain");
}

TEST_F(ConfigCodepage, WithoutCodepageTextsAreTakenAsTheyAre) {
  Parse("NAME \"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\"");
  ConfigTextsToLocal();
  // With no code page set there is nothing to convert to, so the eight UTF-8 bytes stay.
  EXPECT_EQ(settings.names[0].name, "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD");
}

}  // namespace
