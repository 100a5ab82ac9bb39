// Per-area greetings, origins and saved searches on real files.
#include <sys/stat.h>

#include <string>

#include "compose/compose.h"
#include "store/store.h"
#include "gtest/gtest.h"
#include "screen/screen.h"
#include "support/test_support.h"

namespace {

// Writes settings and origin files for a Squish area and a *.MSG area, loads them and checks the
// texts that arrive in the shared AreaTexts. LoadAreaSettings fills AreaTexts from the files, with
// the global texts set in SetUp as the fallback; the editing screen and the saving of a search
// then start from what is in memory and write the files again. A test therefore loads the area
// before it edits, and loads again when it wants to see what was really stored. Keys for the
// editing screen are queued before it is called.
struct AreaTextsTest : ::testing::Test {
  TempDir dir;
  Area squish;
  Area sdm;
  void SetUp() override {
    ResetHeadless();
    StartUpSettings().repHello = "Global reply hello";
    StartUpSettings().hello = "Global hello";
    StartUpSettings().followHello = "Global follow hello";
    StartUpSettings().signoff = "Global signoff";
    StartUpSettings().origin = "Global origin";
    squish.path = dir / "echo";
    squish.baseType = MSGTYPE_SQUISH;
    squish.akaIndex = 3;
    WriteFile(squish.path + ".sqd", "");
    sdm.path = dir / "netmail";
    sdm.baseType = MSGTYPE_SDM;
    // The base of this type is a directory, and its settings and origin files lie inside it.
    mkdir(sdm.path.c_str(), 0755);
  }
};

TEST_F(AreaTextsTest, MissingFilesGiveTheGlobalTextsAndTheAreaAddress) {
  // Set to something other than the area's 3, so that the last check shows the load changed it.
  TestRun().currentAkaIndex = 0;
  LoadAreaSettings(TestRun(), &squish);
  EXPECT_EQ(AreaTexts.repHello, "Global reply hello");
  EXPECT_EQ(AreaTexts.hello, "Global hello");
  EXPECT_EQ(AreaTexts.followHello, "Global follow hello");
  EXPECT_EQ(AreaTexts.signoff, "Global signoff");
  EXPECT_EQ(AreaTexts.origin, "Global origin");
  EXPECT_EQ(AreaTexts.savedSearch[0], "");
  EXPECT_EQ(TestRun().currentAkaIndex, 3);
}

TEST_F(AreaTextsTest, SettingsFileLineRules) {
  // The fields follow the lines of the file: reply hello, hello, signoff, follow-up hello. The
  // editing screen has the last two the other way round.
  struct Case {
    const char* file;
    const char* repHello;
    const char* hello;
    const char* signoff;
    const char* followHello;
  };
  const Case cases[] = {
      // <default> in any case at the start of a line
      {"<DEFAULT>\nMy hello\n", "Global reply hello", "My hello", "Global signoff", ""},
      // two lines: the third is attempted at the end and defaults, the fourth is not attempted
      {"Reply here\nNew here\n", "Reply here", "New here", "Global signoff", ""},
      // three lines: the fourth is attempted at the end and defaults
      {"Reply here\nNew here\nBye\n", "Reply here", "New here", "Bye", "Global follow hello"},
      // a last line without its line end ends the file at once
      {"Reply here\nNew here", "Reply here", "New here", "", ""},
      // lines shorter than three characters mean the global text
      {"ab\n\n<default> x\nFollow\n", "Global reply hello", "Global hello", "Global signoff", "Follow"},
      // DOS line ends carried over
      {"Reply here\r\nNew here\r\nBye\r\nFollow\r\n", "Reply here", "New here", "Bye", "Follow"},
  };
  // Every case loads over the texts of the one before, so a text left standing from an earlier
  // file would show up here.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile(squish.path + ".sqt", c.file);
    LoadAreaSettings(TestRun(), &squish);
    EXPECT_EQ(AreaTexts.repHello, c.repHello);
    EXPECT_EQ(AreaTexts.hello, c.hello);
    EXPECT_EQ(AreaTexts.signoff, c.signoff);
    EXPECT_EQ(AreaTexts.followHello, c.followHello);
  }
}

TEST_F(AreaTextsTest, SavedSearchScopesAndLinesAreRead) {
  std::string longLine(40, 'x');
  // Four greeting lines, then the area scope, the message scope and the searches. The greetings
  // have three characters because shorter ones would be replaced by the global texts.
  WriteFile(squish.path + ".sqt", "r1x\nh1x\ns1x\nf1x\nALL\nlastread\njones                FT  \n" + longLine + "\n");
  LoadAreaSettings(TestRun(), &squish);
  EXPECT_EQ(AreaTexts.savedAllAreas, 1);
  EXPECT_EQ(AreaTexts.savedAllMessages, 0);
  EXPECT_EQ(AreaTexts.savedSearch[0], "jones                FT  ");
  // A saved search is 25 characters: 20 of text, a blank and one column each for F, T, S and B.
  // Longer lines are cut there.
  EXPECT_EQ(AreaTexts.savedSearch[1], std::string(25, 'x'));
  EXPECT_EQ(AreaTexts.savedSearch[2], "");
}

TEST_F(AreaTextsTest, OriginFileRules) {
  // An origin file with an empty first line means no origin at all; the global one is used when
  // the file is missing.
  WriteFile(squish.path + ".sqo", "\nsecond line is never used\n");
  LoadAreaSettings(TestRun(), &squish);
  EXPECT_EQ(AreaTexts.origin, "");
  WriteFile(squish.path + ".sqo", std::string(150, 'o') + "\n");
  LoadAreaSettings(TestRun(), &squish);
  EXPECT_EQ(AreaTexts.origin, std::string(99, 'o'));
  // The *.MSG area has no settings file, so the global text comes in, and it is cut to 99
  // characters like a line from a file.
  StartUpSettings().repHello = std::string(150, 'g');
  LoadAreaSettings(TestRun(), &sdm);
  EXPECT_EQ(AreaTexts.repHello, std::string(99, 'g'));
}

TEST_F(AreaTextsTest, FileNamesFollowTheBaseAndExistingFiles) {
  EXPECT_EQ(AreaSettingsFile(&squish), squish.path + ".sqt");
  EXPECT_EQ(AreaOriginFile(&squish), squish.path + ".sqo");
  EXPECT_EQ(AreaSettingsFile(&sdm), sdm.path + "/kelpo.dat");
  EXPECT_EQ(AreaOriginFile(&sdm), sdm.path + "/origin");

  Area carried;
  carried.baseType = MSGTYPE_SQUISH;
  carried.path = dir / "OLD";
  // Only the upper-case data file exists, and the name of the settings file takes its case from
  // it.
  WriteFile(carried.path + ".SQD", "");
  EXPECT_EQ(AreaSettingsFile(&carried), carried.path + ".SQT");
  // An origin file that is really there goes before the name derived from the base, which would
  // end in .SQO.
  WriteFile(carried.path + ".sqo", "lower-case origin file\n");
  EXPECT_EQ(AreaOriginFile(&carried), carried.path + ".sqo");
  LoadAreaSettings(TestRun(), &carried);
  EXPECT_EQ(AreaTexts.origin, "lower-case origin file");
}

TEST_F(AreaTextsTest, EditingScreenWritesFourLinesAndTheOrigin) {
  LoadAreaSettings(TestRun(), &squish);
  // reply hello: append; hello: keep; follow-up: Up back to hello, then
  // onwards; signoff: cleared with Ctrl-Y and retyped; origin: typed.
  HeadlessPushText(" there");
  HeadlessPushKey(K_ENTER);
  HeadlessPushKey(K_ENTER);
  HeadlessPushKey(K_UP);
  HeadlessPushText("!");
  HeadlessPushKey(K_ENTER);
  HeadlessPushKey(K_ENTER);
  HeadlessPushKey(K_CTRL_Y);
  HeadlessPushText("Cheers");
  HeadlessPushKey(K_ENTER);
  // The field starts with the loaded origin, so it has to be cleared or the new text would be
  // added to it.
  HeadlessPushKey(K_CTRL_Y);
  HeadlessPushText("My own origin");
  HeadlessPushKey(K_ENTER);
  std::string before = ScreenText();
  EditAreaGreetings(&squish);
  // An empty queue shows that the screen took exactly these keys and closed on the last Enter.
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
  EXPECT_EQ(ReadFile(squish.path + ".sqt"),
            "Global reply hello there\nGlobal hello!\nCheers\nGlobal follow hello\n");
  EXPECT_EQ(ReadFile(squish.path + ".sqo"), "My own origin\n");
  EXPECT_EQ(ScreenText(), before);  // the window gave the screen back

  // Loading again replaces the edited texts in memory, so the checks below see what came from the
  // files.
  LoadAreaSettings(TestRun(), &squish);
  EXPECT_EQ(AreaTexts.repHello, "Global reply hello there");
  EXPECT_EQ(AreaTexts.signoff, "Cheers");
  EXPECT_EQ(AreaTexts.origin, "My own origin");
}

TEST_F(AreaTextsTest, EscOnTheEditingScreenLeavesTheFiles) {
  WriteFile(squish.path + ".sqt", "<default>\n<default>\n<default>\n<default>\n");
  LoadAreaSettings(TestRun(), &squish);
  HeadlessPushText("xyz");
  HeadlessPushKey(K_ENTER);
  // The Enter before has already moved on to the second field, so Esc has a changed text to throw
  // away as far as the file goes.
  HeadlessPushKey(K_ESC);
  EditAreaGreetings(&squish);
  EXPECT_EQ(ReadFile(squish.path + ".sqt"), "<default>\n<default>\n<default>\n<default>\n");
  EXPECT_EQ(AreaTexts.repHello, "Global reply helloxyz");  // stored with Enter, in memory only
}

TEST_F(AreaTextsTest, SettingsFileThatCannotBeWrittenStillWritesTheOrigin) {
  mkdir((sdm.path + "/kelpo.dat").c_str(), 0755);  // a directory cannot be opened as a file
  LoadAreaSettings(TestRun(), &sdm);
  // One Enter for each of the four greetings and the origin, which keeps the texts as they are.
  for (int i = 0; i < 5; ++i) HeadlessPushKey(K_ENTER);
  HeadlessPushKey('x');  // dismisses the error box
  EditAreaGreetings(&sdm);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
  EXPECT_EQ(ReadFile(sdm.path + "/origin"), "Global origin\n");
}

TEST_F(AreaTextsTest, SavingASearchKeepsDefaultsAndWritesTheLines) {
  WriteFile(squish.path + ".sqt", "<default>\nOwn hello\n<default>\nOwn follow\n");
  LoadAreaSettings(TestRun(), &squish);
  // Changed in memory only. The save takes this text from AreaTexts, yet a line that was <default>
  // stays <default> and does not become a copy of the global text.
  AreaTexts.hello = "Changed hello";
  SearchLine lines[3];
  lines[0].text = "jones";
  lines[0].from = lines[0].to = true;
  lines[1].text = "a search text longer than twenty";
  lines[1].subject = lines[1].body = true;
  lines[2].text = "";  // ends the list
  // The first flag is for all areas and the second for all messages: false and true are written as
  // "current" and "all".
  SaveSearchSettings(&squish, false, true, lines, 3);
  EXPECT_EQ(ReadFile(squish.path + ".sqt"),
            "<default>\nChanged hello\n<default>\nOwn follow\ncurrent\nall\n"
            "jones                FT  \n"
            "a search text longer   SB\n");
  // The save also updates the texts in memory, without another load.
  EXPECT_EQ(AreaTexts.savedAllAreas, 0);
  EXPECT_EQ(AreaTexts.savedAllMessages, 1);
  EXPECT_EQ(AreaTexts.savedSearch[0], "jones                FT  ");
  EXPECT_EQ(AreaTexts.savedSearch[2], "");

  // The saved search survives a later edit of the greetings.
  for (int i = 0; i < 5; ++i) HeadlessPushKey(K_ENTER);
  // This edit writes the whole file again, so the search lines have to come from AreaTexts. The
  // empty third search now gets a line of its own, hence the two line ends in the text looked for.
  EditAreaGreetings(&squish);
  std::string file = ReadFile(squish.path + ".sqt");
  EXPECT_NE(file.find("\ncurrent\nall\njones                FT  \na search text longer   SB\n\n"),
            std::string::npos);
}

TEST_F(AreaTextsTest, SavingASearchWithoutAFileWritesDefaults) {
  SearchLine line;
  line.text = "kelpo";
  line.body = true;
  SaveSearchSettings(&sdm, true, false, &line, 1);
  EXPECT_EQ(ReadFile(sdm.path + "/kelpo.dat"),
            "<default>\n<default>\n<default>\n<default>\nall\nlastread\nkelpo                   B\n");
}

}  // namespace

namespace {

TEST_F(AreaTextsTest, TextLongerThanItsFieldIsKeptWhole) {
  std::string origin(90, 'o');
  WriteFile(squish.path + ".sqo", origin + "\n");
  LoadAreaSettings(TestRun(), &squish);
  // Four Enters pass the greetings and reach the origin, whose 90 characters do not fit the field.
  // The key that closes the message is the last one needed, and the origin is written back uncut.
  for (int i = 0; i < 4; ++i) HeadlessPushKey(K_ENTER);
  HeadlessPushKey('x');  // dismisses "String too long to edit!"
  EditAreaGreetings(&squish);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
  EXPECT_EQ(ReadFile(squish.path + ".sqo"), origin + "\n");
}

}  // namespace
