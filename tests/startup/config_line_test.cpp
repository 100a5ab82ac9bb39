// ParseConfigLine, one keyword family at a time: words, quoted texts,
// yes/no and yes/no/ask values, colours, names, addresses, macros, the
// start-up scan, unknown keywords and the messages they give.
#include <gtest/gtest.h>

#include "screen/screen.h"
#include "startup/config_harness.h"

namespace {

using ConfigLine = ConfigTest;

// The rows run one after another on the same settings with no reset, so each check depends on its
// own line having overwritten the field. They mix two kinds of value: NODELIST or ECHOLOG end at
// the first blank or tab, while EDITOR and the two _COMMAND keywords keep the rest of the line and
// lose only the blanks at its end. PRINTER is both: "lpt2 ; the second port" gives "lpt2", but a
// value that starts with "|" is kept whole. Of "/fd//" just one slash goes, which leaves "/fd/".
TEST_F(ConfigLine, WordValuesKeepPathsWholeAndLoseOneTrailingSeparator) {
  // With 120 characters a row shows whether a field has a length limit: editor, writeName and
  // printer return all of them, lastreadName returns 19.
  std::string long120(120, 'w');
  struct Case {
    std::string line;
    std::string Settings::*field;
    std::string expect;
  } cases[] = {
      {"NODELIST /var/lib/fido/nodelist/", &Settings::nodelistDir, "/var/lib/fido/nodelist"},
      {"NODELIST C:\\NODELIST\\", &Settings::nodelistDir, "C:\\NODELIST"},
      {"FDNODELIST /fd//", &Settings::fdNodelistDir, "/fd/"},
      {"fdnodelist\t/fd/nl\t; trailing words are not part of it", &Settings::fdNodelistDir, "/fd/nl"},
      {"FIDOUSER /fido/fidouser.lst", &Settings::fidoUserFile, "/fido/fidouser.lst"},
      {"SQUISHCFG /etc/squish/squish.cfg", &Settings::squishCfgPath, "/etc/squish/squish.cfg"},
      {"ECHOLOG echotoss.log", &Settings::echologPath, "echotoss.log"},
      {"Editor vim -c startinsert", &Settings::editor, "vim -c startinsert"},
      {"EDITOR ed.sh --flag  ", &Settings::editor, "ed.sh --flag"},
      {"EDITOR " + long120, &Settings::editor, long120},
      {"WRITENAME /tmp/out.txt", &Settings::writeName, "/tmp/out.txt"},
      {"WRITENAME " + long120, &Settings::writeName, long120},
      {"PRINTER /dev/usb/lp0", &Settings::printer, "/dev/usb/lp0"},
      {"PRINTER " + long120, &Settings::printer, long120},
      {"PRINTER lpt2 ; the second port", &Settings::printer, "lpt2"},
      {"PRINTER |lpr -P laser -o sides=two-sided  ", &Settings::printer, "|lpr -P laser -o sides=two-sided"},
      {"PACK_COMMAND sqpack -c /etc/fido/config %p", &Settings::packCommand, "sqpack -c /etc/fido/config %p"},
      {"RENUMBER_COMMAND  crashmaint PACK %t ", &Settings::renumberCommand, "crashmaint PACK %t"},
      {"LASTREAD kelpo.lrd", &Settings::lastreadName, "kelpo.lrd"},
      {"LASTREAD " + long120, &Settings::lastreadName, std::string(19, 'w')},
  };
  for (const Case& c : cases) {
    Parse(c.line);
    EXPECT_EQ(settings.*c.field, c.expect) << c.line;
  }
  // The list is not cleared between rows, so this one check covers them all and also shows that
  // cutting LASTREAD to 19 characters happens without a message.
  EXPECT_TRUE(messages.empty());
}

TEST_F(ConfigLine, QuotedValuesTakeTheTextBetweenTheFirstTwoQuotes) {
  // Longer than every limit in this test, so the length that comes back is the limit itself: 65
  // for origin, 200 for signoff and followHello, 300 for QuotedText.
  std::string long400(400, 'q');
  struct Case {
    std::string line;
    std::string Settings::*field;
    // The first row also pins that a blank before the closing quote is kept, and that a second
    // quoted text on the line is ignored.
    std::string expect;
  } cases[] = {
      {"ORIGIN \"My point \" and \"more\"", &Settings::origin, "My point "},
      {"ORIGIN \"" + long400 + "\"", &Settings::origin, std::string(65, 'q')},
      {"SIGNOFF \"" + long400 + "\"", &Settings::signoff, std::string(200, 'q')},
      {"HELLO \"Hello %to!\"", &Settings::hello, "Hello %to!"},
      {"REPHELLO \"\"", &Settings::repHello, ""},
      {"FOLLOWHELLO \"" + long400 + "\"", &Settings::followHello, std::string(200, 'q')},
  };
  for (const Case& c : cases) {
    Parse(c.line);
    EXPECT_EQ(settings.*c.field, c.expect) << c.line;
  }
  EXPECT_TRUE(messages.empty());
  // Called directly, QuotedText skips the "x" before the first quote and cuts at 300, so the
  // shorter limits of 65 and 200 seen above must be applied outside it.
  EXPECT_EQ(QuotedText(("x\"" + long400 + "\"").c_str()), std::string(300, 'q'));
  EXPECT_EQ(QuotedText(nullptr), "");
}

TEST_F(ConfigLine, QuotedValueWithoutTwoQuotesIsReportedAndTakenEmpty) {
  // The old value is set first to show that a badly quoted line overwrites the field with an empty
  // text and does not leave "before" standing.
  StartUpSettings().origin = "before";
  Parse("ORIGIN \"no closing quote");
  EXPECT_EQ(settings.origin, "");
  Parse("HELLO plain words");
  ASSERT_EQ(messages.size(), 2u);
  // The message embeds the value as written, without the keyword and the blank after it.
  EXPECT_EQ(messages[0], "Illegal line format in \"no closing quote");
  EXPECT_EQ(messages[1], "Illegal line format in plain words");
  EXPECT_EQ(BoxesShown(), 2u);
}

// Only "yes", in any mix of case tried here, switches a bit on. Everything else, including "ask",
// an empty value and "yesplease", switches it off, and none of it gives a message, unlike the
// yes/no/ask keywords further down.
TEST_F(ConfigLine, YesNoKeywordsSwitchTheirOptionBits) {
  const struct {
    const char* keyword;
    dword bit;
  } bits[] = {
      {"SHOWKLUDGES", SHOWKLUDGES},           {"CONFIRM_DELETE", CONFIRM_DELETE},
      {"CONFIRM_EXIT", CONFIRM_EXIT},         {"PERSONAL_SKIP_RECEIVED", PERSONAL_SKIP_RECEIVED},
      {"INTLFORCE", INTLFORCE},               {"NETMAIL_TEARLINE", NETMAIL_TEARLINE},
      {"MOVE_NOTES", MOVE_NOTES},             {"END_OF_AREA_MENU", END_OF_AREA_MENU},
  };
  const struct {
    const char* value;
    bool on;
  } values[] = {{"yes", true}, {"YES", true}, {"Yes", true}, {"no", false},
                {"ask", false}, {"", false},  {"yesplease", false}};
  for (const auto& b : bits)
    for (const auto& v : values) {
      // Start from the opposite state, all bits clear for "yes" and all bits set for the rest, so
      // the expected result can only come from the parsed line.
      StartUpSettings().flags = v.on ? 0 : ~0u;
      Parse(std::string(b.keyword) + "   " + v.value);
      EXPECT_EQ((settings.flags & b.bit) != 0, v.on) << b.keyword << " " << v.value;
      // Or-ing in the tested bit takes it out of the comparison. After "yes" the flags started at
      // 0, so the result must be that bit alone; after an "off" value they started full, so the
      // result must still be full.
      EXPECT_EQ(settings.flags | b.bit, v.on ? b.bit : ~0u) << "other bits moved: " << b.keyword;
    }
  // These four keywords write a byte field of their own, 1 or 0, and not a bit in flags.
  const struct {
    const char* keyword;
    uint8_t Settings::*field;
  } bytes[] = {{"ARCMAILATTACH", &Settings::arcmailAttach},
               {"SWAP_ON_EDIT", &Settings::swapOnEdit},
               {"SWAP_ON_SHELL", &Settings::swapOnShell},
               {"AKAMATCHING", &Settings::akaMatching}};
  for (const auto& b : bytes) {
    // Setting first and clearing second makes both directions visible, since the 0 has to replace
    // the 1 just checked.
    Parse(std::string(b.keyword) + " yes");
    EXPECT_EQ(settings.*b.field, 1) << b.keyword;
    Parse(std::string(b.keyword) + " no");
    EXPECT_EQ(settings.*b.field, 0) << b.keyword;
  }
  EXPECT_TRUE(messages.empty());
}

// One ASK_CONFIRMATION yes sets two bits, which CONFIRM_DELETE and CONFIRM_EXIT can still change
// one at a time afterwards.
TEST_F(ConfigLine, AskConfirmationOnlyEverSwitchesOn) {
  StartUpSettings().flags = 0;
  Parse("ASK_CONFIRMATION yes");
  EXPECT_EQ(settings.flags, CONFIRM_DELETE | CONFIRM_EXIT);
  Parse("CONFIRM_EXIT no");
  EXPECT_EQ(settings.flags, CONFIRM_DELETE);
  // At this point one of the two bits is set and the other clear. Neither "no" nor "maybe" may
  // change that: clearing would lose CONFIRM_DELETE, setting would bring CONFIRM_EXIT back.
  Parse("ASK_CONFIRMATION no");
  Parse("ASK_CONFIRMATION maybe");
  EXPECT_EQ(settings.flags, CONFIRM_DELETE);
}

// The stored value is 0, 1 or 2 for no, yes and ask. An unknown or empty word is stored as 0 as
// well, so only the message tells it from a real "no".
TEST_F(ConfigLine, YesNoAskValues) {
  const struct {
    const char* value;
    int expect;
    const char* message;
  } cases[] = {
      {"no", 0, nullptr},
      {"yes", 1, nullptr},
      {"ask", 2, nullptr},
      {"ASK", 2, nullptr},
      {"maybe", 0, "Error: maybe should be 'Yes', 'No' or 'Ask'!"},
      {"", 0, "Error:  should be 'Yes', 'No' or 'Ask'!"},
  };
  for (const char* keyword : {"KILL_ORIGINAL", "ZONEGATE"})
    for (const auto& c : cases) {
      messages.clear();
      // 7 is not the result of any row, so an expected 0 proves that the line wrote the field.
      // Both fields are set because the loop tests the two keywords in turn.
      StartUpSettings().killOriginal = StartUpSettings().zonegate = 7;
      Parse(std::string(keyword) + " " + c.value);
      uint8_t got = std::string(keyword) == "ZONEGATE" ? settings.zonegate : settings.killOriginal;
      EXPECT_EQ(got, c.expect) << keyword << " " << c.value;
      // The whole list is compared, which also rules out a second message for the same line.
      if (c.message)
        EXPECT_EQ(messages, std::vector<std::string>{c.message}) << keyword << " " << c.value;
      else
        EXPECT_TRUE(messages.empty()) << keyword << " " << c.value;
    }
}

TEST_F(ConfigLine, ColoursTakeTheLeadingDecimalNumber) {
  const struct {
    const char* key;
    word ColorScheme::*field;
  } keys[] = {
      {"COLOR_ASBAR", &ColorScheme::asBar},           {"COLOR_ASFRAME", &ColorScheme::asFrame},
      {"COLOR_ASTEXT", &ColorScheme::asText},         {"COLOR_ASHIGH", &ColorScheme::asHigh},
      {"COLOR_ASSPECIAL", &ColorScheme::asSpecial},   {"COLOR_MSGHEADER", &ColorScheme::msgHeader},
      {"COLOR_MSGLINE", &ColorScheme::msgLine},       {"COLOR_MSGTEXT", &ColorScheme::msgText},
      {"COLOR_MSGQUOTE", &ColorScheme::msgQuote},     {"COLOR_MSGORIGIN", &ColorScheme::msgOrigin},
      {"COLOR_MSGKLUDGE", &ColorScheme::msgKludge},   {"COLOR_MSGBAR", &ColorScheme::msgBar},
      {"COLOR_MSGSPECIAL", &ColorScheme::msgSpecial}, {"COLOR_POPFRAME", &ColorScheme::popFrame},
      {"COLOR_POPTEXT", &ColorScheme::popText},
  };
  // Each key sets its own field and no other.
  for (const auto& k : keys) {
    // Without this reset the 31 written for an earlier key would remain and show up as a stray
    // write when the next key is checked.
    StartUpSettings().colors = ColorScheme{};
    // Starts from the defaults and changes one field, so the inner loop over all 15 keys catches a
    // keyword that is wired to the wrong field or to two.
    ColorScheme expect;
    expect.*k.field = 31;
    Parse(std::string(k.key) + " 31");
    for (const auto& other : keys)
      EXPECT_EQ(settings.colors.*other.field, expect.*other.field) << k.key << " set " << other.key;
  }
  // Reading stops at the first character that is no decimal digit: "0x1F" gives 0 because it ends
  // at the x, "1F" gives 1, and "112;comment" gives 112 without a blank before the semicolon.
  // "blue" has no leading digit and gives 0.
  const struct {
    const char* line;
    word expect;
  } values[] = {{"color_msgbar 31", 31}, {"COLOR_MSGBAR 0x1F", 0}, {"COLOR_MSGBAR 1F", 1},
                {"COLOR_MSGBAR blue", 0}, {"COLOR_MSGBAR 112;comment", 112}};
  for (const auto& v : values) {
    // With 99 in place beforehand, the rows that expect 0 show that a value without a number is
    // stored as 0 and does not leave the old colour.
    StartUpSettings().colors.msgBar = 99;
    Parse(v.line);
    EXPECT_EQ(settings.colors.msgBar, v.expect) << v.line;
  }
  // A missing value changes nothing; unknown COLOR keywords are ignored.
  StartUpSettings().colors = ColorScheme{};
  Parse("COLOR_MSGBAR   ");
  // This keyword has no underscore and is still passed over in silence, whereas other unknown
  // keywords are reported; the empty message list at the end checks that.
  Parse("COLORS 5");
  Parse("COLOR_NOSUCH 5");
  const ColorScheme defaults;
  for (const auto& k : keys) EXPECT_EQ(settings.colors.*k.field, defaults.*k.field) << k.key;
  EXPECT_TRUE(messages.empty());
}

// NAME and ALIAS fill the same ten slots in the order of their lines. A name is cut to 39
// characters before it is hashed, so the hash belongs to the stored text and not to the 50
// characters in the file.
TEST_F(ConfigLine, NamesAreCutHashedAndLimitedToTen) {
  std::string longName(50, 'n');
  Parse("NAME \"Ida Sysop\"");
  Parse("ALIAS \"" + longName + "\"");
  EXPECT_EQ(settings.names[0].name, "Ida Sysop");
  EXPECT_EQ(settings.names[0].hash, SquishHash("Ida Sysop"));
  EXPECT_EQ(settings.names[1].name, std::string(39, 'n'));
  EXPECT_EQ(settings.names[1].hash, SquishHash(std::string(39, 'n').c_str()));
  // Slots 0 and 1 are taken by the two lines above, so these eight lines fill slots 2 to 9 and the
  // next name is the eleventh.
  for (int i = 2; i < 10; i++) Parse("NAME \"Name " + std::to_string(i) + "\"");
  EXPECT_EQ(settings.names[9].name, "Name 9");
  EXPECT_TRUE(messages.empty());
  Parse("NAME \"Eleven\"");
  EXPECT_EQ(messages, std::vector<std::string>{"Too many Names defined! Skipping Eleven"});
  EXPECT_EQ(BoxesShown(), 1u);
}

// The bad line is reported but still uses up slot 0, which stays empty, and the next name lands in
// slot 1. Code that walks the names must therefore not take an empty one as the end of the list.
TEST_F(ConfigLine, NameWithoutQuotesAddsAnEmptyName) {
  Parse("NAME Ida Sysop");
  Parse("NAME \"Second\"");
  EXPECT_EQ(messages, std::vector<std::string>{"Illegal line format in Ida Sysop"});
  EXPECT_EQ(settings.names[0].name, "");
  EXPECT_EQ(settings.names[1].name, "Second");
}

// The parts are filled from the left, zone first, and those after the break stay 0. "280/5" lacks
// the colon, so 280 becomes the zone and the 5 is lost; "3:-1/5" stops at the minus sign. Each
// part has 16 bits, so 65537 wraps to 1. Text after a complete address, such as "@fidonet", is
// ignored.
TEST_F(ConfigLine, AddressesReadUntilThePatternBreaks) {
  const struct {
    const char* value;
    NETADDR expect;
  } cases[] = {
      {"2:280/5.7", {2, 280, 5, 7}},     {"2:280/5", {2, 280, 5, 0}},
      {"280/5", {280, 0, 0, 0}},         {"2:280", {2, 280, 0, 0}},
      {"2:280/5.x", {2, 280, 5, 0}},     {"65537:1/2.3", {1, 1, 2, 3}},
      {"x:1/2", {0, 0, 0, 0}},           {"1:2/3.4@fidonet", {1, 2, 3, 4}},
      {"21:1/100.0", {21, 1, 100, 0}},   {"3:-1/5", {3, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // Each ADDRESS line takes the next free slot. Without the reset the second row would go to
    // akas[1] and the check of akas[0] would still see the first address.
    ResetConfigLineState();
    Parse(std::string("ADDRESS ") + c.value);
    EXPECT_EQ(settings.akas[0], c.expect) << c.value;
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(ConfigLine, AddressesFillTenSlotsThenAreRefused) {
  // A blank address takes no slot, unlike a NAME without quotes: the ten addresses that follow
  // still fit, and the first of them is in slot 0.
  Parse("ADDRESS      ");
  EXPECT_EQ(settings.akas[0], NETADDR{});
  for (int i = 1; i <= 10; i++) Parse("ADDRESS 2:280/" + std::to_string(i));
  for (int i = 0; i < 10; i++) EXPECT_EQ(settings.akas[i].node, i + 1) << i;
  Parse("ADDRESS 9:9/9");
  EXPECT_EQ(messages, std::vector<std::string>{"Too many AKA's defined! Skipping 9:9/9"});
  // The refused eleventh address must not have replaced the last one accepted.
  EXPECT_EQ(settings.akas[9].node, 10);
}

// Commas and tabs both separate the parts, and blanks around a part are dropped. The subject is
// the rest of the line, so "Weekly report, part 2" keeps its comma. A short address fills from the
// right here, unlike in ADDRESS: "280/7" is net and node, "77.1" is node and point. With nothing
// between two commas, address and subject both stay empty. The last row shows the limits of 19, 35
// and 71 characters.
TEST_F(ConfigLine, MacrosSplitIntoNameAddresseeAddressAndSubject) {
  std::string longText(100, 'm');
  const struct {
    std::string rest;
    Macro expect;
  } cases[] = {
      {"boss,Big Boss,2:280/1,Weekly report, part 2", {"boss", "Big Boss", {2, 280, 1, 0}, "Weekly report, part 2"}},
      {"boss, Big Boss , 2:280/1.4 , Hi", {"boss", "Big Boss", {2, 280, 1, 4}, "Hi"}},
      {"pal,Old Friend", {"pal", "Old Friend", {0, 0, 0, 0}, ""}},
      {"pal,Old Friend,280/7", {"pal", "Old Friend", {0, 280, 7, 0}, ""}},
      {"pal,Old Friend\t77.1\tSubject", {"pal", "Old Friend", {0, 0, 77, 1}, "Subject"}},
      {"pal,Old Friend,,Subject without address", {"pal", "Old Friend", {0, 0, 0, 0}, ""}},
      {longText + "," + longText + ",1:2/3," + longText,
       {std::string(19, 'm'), std::string(35, 'm'), {1, 2, 3, 0}, std::string(71, 'm')}},
  };
  for (const auto& c : cases) {
    // Macros are appended, so without this front() would still be the macro of the first row.
    StartUpSettings().macros.clear();
    Parse("MACRO " + c.rest);
    // Has to stop the test, because front() on an empty vector is undefined.
    ASSERT_FALSE(settings.macros.empty()) << c.rest;
    const Macro& m = settings.macros.front();
    EXPECT_EQ(m.name, c.expect.name) << c.rest;
    EXPECT_EQ(m.toName, c.expect.toName) << c.rest;
    EXPECT_EQ(m.address, c.expect.address) << c.rest;
    EXPECT_EQ(m.subject, c.expect.subject) << c.rest;
    EXPECT_EQ(settings.macros.size(), 1u) << c.rest;
  }
  EXPECT_TRUE(messages.empty());
}

// A macro needs at least a name and an addressee. The bad lines stand between good ones to show
// that they leave no entry behind and do not end the reading.
TEST_F(ConfigLine, MacrosAppendInOrderAndBadOnesAreReported) {
  Parse("MACRO first,One");
  Parse("MACRO nocomma");
  Parse("MACRO ,Nobody");
  Parse("MACRO noone,");
  Parse("MACRO     ");
  Parse("MACRO second,Two");
  Parse("MACRO third,Three");
  std::vector<std::string> names;
  for (const Macro& m : settings.macros) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(messages, (std::vector<std::string>{"Illegal macro format in nocomma",
                                                "Illegal macro format in ,Nobody",
                                                "Illegal macro format in noone,",
                                                "Illegal macro format in "}));
  EXPECT_EQ(BoxesShown(), 4u);
}

// The key is 0 when no scan is wanted. "no" does not take back an earlier choice: after "personal"
// and then "no" the key is still K_ALT_P. A missing value is reported like a wrong one.
TEST_F(ConfigLine, StartupScanChoosesTheKey) {
  const struct {
    std::vector<std::string> lines;
    int key;
    size_t messages;
  } cases[] = {
      {{"STARTUP_SCAN yes"}, K_ALT_S, 0},
      {{"STARTUP_SCAN Personal"}, K_ALT_P, 0},
      {{"STARTUP_SCAN personal", "STARTUP_SCAN no"}, K_ALT_P, 0},
      {{"STARTUP_SCAN no"}, 0, 0},
      {{"STARTUP_SCAN always"}, 0, 1},
      {{"STARTUP_SCAN      "}, 0, 1},
  };
  for (const auto& c : cases) {
    // Since "no" leaves an earlier choice in place, the key of the previous row would otherwise
    // carry over into this one.
    ResetConfigLineState();
    messages.clear();
    for (const std::string& line : c.lines) Parse(line);
    EXPECT_EQ(StartupScanKey(), c.key) << c.lines.back();
    EXPECT_EQ(messages.size(), c.messages) << c.lines.back();
  }
  Parse("STARTUP_SCAN always");
  // back() is needed because the last row of the table has already left a message of its own.
  EXPECT_EQ(messages.back(), "Invalid value (always) for Startup_Scan keyword!");
}

// 70000 keeps its low 16 bits and becomes 4464, while "-3" gives 0 because a sign is not read as
// part of the number.
TEST_F(ConfigLine, SquishOffsetIsTheLeadingDecimalInSixteenBits) {
  const struct {
    const char* value;
    word expect;
  } cases[] = {{"12", 12}, {"7x", 7}, {"x7", 0}, {"", 0}, {"70000", 70000 & 0xFFFF}, {"-3", 0}};
  for (const auto& c : cases) {
    // The 99 shows that an empty value is stored as 0 here, whereas a COLOR keyword without a
    // value keeps what it had.
    StartUpSettings().squishOffset = 99;
    Parse(std::string("SQUISH_OFFSET ") + c.value);
    EXPECT_EQ(settings.squishOffset, c.expect) << c.value;
  }
}

// Keywords are compared whole, so NAMES is not taken for NAME, and the message shows them in upper
// case however they were written. Comment lines, indented or not, and blank lines give no message
// and set nothing.
TEST_F(ConfigLine, UnknownKeywordsAndComments) {
  Parse("FooBar 1");
  Parse("; NAME \"commented\"");
  Parse("   ;NAME \"commented\"");
  Parse("");
  Parse("    \t  ");
  Parse("NAMES \"x\"");
  EXPECT_EQ(messages, (std::vector<std::string>{"Unknown keyword: FOOBAR!", "Unknown keyword: NAMES!"}));
  EXPECT_EQ(settings.names[0].name, "");
  // A null line must simply return; there is nothing to check but that the test survives it.
  ParseConfigLine(nullptr);
}

// Messages that embed configuration text are cut to the 87 characters of
// the message buffer, keeping the words around the embedded text.
TEST_F(ConfigLine, LongEmbeddedTextIsCutToTheMessageBuffer) {
  std::string keyword(300, 'K');
  Parse(keyword + " value");
  ASSERT_EQ(messages.size(), 1u);
  // The 17 characters of "Unknown keyword: " and the closing "!" stay, two dots mark the cut, and
  // 67 of the 300 K's fill the rest: 17 + 67 + 2 + 1 = 87.
  EXPECT_EQ(messages[0].size(), 87u);
  EXPECT_EQ(messages[0].substr(0, 17), "Unknown keyword: ");
  EXPECT_EQ(messages[0].substr(84), "..!");
  EXPECT_EQ(ConfigMessageText("No areas defined!", nullptr), "No areas defined!");
  EXPECT_EQ(ConfigMessageText("Illegal line format in %s", "short"), "Illegal line format in short");
  // With no words around the embedded text, 85 characters and the two dots make up the 87.
  EXPECT_EQ(ConfigMessageText("%s", std::string(200, 'z').c_str()), std::string(85, 'z') + "..");
}

}  // namespace
