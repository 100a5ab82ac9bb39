// Area lines of kelpo.cfg and the -P switch: kinds, base types, attribute
// letters, paths, descriptions, own addresses, and the lines that are dropped.
#include <gtest/gtest.h>

#include <climits>

#include "startup/config_harness.h"

namespace {

using ConfigArea = ConfigTest;

// Feeds single configuration lines through the fixture's Parse and checks the area they leave in
// settings.areas and the text they log in messages. Areas, addresses and logged messages pile up
// over the Parse calls of one test, so a table of independent lines has to reset the list or the
// log for each row. The order of lines matters as well: a -P switch is resolved against the
// ADDRESS lines parsed before it, and its number is the slot of that address. ApplyAkaSwitch is
// also called directly, on an Area that belongs to no list.
TEST_F(ConfigArea, AreaLinesGiveKindBaseTypeAttributesAndPath) {
  const struct {
    std::string line;
    word kind;
    word baseType;
    dword attr;
    std::string path;
  } cases[] = {
      // An echo area is one for the library also without options: opened
      // as netmail it would get INTL, FMPT and TOPT added to its messages.
      {"ECHOAREA \"Linux\" LINUX /var/spool/fido/linux/", 0, 0x81, MSGLOCAL, "/var/spool/fido/linux"},
      {"ECHOAREA \"Linux\" LINUX C:\\MAIL\\LINUX\\", 0, 0x81, MSGLOCAL, "C:\\MAIL\\LINUX"},
      {"ECHOAREA \"Linux\" LINUX /fido/linux -$ -Apk", 0, 2, MSGLOCAL | MSGPRIVATE | MSGKILL, "/fido/linux"},
      {"ECHOAREA \"Linux\" LINUX /fido/linux -x", 0, 0x81, MSGLOCAL, "/fido/linux"},
      {"echoarea \"Linux\" LINUX /fido/linux    ", 0, 0x81, MSGLOCAL, "/fido/linux"},
      {"NETAREA \"Net\" NETMAIL /fido/net -t", 1, 1, MSGLOCAL, "/fido/net"},
      {"NETAREA \"Net\" NETMAIL /fido/net -ACKP", 1, 1, MSGLOCAL | MSGCRASH | MSGKILL | MSGPRIVATE, "/fido/net"},
      {"NETAREA \"Net\" NETMAIL /fido/net -ac-$", 1, 2, MSGLOCAL | MSGCRASH, "/fido/net"},
      {"LOCALAREA \"Notes\"\tNOTES\t/fido/notes\t-$", 2, 2, MSGLOCAL, "/fido/notes"},
      {"LOCALAREA \"Notes\"NOTES /fido/notes//", 2, 1, MSGLOCAL, "/fido/notes/"},
      // Paths keep their full length: a shortened one names another base.
      {"LOCALAREA \"Notes\" NOTES /" + std::string(150, 'p'), 2, 1, MSGLOCAL, "/" + std::string(150, 'p')},
      {"LOCALAREA \"Notes\" NOTES " + std::string(79, 'p') + "/", 2, 1, MSGLOCAL, std::string(79, 'p')},
  };
  // Attribute letters count in either case and add to MSGLOCAL, which every row has: -ac gives
  // MSGLOCAL | MSGCRASH. -$ turns the base type into 2; without it an echo area gets 0x81 and the
  // other kinds get 1.
  for (const auto& c : cases) {
    // FirstArea must return the area of this row, so the previous one has to go. The leading :: is
    // needed because plain AreaList names the fixture's static method here.
    StartUpSettings().areas = ::AreaList{};
    Parse(c.line);
    ASSERT_NE(FirstArea(settings.areas), nullptr) << c.line;
    const Area& a = *FirstArea(settings.areas);
    EXPECT_EQ(a.kind, c.kind) << c.line;
    EXPECT_EQ(a.baseType, c.baseType) << c.line;
    EXPECT_EQ(a.defaultAttr, c.attr) << c.line;
    // Only one trailing separator is removed, slash or backslash: /fido/notes// keeps one of its
    // two.
    EXPECT_EQ(a.path, c.path) << c.line;
    EXPECT_EQ(a.akaIndex, 0) << c.line;
    EXPECT_EQ(a.lastRead, -1);
    EXPECT_EQ(a.highMsg, -1);
  }
  // Checked once for all rows: unknown options such as -x must be passed over without a message.
  EXPECT_TRUE(messages.empty());
}

TEST_F(ConfigArea, PathsTooLongToOpenAreRefusedNotCut) {
  // With the slash this is PATH_MAX + 1 characters, while PATH_MAX already counts the terminating
  // null.
  Parse("ECHOAREA \"Long\" LONG /" + std::string(PATH_MAX, 'p') + " -$");
  Parse("ECHOLOG /" + std::string(PATH_MAX, 'e'));
  EXPECT_TRUE(AreaList().empty());
  EXPECT_EQ(settings.echologPath, "");
  ASSERT_EQ(messages.size(), 2u);
  // An area line is reported by its tag, ECHOLOG by its keyword.
  EXPECT_EQ(messages[0], "Path too long for LONG!");
  EXPECT_EQ(messages[1], "Path too long for ECHOLOG!");
}

TEST_F(ConfigArea, DescriptionAndTag) {
  std::string desc80(80, 'd');
  Parse("ECHOAREA \"" + desc80 + "\" LONG.DESC /fido/x");
  Parse("ECHOAREA \"Two words here\"   Tag.Mixed   /fido/y");
  Parse("ECHOAREA \"\" EMPTY.DESC /fido/z");
  std::vector<Area*> list = AreaList();
  ASSERT_EQ(list.size(), 3u);
  // A description is cut to 59 characters, where a path too long would be refused.
  EXPECT_EQ(list[0]->description, std::string(59, 'd'));
  EXPECT_EQ(list[1]->description, "Two words here");
  EXPECT_EQ(list[1]->tag, "Tag.Mixed");
  // Two quotes with nothing between them are a valid description.
  EXPECT_EQ(list[2]->description, "");
  EXPECT_EQ(list[2]->prev, list[1]);
  EXPECT_EQ(list[1]->prev, list[0]);
}

TEST_F(ConfigArea, LinesWithoutQuotesOrWordsAreDropped) {
  Parse("ECHOAREA LINUX /fido/linux");
  Parse("ECHOAREA \"only one quote LINUX /fido/linux");
  Parse("ECHOAREA \"Desc\" ONLYTAG");
  Parse("ECHOAREA \"Desc\"     ");
  // Blanks alone after the keyword are dropped silently, although there are no quotes here either.
  Parse("NETAREA    ");
  EXPECT_EQ(FirstArea(settings.areas), nullptr);
  // Only the lines without two double quotes are reported.
  EXPECT_EQ(messages, (std::vector<std::string>{"Illegal line format in LINUX /fido/linux",
                                                "Illegal line format in \"only one quote LINUX /fido/linux"}));
}

TEST_F(ConfigArea, BadAttributeLettersAreReportedOneByOne) {
  Parse("NETAREA \"Net\" NETMAIL /fido/net -AcXk9 -$");
  ASSERT_NE(FirstArea(settings.areas), nullptr);
  // c and k are taken although X and 9 beside them are not, and the -$ behind the bad letters
  // still sets the base type.
  EXPECT_EQ(FirstArea(settings.areas)->defaultAttr, MSGLOCAL | MSGCRASH | MSGKILL);
  EXPECT_EQ(FirstArea(settings.areas)->baseType, 2);
  // One message for X and one for 9, both quoting the whole option text.
  EXPECT_EQ(messages, (std::vector<std::string>(2, "Junk attribute in -AcXk9 -$")));
  EXPECT_EQ(BoxesShown(), 2u);
}

TEST_F(ConfigArea, KelpoCfgAreasAreNotComparedWithEachOther) {
  for (int i = 0; i < 3; i++) Parse("ECHOAREA \"Same\" SAME /fido/same" + std::to_string(i));
  // A tag that differs only in case is kept too. Imported areas follow another rule and are
  // dropped when their tag is known.
  Parse("ECHOAREA \"Same\" same /fido/lower");
  EXPECT_EQ(Tags(), (std::vector<std::string>{"SAME", "SAME", "SAME", "same"}));
}

TEST_F(ConfigArea, AkaSwitchPicksTheConfiguredAddress) {
  Parse("ADDRESS 2:280/5");
  Parse("ADDRESS 2:2432/10");
  // The addresses fill slots 0, 1 and 2 in this order. A missing point counts as 0, so 2:280/5.0
  // finds slot 0, but 1:10/1 does not match 1:10/1.3.
  Parse("ADDRESS 1:10/1.3");
  const struct {
    const char* options;
    int index;
    const char* message;
  } cases[] = {
      {"-P1:10/1.3", 2, nullptr},
      {"-P   1:10/1.3 -$", 2, nullptr},
      {"-$ -p2:2432/10", 1, nullptr},
      {"-P2:280/5.0", 0, nullptr},
      {"-P1:10/1", 0, "Unknown AKA (1:10/1.0) referenced!"},
      {"-P3:33/333.3", 0, "Unknown AKA (3:33/333.3) referenced!"},
      {"-P", 0, "Can't figure out -P switch in config :-( "},
      {"-$ -P   ", 0, "Can't figure out -P switch in config :-( "},
      // Unused slots of the address table hold 0:0/0.0; garbage reads as
      // that and must not pick one of them.
      {"-Pgarbage", 0, "Unknown AKA (0:0/0.0) referenced!"},
      {"-P:::", 0, "Unknown AKA (0:0/0.0) referenced!"},
      {"-Apk", 0, nullptr},
  };
  for (const auto& c : cases) {
    // The log grows over the rows, and each row is compared with the whole of it.
    messages.clear();
    Area area;
    ApplyAkaSwitch(&area, c.options);
    EXPECT_EQ(area.akaIndex, c.index) << c.options;
    if (c.message)
      EXPECT_EQ(messages, std::vector<std::string>{c.message}) << c.options;
    else
      EXPECT_TRUE(messages.empty()) << c.options;
  }
  // Nothing is checked afterwards: the calls only have to return when the area or the options are
  // null.
  ApplyAkaSwitch(nullptr, "-P1:10/1");
  ApplyAkaSwitch(FirstArea(settings.areas), nullptr);
}

// The switch sees only the addresses configured before its line.
TEST_F(ConfigArea, AddressMustComeBeforeTheAreaThatNamesIt) {
  Parse("ADDRESS 2:280/5");
  Parse("ADDRESS 2:280/6");
  Parse("ADDRESS 2:280/7");
  Parse("NETAREA \"Net\" NETMAIL /fido/net -P2:280/7");
  Parse("NETAREA \"Net2\" NETMAIL2 /fido/net2 -P 2:280/8");
  // Configured too late: NETMAIL2 has already fallen back to slot 0 and is not looked at again.
  Parse("ADDRESS 2:280/8");
  std::vector<Area*> list = AreaList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->akaIndex, 2);
  EXPECT_EQ(list[1]->akaIndex, 0);
  EXPECT_EQ(messages, std::vector<std::string>{"Unknown AKA (2:280/8.0) referenced!"});
}

TEST_F(ConfigArea, TheTagIndexGoesWithTheListItIndexes) {
  Parse("ECHOAREA \"A\" FIRST /fido/a");
  EXPECT_TRUE(AreaTagKnown("first"));
  StartUpSettings().areas = ::AreaList{};  // a reset of the list
  // An index that outlived the list would still answer for an area that is gone.
  EXPECT_FALSE(AreaTagKnown("FIRST"));
  Parse("ECHOAREA \"A\" FIRST /fido/a");
  Parse("ECHOAREA \"B\" second /fido/b");
  EXPECT_TRUE(AreaTagKnown("SECOND"));
  // Added after the index has been asked, so a lookup between two lines must not disturb the order
  // or the links.
  Parse("ECHOAREA \"C\" THIRD /fido/c");
  EXPECT_EQ(Tags(), (std::vector<std::string>{"FIRST", "second", "THIRD"}));
  std::vector<Area*> list = AreaList();
  EXPECT_EQ(list[0]->prev, nullptr);
  EXPECT_EQ(list[1]->prev, list[0]);
  EXPECT_EQ(list[1]->next, list[2]);
  EXPECT_EQ(list[2]->next, nullptr);
}

}  // namespace
