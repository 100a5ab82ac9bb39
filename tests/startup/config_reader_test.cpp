// ReadConfig on real files: a whole node's configuration with its imports,
// defaults, line ends, the start-up screen marks, the queued scan key, the
// fatal cases, and files full of bad bytes.
#include <algorithm>

#include <gtest/gtest.h>

#include "support/headless.h"
#include "screen/screen.h"
#include "startup/config_harness.h"

namespace {

// GoogleTest builds a new fixture object for each test, so each one starts with its own home
// directory and no kelpo.cfg in it until InstallNode or Config writes one.
class ConfigReader : public ConfigTest {
 protected:
  TempDir home;

  void SetUp() override {
    // homeDir is set after the base class has done its part, so that nothing done there can
    // replace it. ReadConfig looks for kelpo.cfg in this directory.
    ConfigTest::SetUp();
    StartUpSettings().homeDir = home.path;
  }
  // Copies the node's files into the home directory, pointing SquishCfg at
  // the copy of squish.cfg, optionally with CR LF line ends.
  void InstallNode(bool crlf = false) {
    for (const char* name : {"kelpo.cfg", "squish.cfg", "areas.bbs"}) {
      std::string text = ReadFile(TestData(std::string("config/node/") + name));
      // The search starts from the beginning after each replacement, which ends only as long as
      // the path put in does not itself contain the marker. 5 is the length of "@DIR@".
      for (size_t at; (at = text.find("@DIR@")) != std::string::npos;) text.replace(at, 5, home.path);
      // The insertion moves the line feed to at + 1, so the step of 2 goes past the pair. A step
      // of 1 would find the same line feed again and never finish.
      if (crlf)
        for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.insert(at, "\r");
      WriteFile(home / name, text);
    }
  }
  void Config(const std::string& text) { WriteFile(home / "kelpo.cfg", text); }
};

// Shared by the LF and the CR LF test so that both are held to the same values. It is a plain
// function, not a fixture member, and therefore names AreaList through ConfigTest. A failed ASSERT
// in here leaves only this function, which is why the callers wrap it in ASSERT_NO_FATAL_FAILURE.
void ExpectNodeSettings() {
  EXPECT_EQ(settings.names[0].name, "Ida Sysop");
  EXPECT_EQ(settings.names[1].name, "Ida S.");
  EXPECT_EQ(settings.names[0].hash, SquishHash("Ida Sysop"));
  EXPECT_EQ(settings.akas[0], (NETADDR{2, 280, 5, 7}));
  EXPECT_EQ(settings.akas[1], (NETADDR{2, 2432, 10, 0}));
  EXPECT_EQ(settings.akas[2], (NETADDR{1, 10, 1, 0}));
  EXPECT_EQ(settings.origin, "Harbour Point, somewhere on the coast");
  EXPECT_EQ(settings.signoff, "Greetings, Ida");
  EXPECT_EQ(settings.hello, "Hello %to!");
  EXPECT_EQ(settings.repHello, "Hi %to, you wrote:");
  EXPECT_EQ(settings.followHello, "Hello %to, %from wrote:");
  EXPECT_EQ(settings.nodelistDir, "/var/lib/fido/nodelist");
  EXPECT_EQ(settings.editor, "vi");
  EXPECT_EQ(settings.echologPath, "/var/log/fido/echotoss.log");
  EXPECT_EQ(settings.squishOffset, 3);
  EXPECT_EQ(settings.colors.asBar, 31);
  EXPECT_EQ(settings.colors.msgQuote, 10);
  EXPECT_EQ(settings.colors.msgBar, 0x70);
  // The keyword lines add to the default flags and do not replace them.
  EXPECT_EQ(settings.flags, DEFAULT_FLAGS | CONFIRM_EXIT);
  EXPECT_EQ(settings.killOriginal, 2);
  EXPECT_EQ(settings.zonegate, 1);
  EXPECT_EQ(settings.akaMatching, 1);
  EXPECT_EQ(settings.arcmailAttach, 1);  // from squish.cfg
  EXPECT_EQ(settings.areasBbsPath, "areas.bbs");

  ASSERT_EQ(settings.macros.size(), 2u);
  EXPECT_EQ(settings.macros[0].name, "boss");
  EXPECT_EQ(settings.macros[0].address, (NETADDR{2, 280, 1, 0}));
  EXPECT_EQ(settings.macros[0].subject, "Weekly report");
  EXPECT_EQ(settings.macros[1].toName, "Old Friend");
  EXPECT_EQ(settings.macros[1].address.node, 0);

  // The rows are in list order, because the loop below pairs them by position. The aka column is
  // an index into settings.akas, so the 1 of NETMAIL stands for 2:2432/10 and the 2 of LOCAL.CHAT
  // for 1:10/1.
  const struct {
    const char* tag;
    word kind;
    word baseType;
    dword attr;
    int aka;
    const char* path;
  } expect[] = {
      {"NETMAIL", 1, 1, MSGLOCAL | MSGPRIVATE | MSGKILL, 1, "/var/spool/fido/netmail"},
      {"NOTES", 2, 2, MSGLOCAL, 0, "/var/spool/fido/notes"},
      {"BAD_MAIL", 0, 0x81, MSGLOCAL, 0, "/var/spool/fido/bad"},
      {"FIDONEWS", 0, 2, MSGLOCAL, 0, "/var/spool/fido/fidonews"},
      {"LOCAL.CHAT", 0, 2, MSGLOCAL, 2, "/var/spool/fido/localchat"},
      {"MSGECHO", 0, 0x81, MSGLOCAL, 0, "/var/spool/fido/msgecho"},
      {"LINUX.GER", 0, 2, MSGLOCAL, 0, "/var/spool/fido/linux"},
      {"OLD.ECHO", 0, 0x81, MSGLOCAL, 0, "/var/spool/fido/oldecho"},
      {"OWN.AKA", 0, 2, MSGLOCAL, 1, "/var/spool/fido/ownaka"},
  };
  std::vector<Area*> list = ConfigTest::AreaList();
  // Must be fatal: with more areas than rows the loop would read past the end of expect.
  ASSERT_EQ(list.size(), std::size(expect));
  for (size_t i = 0; i < list.size(); i++) {
    EXPECT_EQ(list[i]->tag, expect[i].tag) << i;
    EXPECT_EQ(list[i]->kind, expect[i].kind) << expect[i].tag;
    EXPECT_EQ(list[i]->baseType, expect[i].baseType) << expect[i].tag;
    EXPECT_EQ(list[i]->defaultAttr, expect[i].attr) << expect[i].tag;
    EXPECT_EQ(list[i]->akaIndex, expect[i].aka) << expect[i].tag;
    EXPECT_EQ(list[i]->path, expect[i].path) << expect[i].tag;
  }
  EXPECT_EQ(list[0]->description, "Netmail");
  // This area has its own tag as description, unlike NETMAIL, whose description is a text of its
  // own.
  EXPECT_EQ(list[3]->description, "FIDONEWS");
}

TEST_F(ConfigReader, ReadsAWholeNodeWithItsImports) {
  InstallNode();
  ReadConfig();
  ASSERT_NO_FATAL_FAILURE(ExpectNodeSettings());
  // Comparing with an empty vector prints the unexpected messages when it fails, which a check of
  // empty() would not.
  EXPECT_EQ(messages, std::vector<std::string>{});
  EXPECT_EQ(BoxesShown(), 0u);
  EXPECT_FALSE(IsPassThruTag("PASS.THRU")) << "the pass-through list is freed at the end";
  // The start-up scan key waits for the area list.
  EXPECT_EQ(GetKey(), K_ALT_P);
  // Exactly one scan key is queued; the next key is already one of the blanks that the headless
  // keyboard supplies.
  EXPECT_EQ(GetKey(), ' ');
}

// A carriage return left on the end of a value would break the exact comparisons, for instance
// "vi" for the editor or the path of each area.
TEST_F(ConfigReader, CrLfFilesReadTheSame) {
  InstallNode(true);
  ReadConfig();
  ASSERT_NO_FATAL_FAILURE(ExpectNodeSettings());
  EXPECT_TRUE(messages.empty());
}

TEST_F(ConfigReader, StartUpScreenShowsTheMarksAndNames) {
  InstallNode();
  // The screen has to be painted first, because ReadConfig only adds its marks and file names to
  // it as it opens each file.
  PaintStartupScreen();
  ReadConfig();
  for (int row : {12, 14, 16}) {
    // Plain char may be signed, and then the byte 0xFB would compare as -5; the cast keeps it at
    // 251.
    EXPECT_EQ((unsigned char)ScreenRowText(row)[7], 0xFB) << row;
    EXPECT_EQ(ScreenAttrAt(row, 7), 9) << row;
  }
  EXPECT_EQ(ScreenRowText(12).substr(35, 11), "(Kelpo.cfg)");
  EXPECT_EQ(ScreenAttrAt(12, 35), 7);
  // The home directory has a different path from run to run, so the expected label is built with
  // StartupFileLabel and not written out.
  std::string squishLabel = StartupFileLabel(home / "squish.cfg", 33);
  EXPECT_EQ(ScreenRowText(14).substr(36, squishLabel.size()), squishLabel);
  EXPECT_EQ(ScreenRowText(16).substr(25, 11), "(areas.bbs)");
  // Checks the mark together with its surroundings: the bracket is in column 6, so the mark is in
  // column 7, where the loop above looked for it.
  EXPECT_EQ(ScreenRowText(12).substr(6, 28), "[\xFB] Kelpo configuration file");
}

TEST_F(ConfigReader, DefaultsWithAMinimalConfiguration) {
  // Values that differ from the defaults are put in first. Finding 0x590, "PRN" and 0x70
  // afterwards proves that ReadConfig sets the defaults itself and does not rely on a fresh
  // settings object.
  StartUpSettings().flags = 0;
  StartUpSettings().printer = "old";
  StartUpSettings().colors.msgBar = 1;
  // One area is the least a configuration can have, since ReadConfig ends the program without any.
  // It has no type switch, so it also shows the default base type.
  Config("ECHOAREA \"Only\" ONLY /fido/only\n");
  ReadConfig();
  EXPECT_EQ(settings.lastreadName, "lastread");
  EXPECT_EQ(settings.printer, "PRN");
  EXPECT_EQ(settings.writeName, home / "kelpo.prn");
  EXPECT_EQ(settings.homeDir, home.path);
  EXPECT_EQ(settings.flags, 0x590u);
  EXPECT_EQ(settings.colors.msgBar, 0x70);
  EXPECT_EQ(settings.names[0].name, "");
  EXPECT_EQ(settings.akas[0], NETADDR{});
  EXPECT_EQ(settings.squishCfgPath, "");
  EXPECT_EQ(Tags(), std::vector<std::string>{"ONLY"});
  EXPECT_EQ(FirstArea(settings.areas)->baseType, MSGTYPE_SDM | MSGTYPE_ECHO);
  // Has to come before the GetKey below, which takes a key away. An error box would have used one
  // up as well.
  EXPECT_EQ(HeadlessKeysLeft(), kKeys) << "no scan key, no box";
  EXPECT_EQ(GetKey(), ' ');
}

// The file ends right after "-$" with no line feed, and the last area must still be read together
// with its switch. Of the other lines only "Bogus value" is long enough to be looked at, is no
// comment and has an unknown keyword, so it gives the only message.
TEST_F(ConfigReader, ShortLinesCommentsAndALastLineWithoutLineEnd) {
  Config(
      "NAME\n"  // four characters: skipped without a message
      "Z 1\n"
      ";Unknown things\n"
      "  ; indented comment\n"
      "Bogus value\n"
      "STARTUP_SCAN yes\n"
      "ECHOAREA \"Last\" LAST /fido/last -$");
  ReadConfig();
  EXPECT_EQ(messages, std::vector<std::string>{"Unknown keyword: BOGUS!"});
  EXPECT_EQ(BoxesShown(), 1u);
  EXPECT_EQ(Tags(), std::vector<std::string>{"LAST"});
  EXPECT_EQ(FirstArea(settings.areas)->baseType, 2);
  EXPECT_EQ(GetKey(), K_ALT_S);
}

// One box of each ordinary kind; each waits for a key and reading goes on.
TEST_F(ConfigReader, EveryOrdinaryErrorShowsABoxAndReadingGoesOn) {
  std::string config;
  // The loops run to eleven, one more than the ten slots, so the last name, Name10, and the last
  // address, 2:280/11, are refused.
  for (int i = 0; i < 11; i++) config += "NAME \"Name" + std::to_string(i) + "\"\n";
  for (int i = 0; i < 11; i++) config += "ADDRESS 2:280/" + std::to_string(i + 1) + "\n";
  config +=
      "Mystery on\n"
      "ORIGIN no quotes\n"
      "ECHOAREA \"Junk\" JUNK /fido/junk -Az\n"
      "ECHOAREA \"NoAddr\" NOADDR /fido/noaddr -P\n"
      "ECHOAREA \"Unknown\" UNKNOWN /fido/unknown -P 3:3/3\n"
      "MACRO justaname\n"
      "STARTUP_SCAN sometimes\n"
      "ZONEGATE perhaps\n"
      "SQUISHCFG " + home / "squish.cfg" + "\n";
  Config(config);
  // squish.cfg itself has to exist, because a missing one ends the program; the areas.bbs it names
  // may be missing at the price of a box.
  WriteFile(home / "squish.cfg", "AreasBBS " + home / "missing.bbs\n");
  ReadConfig();
  // The messages come in the order of the lines that cause them, with the one from the import
  // last, as SQUISHCFG is the last line. The unknown address is shown in full form, so 3:3/3
  // appears as 3:3/3.0.
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "Too many Names defined! Skipping Name10",
                          "Too many AKA's defined! Skipping 2:280/11",
                          "Unknown keyword: MYSTERY!",
                          "Illegal line format in no quotes",
                          "Junk attribute in -Az",
                          "Can't figure out -P switch in config :-( ",
                          "Unknown AKA (3:3/3.0) referenced!",
                          "Illegal macro format in justaname",
                          "Invalid value (sometimes) for Startup_Scan keyword!",
                          "Error: perhaps should be 'Yes', 'No' or 'Ask'!",
                          "Can't open areas.bbs file! (" + home / "missing.bbs)",
                      }));
  EXPECT_EQ(BoxesShown(), messages.size());
  // A bad switch costs only the switch: the three areas are kept although each of their lines gave
  // a message.
  EXPECT_EQ(Tags(), (std::vector<std::string>{"JUNK", "NOADDR", "UNKNOWN"}));
  EXPECT_EQ(settings.names[9].name, "Name9");
  EXPECT_EQ(settings.akas[9].node, 10);
  EXPECT_EQ(settings.zonegate, 0);
}

// No configuration is written here, so the file is missing. EXPECT_EXIT runs ReadConfig in a child
// process, and what it adds to messages there is not seen by this one; the text of the box is
// therefore checked through ConfigMessageText.
TEST_F(ConfigReader, MissingConfigurationFileEndsTheProgram) {
  EXPECT_EXIT(ReadConfig(), ::testing::ExitedWithCode(254), "");
  // The box names the full file name between blanks.
  EXPECT_EQ(ConfigMessageText(" Darn! I can't open %s! ", (home / "kelpo.cfg").c_str()),
            " Darn! I can't open " + home / "kelpo.cfg" + "! ");
}

TEST_F(ConfigReader, ConfigurationWithoutAreasEndsTheProgram) {
  // Three ways to end up with no area: no ECHOAREA line, an empty file, and ECHOAREA lines that
  // lack the quoted description or the path and so add nothing.
  const char* configs[] = {
      "NAME \"Ida\"\nADDRESS 2:280/5\n",
      "",
      "ECHOAREA no quotes here\nECHOAREA \"Tag only\" TAG\n",
  };
  for (const char* text : configs) {
    Config(text);
    EXPECT_EXIT(ReadConfig(), ::testing::ExitedWithCode(254), "") << text;
  }
  // Imports count: areas that only squish.cfg defines are enough.
  Config("SQUISHCFG " + home / "squish.cfg" + "\n");
  WriteFile(home / "squish.cfg", "EchoArea FROM.SQUISH /fido/fromsquish -$\n");
  // Runs in the test process itself this time, since it has to return. The calls above ran in
  // child processes and left the settings here untouched.
  ReadConfig();
  EXPECT_EQ(Tags(), std::vector<std::string>{"FROM.SQUISH"});
}

// The area line is valid on purpose, so that the exit can only come from the missing import and
// not from an empty area list.
TEST_F(ConfigReader, MissingSquishCfgEndsTheProgram) {
  Config("ECHOAREA \"A\" A /fido/a\nSQUISHCFG " + home / "nonexistent.cfg" + "\n");
  EXPECT_EXIT(ReadConfig(), ::testing::ExitedWithCode(254), "");
}

// Bytes no editor would write: NUL, 8-bit, control characters, a line of
// 100,000 characters, a quote that never closes. Nothing crashes, the good
// lines around them still count.
TEST_F(ConfigReader, HostileBytesAreSkippedOrReported) {
  std::string config = "ECHOAREA \"Before\" BEFORE /fido/before\n";
  // The length is given because a constructor that takes only a pointer would stop at the NUL. The
  // 16 counts the NUL and the line feed; the next line is eight NULs and a line feed, 9 in all.
  config += std::string("NAME \"Nul\0Name\"\n", 16);
  config += std::string("\0\0\0\0\0\0\0\0\n", 9);
  config += "ECHOAREA \"\xC4\xE4\xF6\" \xE4RGER /fido/\xFC\n";
  config += "NAME \"\x1B[2J\x07\"\n";
  // This is the sixth line of the file, the number that the message at the end must name.
  config += "ORIGIN \"" + std::string(100000, 'x') + "\"\n";
  config += "ADDRESS 2:280/5\n";
  config += "ECHOAREA \"Unclosed BROKEN /fido/broken";
  Config(config);
  ReadConfig();
  std::vector<Area*> list = AreaList();
  // Only two of the three ECHOAREA lines make an area: the last one never closes its quote and is
  // reported, so BROKEN must not appear.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->tag, "BEFORE");
  EXPECT_EQ(list[1]->tag, "\xE4RGER");
  EXPECT_EQ(list[1]->path, "/fido/\xFC");
  EXPECT_EQ(settings.names[0].name, "");  // the NUL ended that line early
  // The control characters are stored unchanged. The name is in slot 1 because the line cut short
  // by the NUL had already used slot 0 for an empty name.
  EXPECT_EQ(settings.names[1].name, "\x1B[2J\x07");
  EXPECT_EQ(settings.akas[0], (NETADDR{2, 280, 5, 0}));
  // The line of 100,000 characters is left out and said once, at the end,
  // not as a box for each of its pieces.
  EXPECT_EQ(settings.origin, "");
  // Guards the index below: with fewer than two messages, size() - 2 would wrap around to a huge
  // number.
  ASSERT_GE(messages.size(), 2u);
  for (const std::string& m : messages) EXPECT_LE(m.size(), 87u);
  for (const std::string& m : messages) EXPECT_EQ(m.find("xxxx"), std::string::npos) << m;
  // The unclosed line is the last of the file, yet it comes second to last here, since the summary
  // of skipped lines is added after everything has been read.
  EXPECT_EQ(messages[messages.size() - 2], "Illegal line format in \"Unclosed BROKEN /fido/broken");
  // rfind with position 0 tests only whether the text starts this way; what follows the colon is
  // left open.
  EXPECT_EQ(messages.back().rfind("1 line(s) over 4 KiB skipped (line 6): ", 0), 0u) << messages.back();
  EXPECT_EQ(BoxesShown(), messages.size());
}

}  // namespace

TEST_F(ConfigReader, TheShippedExampleReadsWithoutAMessage) {
  std::string text = ReadFile(std::string(KELPO_SOURCE_DIR) + "/examples/kelpo.cfg");
  ASSERT_FALSE(text.empty());
  // Its commented SQUISHCFG line, switched on and pointed at a small squish.cfg.
  size_t at = text.find(";SQUISHCFG ");
  ASSERT_NE(at, std::string::npos);
  // Replaces the line from its semicolon up to, but not including, the line feed, so the following
  // line stays separate.
  text.replace(at, text.find('\n', at) - at, "SQUISHCFG " + home / "squish.cfg");
  WriteFile(home / "squish.cfg", "EchoArea TOSSER.HELP /home/fido/mail/tosser.help -$\n");
  Config(text);
  ReadConfig();
  EXPECT_EQ(messages, std::vector<std::string>{});
  EXPECT_EQ(settings.names[0].name, "Sysop Name");
  EXPECT_EQ(settings.names[1].name, "Demo Point");
  EXPECT_EQ(settings.akas[1], (NETADDR{2, 250, 100, 1}));
  EXPECT_EQ(settings.echologPath, "/home/fido/kelpo/echotoss.log");
  const struct {
    const char* tag;
    word kind, baseType;
    dword attr;
    int aka;
  } expect[] = {
      {"NETMAIL", AREA_NETMAIL, MSGTYPE_SQUISH, MSGLOCAL | MSGPRIVATE, 0},
      {"FIDO.GENERAL", AREA_ECHOMAIL, MSGTYPE_SQUISH, MSGLOCAL, 0},
      {"LINUX.TALK", AREA_ECHOMAIL, MSGTYPE_SQUISH, MSGLOCAL, 1},
      {"RETRO.BBS", AREA_ECHOMAIL, MSGTYPE_SDM | MSGTYPE_ECHO, MSGLOCAL, 0},
      {"JAM.ECHO", AREA_ECHOMAIL, MSGTYPE_JAM | MSGTYPE_ECHO, MSGLOCAL, 0},
      {"LOCAL", AREA_LOCAL, MSGTYPE_SQUISH, MSGLOCAL, 0},
      {"TOSSER.HELP", AREA_ECHOMAIL, MSGTYPE_SQUISH, MSGLOCAL, 0},
  };
  // TOSSER.HELP comes from squish.cfg and is expected last, after the areas of the main file.
  std::vector<Area*> list = ConfigTest::AreaList();
  ASSERT_EQ(list.size(), std::size(expect)) << testing::PrintToString(ConfigTest::Tags());
  for (size_t i = 0; i < list.size(); i++) {
    EXPECT_EQ(list[i]->tag, expect[i].tag) << i;
    EXPECT_EQ(list[i]->kind, expect[i].kind) << expect[i].tag;
    EXPECT_EQ(list[i]->baseType, expect[i].baseType) << expect[i].tag;
    EXPECT_EQ(list[i]->defaultAttr, expect[i].attr) << expect[i].tag;
    EXPECT_EQ(list[i]->akaIndex, expect[i].aka) << expect[i].tag;
  }
}

TEST_F(ConfigReader, EveryCommentedExampleLineOfTheShippedFileIsValid) {
  std::string text = ReadFile(std::string(KELPO_SOURCE_DIR) + "/examples/kelpo.cfg");
  ASSERT_FALSE(text.empty());
  // Switch on every commented keyword line but the two imports, which need
  // files of a real node.
  std::string on;
  // Counts the lines switched on. Without the check below, the test would also pass if the search
  // for keywords found nothing.
  size_t switched = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    // A last line without a line feed runs to the end of the text; start then becomes size + 1 and
    // the loop ends.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Takes the word right behind the semicolon: in ";NAME x" the blank is at 5, so 4 characters
    // from position 1 give "NAME". Prose such as "; text" has its blank at 1 and gives an empty
    // word, which matches no keyword. Without any blank substr stops at the end of the line.
    std::string word = line.size() > 1 && line[0] == ';' ? line.substr(1, line.find(' ') - 1) : "";
    std::vector<std::string> keywords = ConfigKeywords();
    if (word != "SQUISHCFG" && word != "FIDOCONFIG" &&
        std::find(keywords.begin(), keywords.end(), word) != keywords.end()) {
      line.erase(0, 1);
      switched++;
    }
    // Lines that were not switched on are copied as they are, so the active lines of the example
    // are read along with the new ones.
    on += line + "\n";
    start = end + 1;
  }
  EXPECT_GT(switched, 30u);
  Config(on);
  ReadConfig();
  EXPECT_EQ(messages, std::vector<std::string>{});
  EXPECT_EQ(settings.macros.size(), 2u);
  EXPECT_EQ(settings.killOriginal, 2);
  EXPECT_EQ(settings.printer, "|lpr -P laser");
  EXPECT_EQ(settings.packCommand, "sqpack -c /etc/fido/config %t");
}
