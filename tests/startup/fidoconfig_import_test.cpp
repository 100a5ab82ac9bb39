// FIDOCONFIG in kelpo.cfg: the husky node fixture as Kelpo areas, the name,
// addresses and echolog taken from it, the order beside SQUISHCFG, the
// messages in the configuration-error box, and the fatal cases.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/headless.h"
#include "screen/screen.h"
#include "startup/config_harness.h"

namespace {

// Writes a kelpo.cfg into a temporary home directory, runs ReadConfig on it and compares the
// resulting settings, area list, error messages and parts of the screen with what the fidoconfig
// files should give. SetUp copies the fixture to "fido" under that home and fixes the environment
// variables, and TearDown clears them again. A test calls Config first and ReadConfig after it;
// calling both again reads a new configuration from the start.
class FidoImportTest : public ConfigTest {
 protected:
  TempDir home;

  void SetUp() override {
    ConfigTest::SetUp();
    StartUpSettings().homeDir = home.path;
    setenv("FIDOSTATION", "Kelp Forest BBS", 1);
    // A value inherited from the shell would change the result: the area NODE.ONLY is there only
    // while POINTMODE is not set.
    unsetenv("POINTMODE");
    CopyTestData("fixtures/fidoconfig", home / "fido");
  }
  void TearDown() override {
    // The environment belongs to the whole process, so what is set here would otherwise reach the
    // tests that follow.
    unsetenv("FIDOSTATION");
    unsetenv("FIDOCONFIG");
    ConfigTest::TearDown();
  }
  void Config(const std::string& text) { WriteFile(home / "kelpo.cfg", text); }
  std::string Row(int row, int col, int count) {
    // In code page 437 one byte is one screen cell, so a column can be used directly as a string
    // offset.
    return ScreenRowText(row).substr((size_t)col, (size_t)count);  // as code-page-437 bytes
  }
};

struct Expected {
  const char* tag;
  word kind;
  word baseType;
  const char* path;
  const char* description;
  // Index into settings.akas, not an address: in the fixture 1 is 2:5020/4321 and 2 is 21:1/234.
  int aka;
};

TEST_F(FidoImportTest, OneLineConfigurationIsAWorkingNode) {
  Config("FIDOCONFIG " + home / "fido/config" + "\n");
  ReadConfig();
  EXPECT_EQ(settings.names[0].name, "Marta Kelp");
  // The hash must be set along with the name, also when the name comes from fidoconfig.
  EXPECT_EQ(settings.names[0].hash, SquishHash("Marta Kelp"));
  EXPECT_EQ(settings.akas[0], (NETADDR{2, 5020, 1234, 0}));
  EXPECT_EQ(settings.akas[1], (NETADDR{2, 5020, 4321, 0}));
  EXPECT_EQ(settings.akas[2], (NETADDR{21, 1, 234, 0}));
  // An all-zero address marks the end of the list, so exactly three were taken over.
  EXPECT_EQ(settings.akas[3], NETADDR{});
  EXPECT_EQ(settings.echologPath, "./echotoss.log");

  const Expected expect[] = {
      {"NetMail", AREA_NETMAIL, MSGTYPE_SDM, "./msgbase/netmail", "Primary netmail", 0},
      {"FsxNet.Mail", AREA_NETMAIL, MSGTYPE_SQUISH, "./msgbase/fsxmail", "fsxNet netmail", 2},
      {"BadMail", AREA_LOCAL, MSGTYPE_SQUISH, "./msgbase/badmail", "BadMail", 0},
      {"Dupes", AREA_LOCAL, MSGTYPE_JAM, "./msgbase/dupes", "Duplicates", 0},
      {"FIDOSOFT.HUSKY", AREA_ECHOMAIL, MSGTYPE_SQUISH, "./msgbase/fidosoft.husky", "Husky development", 0},
      {"R50.SYSOP", AREA_ECHOMAIL, MSGTYPE_SQUISH, "./msgbase/r50.sysop", "Sysops of region 50", 1},
      {"MSG.STYLE", AREA_ECHOMAIL, MSGTYPE_SDM | MSGTYPE_ECHO, "./msgbase/msg.style", "Stored as *.MSG files", 0},
      {"JAM.STYLE", AREA_ECHOMAIL, MSGTYPE_JAM | MSGTYPE_ECHO, "./msgbase/jam.style", "A JAM base", 0},
      {"NODE.ONLY", AREA_ECHOMAIL, MSGTYPE_SQUISH, "./msgbase/node.only", "Only when POINTMODE is not set", 0},
      {"FSX_GEN", AREA_ECHOMAIL, MSGTYPE_SDM | MSGTYPE_ECHO, "./msgbase/fsx_gen", "fsxNet general chat", 2},
      // Hidden ones last.
      {"Sysop.Notes", AREA_LOCAL, MSGTYPE_SQUISH, "./msgbase/notes", "Notes to myself", 0},
      {"SECRET.TALK", AREA_ECHOMAIL, MSGTYPE_SQUISH, "./msgbase/secret.talk", "The \"inner\"circle", 0},
  };
  std::vector<Area*> list = AreaList();
  // Must stop the test on a mismatch, because the loop below uses the same index for both lists.
  ASSERT_EQ(list.size(), std::size(expect)) << ::testing::PrintToString(Tags());
  for (size_t i = 0; i < list.size(); i++) {
    EXPECT_EQ(list[i]->tag, expect[i].tag);
    EXPECT_EQ(list[i]->kind, expect[i].kind) << expect[i].tag;
    EXPECT_EQ(list[i]->baseType, expect[i].baseType) << expect[i].tag;
    EXPECT_EQ(list[i]->path, expect[i].path);
    EXPECT_EQ(list[i]->description, expect[i].description);
    EXPECT_EQ(list[i]->akaIndex, expect[i].aka) << expect[i].tag;
    EXPECT_EQ(list[i]->defaultAttr, MSGLOCAL);
  }
  EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);

  EXPECT_EQ(Row(17, 6, 25), "[\xFB] Husky fidoconfig file");
  // The temporary directory's name varies in length, so the expected label is made by the same
  // function, for a width of 43.
  std::string label = StartupFileLabel(home / "fido/config", 43);
  EXPECT_EQ(Row(17, 32, (int)label.size()), label);
  // Passthrough areas are not errors: they are counted in this note and leave messages empty.
  std::string note = " Skipped 2 passthrough areas (no base) ";
  EXPECT_EQ(Row(19, 5, (int)note.size()), note);
}

TEST_F(FidoImportTest, KelpoCfgNameAndAddressesWin) {
  Config("NAME \"Ida Sysop\"\nADDRESS 2:5020/4321\nECHOLOG /var/log/kelpo.log\nFIDOCONFIG " +
         home / "fido/config" + "\n");
  ReadConfig();
  EXPECT_EQ(settings.names[0].name, "Ida Sysop");
  EXPECT_EQ(settings.names[1].name, "");
  EXPECT_EQ(settings.akas[0], (NETADDR{2, 5020, 4321, 0}));
  // The addresses of fidoconfig are not added behind the one from kelpo.cfg; a single ADDRESS line
  // replaces them all. The same holds for the names above.
  EXPECT_EQ(settings.akas[1], NETADDR{});
  EXPECT_EQ(settings.echologPath, "/var/log/kelpo.log");
  // R50.SYSOP names 2:5020/4321, our main address now; the two -a 21:1/234
  // areas name an address kelpo.cfg does not have.
  for (Area* a : AreaList()) EXPECT_EQ(a->akaIndex, 0) << a->tag;
  ASSERT_EQ(messages.size(), 2u) << ::testing::PrintToString(messages);
  // The directory is left out when the whole would not fit the box.
  for (size_t i = 0; i < 2; i++) {
    std::string tail = i == 0 ? "config:24: Unknown AKA (21:1/234.0) referenced!"
                              : "echoareas.cfg:19: Unknown AKA (21:1/234.0) referenced!";
    std::string whole = home / "fido/" + tail;
    // A message of exactly 72 characters still goes out whole. Which form appears depends on the
    // length of the temporary path, so both are allowed for.
    EXPECT_EQ(messages[i], whole.size() <= 72 ? whole : tail);
  }
}

TEST_F(FidoImportTest, OrderBesideSquishCfgAndDuplicateTags) {
  // NETMAIL differs from the fixture's NetMail only in case, and the two must count as the same
  // tag.
  WriteFile(home / "squish.cfg", "EchoArea NETMAIL /sq/netmail -$\nEchoArea SQ.ONLY   /sq/only -$\n");
  std::string lines = "ECHOAREA \"Own\" R50.SYSOP /own/r50 -$\n";
  Config("FIDOCONFIG " + home / "fido/config" + "\nSQUISHCFG " + home / "squish.cfg\n" + lines);
  ReadConfig();
  std::vector<std::string> tags = Tags();
  // One own area, 11 of the fixture's 12 because R50.SYSOP is taken, and SQ.ONLY make 13.
  ASSERT_EQ(tags.size(), 13u) << ::testing::PrintToString(tags);
  // kelpo.cfg's own lines first; then fidoconfig, whose R50.SYSOP is already
  // defined; then squish.cfg, whose NETMAIL came from fidoconfig already.
  EXPECT_EQ(tags[0], "R50.SYSOP");
  EXPECT_EQ(FirstArea(settings.areas)->path, "/own/r50");
  EXPECT_EQ(tags[1], "NetMail");
  EXPECT_EQ(tags[12], "SQ.ONLY");

  // The same sources in another order: squish.cfg now comes first, so its NETMAIL wins and the
  // fixture's NetMail is the one left out. That gives 1 + 2 + 10 = 13.
  Config(lines + "SQUISHCFG " + home / "squish.cfg\nFIDOCONFIG " + home / "fido/config" + "\n");
  ReadConfig();
  tags = Tags();
  ASSERT_EQ(tags.size(), 13u) << ::testing::PrintToString(tags);
  EXPECT_EQ(tags[1], "NETMAIL");
  EXPECT_EQ(tags[2], "SQ.ONLY");
  EXPECT_EQ(tags[3], "FsxNet.Mail");
  EXPECT_EQ(tags.back(), "SECRET.TALK");
}

TEST_F(FidoImportTest, MessagesNameFileAndLineAndReadingGoesOn) {
  std::string dir = home / "fido/broken";
  // The include of ./missing.cfg is relative to where Kelpo runs.
  Config("FIDOCONFIG " + dir + "/config\n");
  ReadConfig();
  const char* expect[] = {
      "config:9: Can't open include ./missing.cfg: No such file or directory!",
      "config:12: unrecognized: EchoAreaDefault -b Squish",
      "config:15: A pathname is missing EchoArea!",
      "config:20: if without endif",
  };
  ASSERT_EQ(messages.size(), std::size(expect)) << ::testing::PrintToString(messages);
  for (size_t i = 0; i < messages.size(); i++) {
    // Only the end is compared, since the directory in front may or may not have been kept.
    std::string tail = expect[i];
    ASSERT_GE(messages[i].size(), tail.size());
    EXPECT_EQ(messages[i].substr(messages[i].size() - tail.size()), tail);
    EXPECT_LE(messages[i].size(), 72u);
  }
  EXPECT_EQ(BoxesShown(), 4u);
  // The areas are still read although the file has four faults, GOOD.AREA among them.
  EXPECT_EQ(Tags(), (std::vector<std::string>{"NetMail", "BadMail", "Dupes", "GOOD.AREA"}));
  EXPECT_EQ(settings.names[0].name, "Bert Broken");
}

TEST_F(FidoImportTest, ManyMessagesAreCut) {
  std::string text = "Address 2:5020/1\nEchoArea OK ./ok\n";
  // Each of these lines lacks a path and so gives one message, 30 in all.
  for (int i = 0; i < 30; i++) text += "EchoArea BAD" + std::to_string(i) + "\n";
  WriteFile(home / "many.cfg", text);
  Config("FIDOCONFIG " + home / "many.cfg\n");
  ReadConfig();
  // 20 messages and the closing line that counts the other 10.
  ASSERT_EQ(messages.size(), 21u);
  EXPECT_EQ(messages.back(), "10 more fidoconfig messages not shown");
  EXPECT_EQ(Tags(), (std::vector<std::string>{"OK"}));
}

TEST_F(FidoImportTest, FoundThroughTheEnvironment) {
  // The FIDOCONFIG line in kelpo.cfg has no path this time, so the file name comes from the
  // variable of the same name.
  setenv("FIDOCONFIG", (home / "fido/config").c_str(), 1);
  Config("FIDOCONFIG\n");
  ReadConfig();
  EXPECT_EQ(settings.names[0].name, "Marta Kelp");
  EXPECT_EQ(AreaList().size(), 12u);
}

TEST_F(FidoImportTest, FatalCases) {
  Config("FIDOCONFIG " + home / "nowhere/config" + "\n");
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program. The
  // empty pattern accepts whatever is printed.
  EXPECT_EXIT(ReadConfig(), ::testing::ExitedWithCode(254), "");
  // A file that gives no area Kelpo can read.
  WriteFile(home / "pass.cfg", "Address 2:5020/1\nEchoArea P passthrough\nEchoArea Q passthrough\n");
  Config("FIDOCONFIG " + home / "pass.cfg" + "\n");
  EXPECT_EXIT(ReadConfig(), ::testing::ExitedWithCode(254), "");
}

}  // namespace
