// squish.cfg and areas.bbs imports: switches, pass-through areas, prefixes,
// the header line, duplicate tags, finding areas.bbs beside squish.cfg, the
// file names and marks on the start-up screen, the spinner.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/headless.h"
#include "screen/screen.h"
#include "startup/config_harness.h"

namespace {

// Writes squish.cfg and areas.bbs into a temporary directory, points the settings at them and runs
// ReadSquishCfg and ReadAreasBbs, then checks the areas, the logged messages and the start-up
// screen. The order of calls counts: ADDRESS lines come before the readers that resolve -p, and
// squish.cfg is read before areas.bbs, because it may name that file and because its tags,
// pass-through ones included, win over later ones. The spinner keeps its position between calls,
// so its test measures differences instead of fixed characters.
class ConfigImport : public ConfigTest {
 protected:
  TempDir dir;

  void SquishCfg(const std::string& text) {
    WriteFile(dir / "squish.cfg", text);
    StartUpSettings().squishCfgPath = dir / "squish.cfg";
  }
  void AreasBbs(const std::string& text, const std::string& name = "areas.bbs") {
    WriteFile(dir / name, text);
    StartUpSettings().areasBbsPath = dir / name;
  }
  // The character the spinner writes next, without disturbing the screen.
  static int NextSpinnerChar() {
    // The bottom row serves as scratch space; its first cell is put back below.
    int row = screenRows - 1;
    Cell saved = CellAt(row, 0);
    // This advances the spinner for good; only the cell is restored. Callers must count one extra
    // turn for each probe.
    SpinStep(row, 0, 7);
    int ch = CellAt(row, 0).ch;
    CellAt(row, 0) = saved;
    return ch;
  }
  // Gives the place in the cycle of four, from 0 for the bar to 3 for the backslash.
  static int SpinIndex(int ch) { return (int)std::string("|/-\\").find((char)ch); }
};

TEST_F(ConfigImport, EchoAreaSwitches) {
  SquishCfg(
      "EchoArea PLAIN     /fido/plain\n"
      "EchoArea SQUISHY   /fido/squishy   -$\n"
      "EchoArea DOLLAR.IN /fido/dollarin  -$m200 2:280/1\n"
      "EchoArea OTHER     /fido/other     -x\n"
      "EchoArea TRAILING  /fido/trailing/ \n"
      "EchoArea BACKSL    C:\\FIDO\\BACKSL\\ -$\n"
      "EchoArea OWN.AKA   /fido/ownaka    -$ -p2:280/5.7\n"
      "EchoArea PASSING   /fido/passing   -0 -$\n"
      "EchoArea TAGONLY\n"
      "NetArea  NETMAIL   /fido/netmail\n");
  // Must be parsed before the import, which looks up the -p of OWN.AKA among the addresses known
  // by then.
  Parse("ADDRESS 2:280/5.7");
  ReadSquishCfg();
  const struct {
    const char* tag;
    word baseType;
    const char* path;
    int aka;
  } expect[] = {
      {"PLAIN", 0x81, "/fido/plain", 0},           {"SQUISHY", 2, "/fido/squishy", 0},
      {"DOLLAR.IN", 2, "/fido/dollarin", 0},    {"OTHER", 0x81, "/fido/other", 0},
      {"TRAILING", 0x81, "/fido/trailing", 0},     {"BACKSL", 2, "C:\\FIDO\\BACKSL", 0},
      {"OWN.AKA", 2, "/fido/ownaka", 0},
  };
  std::vector<Area*> list = AreaList();
  // Seven of the ten lines give an area: PASSING is passed through, TAGONLY has no path and
  // NetArea is not imported. The assertion also keeps the index into expect within its bounds.
  ASSERT_EQ(list.size(), std::size(expect));
  for (size_t i = 0; i < list.size(); i++) {
    EXPECT_EQ(list[i]->tag, expect[i].tag);
    // These lines carry no description, so the tag takes its place.
    EXPECT_EQ(list[i]->description, expect[i].tag);
    EXPECT_EQ(list[i]->baseType, expect[i].baseType) << expect[i].tag;
    EXPECT_EQ(list[i]->path, expect[i].path);
    EXPECT_EQ(list[i]->kind, AREA_ECHOMAIL);
    EXPECT_EQ(list[i]->defaultAttr, MSGLOCAL);
  }
  // Slot 0 is also the fallback for an unknown address; only the empty message log below shows
  // that the address was really found.
  EXPECT_EQ(list[6]->akaIndex, 0);  // the main address itself
  // Pass-through tags are found in any case.
  EXPECT_TRUE(IsPassThruTag("passing"));
  EXPECT_FALSE(IsPassThruTag("PLAIN"));
  EXPECT_TRUE(messages.empty());
}

TEST_F(ConfigImport, SquishCfgKeywordsAndSkippedLines) {
  SquishCfg(
      "; EchoArea COMMENT /fido/comment\n"
      "EchoArea XY /a\n"
      "   EchoArea INDENTED /fido/indented\n"
      "AREASBBS /etc/fido/areas.bbs extra words\n"
      "AreasBBS x\n"  // ten characters: too short to be a statement
      "arcmailattach\n"
      "Origin \"not ours\" EchoArea NOPE /x\n");
  ReadSquishCfg();
  // Leading blanks do not hide a statement, but EchoArea in the middle of the Origin line is not
  // one.
  EXPECT_EQ(Tags(), (std::vector<std::string>{"XY", "INDENTED"}));
  // Only the first word after the keyword is the path, and the short line after it does not
  // replace it.
  EXPECT_EQ(settings.areasBbsPath, "/etc/fido/areas.bbs");
  EXPECT_EQ(settings.arcmailAttach, 1);
  EXPECT_TRUE(messages.empty());
}

TEST_F(ConfigImport, ImportedTagsNeverRepeatAnEarlierArea) {
  Parse("ECHOAREA \"Mine\" LINUX /mine/linux -$");
  // Both LINUX areas stay, since kelpo.cfg lines are not compared with each other; the import is
  // compared with them and with its own earlier lines.
  Parse("ECHOAREA \"Mine again\" LINUX /mine/linux2");
  SquishCfg(
      "EchoArea linux     /squish/linux   -$\n"
      "EchoArea FIDONEWS  /squish/news    -$\n"
      "EchoArea FidoNews  /squish/news2   -$\n");
  AreasBbs(
      "Header line of the file\n"
      "$/bbs/news fidonews\n"
      "/bbs/new   NEW.ECHO\n"
      "/bbs/new2  new.echo\n");
  ReadSquishCfg();
  ReadAreasBbs();
  std::vector<Area*> list = AreaList();
  // Two areas from kelpo.cfg, FIDONEWS from squish.cfg and NEW.ECHO from areas.bbs. The other four
  // imported lines repeat a tag in another case, and the first one read wins.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0]->description, "Mine");
  EXPECT_EQ(list[1]->description, "Mine again");
  EXPECT_EQ(list[2]->path, "/squish/news");
  EXPECT_EQ(list[3]->path, "/bbs/new");
  EXPECT_EQ(list[3]->tag, "NEW.ECHO");
}

TEST_F(ConfigImport, AreasBbsPrefixesHeaderAndPassThrough) {
  SquishCfg("EchoArea PASS.SQ /squish/pass -0\n");
  // The header is the first line that is neither blank nor a comment, and it is skipped even when
  // it looks like an area, as HEADER.LOOKS.LIKE.AREA does.
  AreasBbs(
      "; comment before the header\n"
      "\t \n"
      "/bbs/header HEADER.LOOKS.LIKE.AREA\n"
      "$/bbs/squish   SQUISH.AREA  2:280/1 2:280/2\n"
      "  \t/bbs/plain  PLAIN.AREA\n"
      "#/bbs/pass     PASS.HASH\n"
      "$#/bbs/pass2   PASS.DOLLARHASH\n"
      "$$/bbs/twice   TWICE\n"
      "/bbs/passsq    pass.sq\n"
      "-/bbs/dash     DASH\n"
      ";/bbs/semi     SEMI\n"
      "/bbs/notag\n"
      "$/b/x T\n"
      "/bbs/slash/    SLASHED\n"
      "!/bbs/jam      JAM.AREA\n"
      "!#/bbs/jampass JAM.PASS\n");
  // Has to run first: it records PASS.SQ as passed through, which makes the areas.bbs line for
  // pass.sq drop out.
  ReadSquishCfg();
  ReadAreasBbs();
  // A # drops the area also behind $ or !, and lines starting with - or ; or lacking a tag give
  // nothing. A doubled $ means the same as one.
  EXPECT_EQ(Tags(), (std::vector<std::string>{"SQUISH.AREA", "PLAIN.AREA", "TWICE", "T", "SLASHED", "JAM.AREA"}));
  std::vector<Area*> list = AreaList();
  ASSERT_EQ(list.size(), 6u);
  // The ! prefix selects a JAM base and is not part of the path.
  EXPECT_EQ(list[5]->baseType, MSGTYPE_JAM | MSGTYPE_ECHO);
  EXPECT_EQ(list[5]->path, "/bbs/jam");
  EXPECT_EQ(list[0]->baseType, 2);
  EXPECT_EQ(list[1]->baseType, MSGTYPE_SDM | MSGTYPE_ECHO);
  EXPECT_EQ(list[2]->baseType, 2);
  EXPECT_EQ(list[4]->path, "/bbs/slash");
  for (Area* a : list) EXPECT_EQ(a->kind, AREA_ECHOMAIL);
  EXPECT_TRUE(messages.empty());
}

TEST_F(ConfigImport, AreasBbsAkaSwitch) {
  Parse("ADDRESS 2:280/5");
  Parse("ADDRESS 2:2432/10");
  AreasBbs(
      "header\n"
      "$/bbs/own    OWN.AKA   2:280/1 -P2:2432/10\n"
      "$/bbs/bad    BAD.AKA   -P9:9/9\n");
  ReadAreasBbs();
  std::vector<Area*> list = AreaList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->akaIndex, 1);
  // The unknown address costs the area only its own AKA; it is still added, with slot 0.
  EXPECT_EQ(list[1]->akaIndex, 0);
  EXPECT_EQ(messages, std::vector<std::string>{"Unknown AKA (9:9/9.0) referenced!"});
}

TEST_F(ConfigImport, AreasBbsIsFoundBesideSquishCfg) {
  std::string sub = dir / "etc";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  // A bare name, to be looked for in the directory of squish.cfg.
  WriteFile(sub + "/squish.cfg", "AreasBBS areas.bbs\n");
  WriteFile(sub + "/areas.bbs", "header\n/bbs/beside BESIDE\n");
  StartUpSettings().squishCfgPath = sub + "/squish.cfg";
  ReadSquishCfg();
  // The setting keeps the name as written; the directory comes in only when the file is opened, so
  // squishCfgPath must still be set then.
  EXPECT_EQ(settings.areasBbsPath, "areas.bbs");
  ReadAreasBbs();
  EXPECT_EQ(Tags(), std::vector<std::string>{"BESIDE"});
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(ScreenRowText(16).substr(25, 11), "(areas.bbs)");
}

TEST_F(ConfigImport, MissingAreasBbsIsReportedAndStartUpGoesOn) {
  SquishCfg("AreasBBS nowhere.bbs\n");
  ReadSquishCfg();
  ReadAreasBbs();
  // An absolute path takes the same way: one message, one box, and the reader returns.
  StartUpSettings().areasBbsPath = "/absolute/nowhere.bbs";
  ReadAreasBbs();
  // The messages show the path as configured, without a directory put before it.
  EXPECT_EQ(messages, (std::vector<std::string>{"Can't open areas.bbs file! (nowhere.bbs)",
                                                "Can't open areas.bbs file! (/absolute/nowhere.bbs)"}));
  EXPECT_EQ(BoxesShown(), 2u);
  // Column 7 holds the check mark, drawn in attribute 9 once the file has been read.
  EXPECT_EQ(ScreenAttrAt(16, 7), 7) << "no check mark without the file";
  EXPECT_NE(ScreenRowText(16)[7], '\xFB');
}

TEST_F(ConfigImport, MissingSquishCfgEndsTheProgram) {
  StartUpSettings().squishCfgPath = dir / "no-squish.cfg";
  // The reader exits the process, so it runs in a child process and the test program survives.
  // Unlike areas.bbs, a missing squish.cfg is fatal.
  EXPECT_EXIT(ReadSquishCfg(), ::testing::ExitedWithCode(254), "");
}

TEST_F(ConfigImport, FileNamesAndCheckMarksOnTheStartUpScreen) {
  const struct {
    std::string name;
    size_t width;
    std::string label;
  } labels[] = {
      {"squish.cfg", 33, "(squish.cfg)"},
      {std::string(31, 's'), 33, "(" + std::string(31, 's') + ")"},
      {std::string(32, 's'), 33, "(" + std::string(30, 's') + ".."},
      {std::string(40, 's'), 33, "(" + std::string(30, 's') + ".."},
      {std::string(42, 'a'), 44, "(" + std::string(42, 'a') + ")"},
      {std::string(60, 'a'), 44, "(" + std::string(41, 'a') + ".."},
  };
  // The width includes the parentheses: with 33, a name of 31 characters just fits. One of 32 is
  // cut to 30, and the opening parenthesis and two dots bring it to 33 again.
  for (const auto& l : labels) EXPECT_EQ(StartupFileLabel(l.name, l.width), l.label) << l.name;

  // A squish.cfg path of 40 characters, and an areas.bbs path of 60.
  std::string cfg = dir.path + "/" + std::string(40 - dir.path.size() - 1, 'c');
  // The names are padded to fixed lengths, whatever the length of the temporary directory: the
  // subtraction leaves room for it and one slash.
  std::string bbs = dir.path + "/" + std::string(60 - dir.path.size() - 1, 'b');
  ASSERT_EQ(cfg.size(), 40u);
  WriteFile(cfg, "AreasBBS " + bbs + "\n");
  WriteFile(bbs, "header\n");
  StartUpSettings().squishCfgPath = cfg;
  ReadSquishCfg();
  ReadAreasBbs();
  // 33 columns of label and one blank, which shows that a long path does not run on over the
  // screen.
  EXPECT_EQ(ScreenRowText(14).substr(36, 34), "(" + cfg.substr(0, 30) + ".. ");
  EXPECT_EQ(ScreenRowText(16).substr(25, 45), "(" + bbs.substr(0, 41) + ".. ");
  for (int row : {14, 16}) {
    // The cast is needed where char is signed: 0xFB would compare as a negative number.
    EXPECT_EQ((unsigned char)ScreenRowText(row)[7], 0xFB) << row;
    EXPECT_EQ(ScreenAttrAt(row, 7), 9) << row;
    EXPECT_EQ(ScreenAttrAt(row, row == 14 ? 36 : 25), 7) << row;
  }
}

TEST_F(ConfigImport, SpinnerTurnsOnEveryFifthLine) {
  const struct {
    int lines;
    int turns;
  } cases[] = {{1, 1}, {5, 1}, {6, 2}, {7, 2}, {11, 3}, {12, 3}};
  for (const auto& c : cases) {
    std::string text;
    for (int i = 0; i < c.lines; i++) text += "; line " + std::to_string(i) + "\n";
    SquishCfg(text);
    AreasBbs(text);
    // The starting point depends on what was read before, so it is probed anew for each row.
    int before = SpinIndex(NextSpinnerChar());
    ReadSquishCfg();
    int afterSquish = SpinIndex(NextSpinnerChar());
    ReadAreasBbs();
    int afterBbs = SpinIndex(NextSpinnerChar());
    // Each probe turns the spinner once itself.
    EXPECT_EQ((afterSquish - before + 4) % 4, (c.turns + 1) % 4) << c.lines << " lines";
    // The probe after squish.cfg is the starting point here. With 6 lines the place moves by 2 + 1
    // = 3; with 11 it moves by 3 + 1 = 4, which is 0 in a cycle of four. Adding 4 keeps the
    // difference from going negative.
    EXPECT_EQ((afterBbs - afterSquish + 4) % 4, (c.turns + 1) % 4) << c.lines << " lines";
  }
}

// Thousands of lines with one tag: a single area, and no error boxes.
TEST_F(ConfigImport, TenThousandLinesWithOneTag) {
  std::string cfg, bbs = "header\n";
  for (int i = 0; i < 10000; i++) {
    cfg += "EchoArea SAME.TAG /fido/same" + std::to_string(i) + " -$\n";
    bbs += "/bbs/same" + std::to_string(i) + " same.tag\n";
  }
  SquishCfg(cfg);
  AreasBbs(bbs);
  ReadSquishCfg();
  ReadAreasBbs();
  std::vector<Area*> list = AreaList();
  ASSERT_EQ(list.size(), 1u);
  // The very first line wins over the 19999 that follow.
  EXPECT_EQ(list[0]->path, "/fido/same0");
  // Repeated tags are dropped silently. A box for each would also use up the 5000 queued keys long
  // before the end.
  EXPECT_EQ(BoxesShown(), 0u);
}

}  // namespace
