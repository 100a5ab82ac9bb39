// The husky fidoconfig reader without the screen: the node fixture against
// its manifest (and its two variants), the broken fixture's errors, and the
// places where the format is loose, as a table of small files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "../msgapi/json_mini.h"
#include "startup/fidoconfig.h"
#include "support/test_support.h"

namespace {

using Env = std::map<std::string, std::string>;

// The lambda holds its own copy of the map, so a temporary such as EnvOf({}) may be passed, and
// the pointers it returns last as long as the callable does. An unset name gives nullptr, as
// getenv does, which differs from a variable set to an empty string.
FidoEnvironment EnvOf(const Env& env) {
  return [env](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
}

// These words are also the manifest's vocabulary: ManifestAreas finds the enum value by comparing
// against them, so changing one here breaks the match with manifest.json. The switch has no
// default, which lets the compiler warn when a new kind is added.
const char* KindName(FidoKind k) {
  switch (k) {
    case FidoKind::Echo: return "echo";
    case FidoKind::Net: return "net";
    case FidoKind::Local: return "local";
    case FidoKind::Bad: return "bad";
    case FidoKind::Dupe: return "dupe";
  }
  return "?";
}

// Tied to the manifest's "type" strings in the same way as KindName is to "kind".
const char* TypeName(FidoBase t) {
  switch (t) {
    case FidoBase::Squish: return "squish";
    case FidoBase::Msg: return "msg";
    case FidoBase::Jam: return "jam";
    case FidoBase::Passthrough: return "passthrough";
  }
  return "?";
}

// The point is written even when it is 0, so 2:5020/1 becomes "2:5020/1.0" in all expected texts.
// The domain is left out.
std::string AddressText(const NETADDR& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) + "." +
         std::to_string(a.point);
}

// One line per area, every field a reader uses.
std::string Summary(const FidoArea& a) {
  std::string s = a.tag + " " + KindName(a.kind) + " " + TypeName(a.type) + " " + (a.path.empty() ? "-" : a.path);
  // A missing description and an empty one must stay apart: an area without text after -d gives
  // nodesc, while -d "" gives a pair of quotes.
  s += a.hasDescription ? " \"" + a.description + "\"" : " nodesc";
  s += " " + AddressText(a.aka);
  if (a.hidden) s += " hidden";
  return s;
}

std::vector<std::string> Summaries(const FidoConfig& c) {
  std::vector<std::string> list;
  for (const FidoArea& a : c.areas) list.push_back(Summary(a));
  return list;
}

std::vector<std::string> Messages(const FidoConfig& c) {
  std::vector<std::string> list;
  for (const FidoMessage& m : c.messages) {
    // Keeps only the part after the last slash, so expected texts do not depend on where the test
    // data lies. A name without a slash is used whole.
    size_t slash = m.file.find_last_of('/');
    list.push_back((slash == std::string::npos ? m.file : m.file.substr(slash + 1)) + ":" +
                   std::to_string(m.line) + ": " + m.text);
  }
  return list;
}

// Lists are compared as one text because gtest then prints a line-by-line difference. Each entry
// ends in a newline, so an empty list gives "" and differs from a list holding one empty string.
std::string Joined(const std::vector<std::string>& list) {
  std::string text;
  for (const std::string& s : list) text += s + "\n";
  return text;
}

Json Manifest(const std::string& relative) {
  bool ok = true;
  Json j = json_mini::Parse(ReadFile(TestData(relative)), &ok);
  // gtest's ASSERT macros work only in functions returning void, so a manifest that does not parse
  // is recorded as a failure here and the caller carries on with whatever Parse returned.
  EXPECT_TRUE(ok) << relative;
  return j;
}

// The manifest's areas in the form of Summary.
std::vector<std::string> ManifestAreas(const Json& manifest) {
  // The JSON is turned into FidoArea objects and passed through Summary, so both sides of a
  // comparison share one format and a change to Summary does not need a change to the manifest.
  std::vector<std::string> list;
  for (const Json& a : manifest["areas"].arr) {
    NETADDR aka;
    EXPECT_TRUE(ParseFidoAddress(a["aka"].str, &aka)) << a["aka"].str;
    FidoArea f;
    f.tag = a["tag"].str;
    // Tries each enumerator until its name equals the text. A word that matches none leaves the
    // member at its default, and the difference then shows up in the comparison of summaries.
    for (FidoKind k : {FidoKind::Echo, FidoKind::Net, FidoKind::Local, FidoKind::Bad, FidoKind::Dupe})
      if (a["kind"].str == KindName(k)) f.kind = k;
    for (FidoBase t : {FidoBase::Squish, FidoBase::Msg, FidoBase::Jam, FidoBase::Passthrough})
      if (a["type"].str == TypeName(t)) f.type = t;
    // The manifest says the same thing twice, as a flag and as a type; this catches a manifest
    // that contradicts itself.
    EXPECT_EQ(a["passthrough"].b, f.type == FidoBase::Passthrough) << f.tag;
    // JSON null means that the area has no path, which Summary prints as "-".
    f.path = a["path"].kind == Json::Null ? "" : a["path"].str;
    // Decided by null and not by an empty string, to keep the difference between no description
    // and an empty one.
    f.hasDescription = a["description"].kind != Json::Null;
    f.description = a["description"].str;
    f.aka = aka;
    f.hidden = a["hidden"].b;
    list.push_back(Summary(f));
  }
  return list;
}

// The fixture takes its station name from this variable, so the value has to equal "name" in the
// manifest.
const Env kFixtureEnv = {{"FIDOSTATION", "Kelp Forest BBS"}};

TEST(FidoConfigFixture, NodeGivesItsManifest) {
  Json manifest = Manifest("fixtures/fidoconfig/manifest.json");
  FidoConfig c = ReadFidoConfig(TestData("fixtures/fidoconfig/config"), EnvOf(kFixtureEnv));
  EXPECT_EQ(Joined(Summaries(c)), Joined(ManifestAreas(manifest)));
  EXPECT_TRUE(c.messages.empty()) << Joined(Messages(c));
  EXPECT_EQ(c.name, manifest["name"].str);
  EXPECT_TRUE(c.hasSysop);
  EXPECT_EQ(c.sysop, manifest["sysop"].str);
  // Guards the loop below, which uses the same index for the parsed texts and the manifest's
  // array.
  ASSERT_EQ(c.addressTexts.size(), manifest["addresses"].arr.size());
  for (size_t i = 0; i < c.addressTexts.size(); i++) EXPECT_EQ(c.addressTexts[i], manifest["addresses"][i].str);
  // The parsed addresses run parallel to addressTexts, and the third is the one from the other
  // zone.
  EXPECT_EQ(AddressText(c.addresses[2]), "21:1/234.0");
  EXPECT_EQ(c.echoTossLog, manifest["echoTossLog"].str);
  // -a is kept as written, with its domain.
  for (const FidoArea& a : c.areas)
    if (a.tag == "FSX_GEN") {
      EXPECT_EQ(a.akaText, "21:1/234@fsxnet");
    }
}

TEST(FidoConfigFixture, Variants) {
  Json manifest = Manifest("fixtures/fidoconfig/manifest.json");
  std::vector<std::string> expect = ManifestAreas(manifest);

  Env point = kFixtureEnv;
  point["POINTMODE"] = "1";
  FidoConfig c = ReadFidoConfig(TestData("fixtures/fidoconfig/config"), EnvOf(point));
  // POINTMODE changes a single area, so the expected list is the manifest's with that one line
  // replaced in place; this also checks that the order stays the same.
  std::vector<std::string> pointExpect = expect;
  for (std::string& s : pointExpect)
    if (s.rfind("NODE.ONLY ", 0) == 0)
      s = "POINT.ONLY echo squish ./msgbase/point.only \"Only when POINTMODE is set\" 2:5020/1234.0";
  EXPECT_EQ(Joined(Summaries(c)), Joined(pointExpect));
  EXPECT_TRUE(c.messages.empty()) << Joined(Messages(c));

  // Without FIDOSTATION the name is empty, and that is a warning, nothing more.
  c = ReadFidoConfig(TestData("fixtures/fidoconfig/config"), EnvOf({}));
  EXPECT_EQ(c.name, "");
  EXPECT_EQ(Joined(Summaries(c)), Joined(expect));
  EXPECT_EQ(Joined(Messages(c)), "config:8: variable [FIDOSTATION] is not defined; replaced with nothing\n");
}

TEST(FidoConfigFixture, BrokenGivesItsErrors) {
  // The missing include is named relative to the current directory.
  std::string here = std::filesystem::current_path();
  // The current directory belongs to the whole process. Both files are read before it is set back,
  // and the results are checked only after that, so a failed check cannot leave later tests in the
  // wrong folder.
  ASSERT_EQ(chdir(TestData("fixtures/fidoconfig/broken").c_str()), 0);
  FidoConfig c = ReadFidoConfig("config", EnvOf({}));
  FidoConfig early = ReadFidoConfig("early-area.cfg", EnvOf({}));
  ASSERT_EQ(chdir(here.c_str()), 0);

  EXPECT_EQ(Joined(Messages(c)),
            "config:9: Can't open include ./missing.cfg: No such file or directory!\n"
            "config:12: unrecognized: EchoAreaDefault -b Squish\n"
            "config:15: A pathname is missing EchoArea!\n"
            "config:20: if without endif\n");
  std::vector<std::string> tags;
  for (const FidoArea& a : c.areas) tags.push_back(a.tag);
  EXPECT_EQ(Joined(tags), "NetMail\nBadMail\nDupes\nGOOD.AREA\n");
  EXPECT_EQ(c.areas[3].description, "still read after the errors");

  EXPECT_EQ(Joined(Messages(early)), "early-area.cfg:2: The main address must be defined before any areas!\n");
  // The misplaced area is reported but not dropped, and it still ends up with the address
  // 2:5020/77.
  ASSERT_EQ(early.areas.size(), 1u);
  EXPECT_EQ(AddressText(early.areas[0].aka), "2:5020/77.0");
}

TEST(FidoConfigFixture, IncludesAreFoundFromTheCurrentDirectory) {
  TempDir dir;
  std::filesystem::create_directories(dir / "sub/inc");
  std::filesystem::create_directories(dir / "inc");
  // The same relative name is included twice. The plain one is looked up from the current
  // directory, which is dir, and finds inc/part.cfg; the one with [configdir] starts at the folder
  // of main.cfg and finds sub/inc/part.cfg. The different tags show which file was read.
  WriteFile(dir / "sub/main.cfg", "Address 2:5020/1\ninclude inc/part.cfg\ninclude [configdir]inc/part.cfg\n");
  WriteFile(dir / "inc/part.cfg", "EchoArea FROM.CWD ./a\n");
  WriteFile(dir / "sub/inc/part.cfg", "EchoArea FROM.CONFIGDIR ./b\n");
  std::string here = std::filesystem::current_path();
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  // The name is relative as well, so [configdir] has to work for a path such as sub/main.cfg.
  FidoConfig c = ReadFidoConfig("sub/main.cfg", EnvOf({}));
  ASSERT_EQ(chdir(here.c_str()), 0);
  std::vector<std::string> tags;
  for (const FidoArea& a : c.areas) tags.push_back(a.tag);
  EXPECT_EQ(Joined(tags), "FROM.CWD\nFROM.CONFIGDIR\n");
  EXPECT_TRUE(c.messages.empty()) << Joined(Messages(c));
}

TEST(FidoConfigFixture, MainFileMissingIsFatal) {
  FidoConfig c = ReadFidoConfig("/nonexistent/fido/config", EnvOf({}));
  // An ASSERT, since the next lines index the first message.
  ASSERT_EQ(c.messages.size(), 1u);
  EXPECT_TRUE(c.messages[0].fatal);
  EXPECT_EQ(c.messages[0].text, "Can't open config file /nonexistent/fido/config: No such file or directory!");
  EXPECT_TRUE(c.areas.empty());

  // A directory or a device is not read (a device could be read for ever).
  for (const char* name : {"/tmp", "/dev/zero"}) {
    c = ReadFidoConfig(name, EnvOf({}));
    ASSERT_EQ(c.messages.size(), 1u) << name;
    EXPECT_TRUE(c.messages[0].fatal);
    // Only part of the text is checked. The wording differs from that for a missing file, so a
    // user can tell the two apart.
    EXPECT_NE(c.messages[0].text.find("not a regular file"), std::string::npos) << c.messages[0].text;
  }
}

// One row of the table: the files to write and the complete result. Both lists are compared in
// full and in order, so an empty messages list demands that nothing is reported. The "@" works in
// the other files and in the expected texts too, not just in main.
struct Case {
  const char* what;
  const char* main;  // written as "config"; "@" stands for the folder
  std::vector<std::pair<const char*, const char*>> others;
  std::vector<std::string> areas;     // Summary of each area
  std::vector<std::string> messages;  // "file:line: text"
};

// Put in front of the main text of every case, which shifts its line numbers by two: the first
// line of main is reported as config:3. The first address is the one areas get when no -a applies,
// and the second gives the -a cases another valid choice.
const char* const kHead = "Address 2:5020/1\nAddress 2:5020/2\n";

// The loose places of the format, and what this reader makes of them.
const Case kCases[] = {
    {"a tag and nothing else is an error, not a garbage path",
     "echoarea NOPATH\nEchoArea NOSLASH msgbase -b Msg\nEchoArea OPTS -b Squish\nEchoArea OK ./ok\n",
     {},
     {"OK echo squish ./ok nodesc 2:5020/1.0"},
     {"config:3: A pathname is missing echoarea!", "config:4: A pathname is missing EchoArea!",
      "config:5: A pathname is missing EchoArea!"}},
    {"an Address after the areas changes nothing about them",
     "LocalArea L1 ./l1\nAddress 3:3/3\nLocalArea L2 ./l2 -a 2:5020/2.0\n",
     {},
     {"L1 local squish ./l1 nodesc 2:5020/1.0", "L2 local squish ./l2 nodesc 2:5020/2.0"},
     {}},
    {"=~ and !~ as the tossers' parser has them (the manual has them swapped)",
     "if [OS]=~UN*\nEchoArea A1 ./a1\nendif\nif [OS]!~un?x\nEchoArea A2 ./a2\nendif\n"
     "if [OS]=~WIN*\nEchoArea A3 ./a3\nendif\n",
     {},
     {"A2 echo squish ./a2 nodesc 2:5020/1.0", "A3 echo squish ./a3 nodesc 2:5020/1.0"},
     {}},
    {"==, != and not, quotes part of the text, elseif and else",
     "if \"[OS]\"==\"unix\"\nEchoArea Q1 ./q1\nendif\nif not [OS]!=UNIX\nEchoArea Q2 ./q2\nendif\n"
     "if [OS]==DOS\nEchoArea Q3 ./q3\nelseif [OS]==UNIX\nEchoArea Q4 ./q4\nelif [OS]==UNIX\n"
     "EchoArea Q5 ./q5\nelse\nEchoArea Q6 ./q6\nendif\n",
     {},
     {"Q1 echo squish ./q1 nodesc 2:5020/1.0", "Q2 echo squish ./q2 nodesc 2:5020/1.0",
      "Q4 echo squish ./q4 nodesc 2:5020/1.0"},
     {}},
    {"an if opened in an included file closes in the including one; a missing endif is reported",
     "include [configdir]open.cfg\nEchoArea IN.IF ./x\nendif\nifdef NOTSET\nEchoArea GONE ./g\n",
     {{"open.cfg", "ifndef NOTSET\n"}},
     {"IN.IF echo squish ./x nodesc 2:5020/1.0"},
     {"config:6: if without endif"}},
    {"misplaced else and endif, a second else, bad expressions",
     "else\nendif\nif [OS]==UNIX\nelse\nelse\nendif\nif [OS]\nendif\nifdef\nEchoArea AFTER ./after\nendif\n",
     {},
     {},
     {"config:3: misplaced else ignored", "config:4: misplaced endif ignored", "config:7: misplaced else ignored",
      "config:9: bad 'if' expression: 'UNIX'", "config:11: bad ifdef: nothing to test"}},
    {"a recursive include is reported once and not followed",
     "include [configdir]a.cfg\nEchoArea MAIN ./main\n",
     {{"a.cfg", "EchoArea IN.A ./a\ninclude [configdir]b.cfg\n"}, {"b.cfg", "include [configdir]a.cfg\n"}},
     {"IN.A echo squish ./a nodesc 2:5020/1.0", "MAIN echo squish ./main nodesc 2:5020/1.0"},
     {"b.cfg:1: recursive include of @/a.cfg not followed"}},
    {"a file included twice is read once",
     "include [configdir]d.inc\ninclude @/./d.inc\nIncludenone.cfg\n",
     {{"d.inc", "EchoArea D ./d\n"}},
     {"D echo squish ./d nodesc 2:5020/1.0"},
     {"config:4: file @/./d.inc is included more than once; not read again",
      "config:5: Can't open include none.cfg: No such file or directory!"}},
    {"continuation joins before comments; a last line ending in \" \\\" is read",
     "# EchoArea OLD ./old \\\nEchoArea LOST ./lost\nEchoArea JOINED \\\n   ./joined -d \\\n\"two parts\"\n"
     "EchoArea LAST ./last \\",
     {},
     {"JOINED echo squish ./joined \"two parts\" 2:5020/1.0", "LAST echo squish ./last nodesc 2:5020/1.0"},
     {}},
    {"comments: between blanks only, quotes do not protect, CommentChar for the rest of the parse",
     "EchoArea C1 ./c1#x -d one # note\nEchoArea C2 ./c2 -d \"a # b c\"\nCommentChar ;\n"
     "include [configdir]semi.cfg\nCommentChar x\nEchoArea C4 ./c4 ; gone\n",
     {{"semi.cfg", "EchoArea C3 ./c3 -d #hash ; comment\n; EchoArea C0 ./c0\n"}},
     {"C1 echo squish ./c1#x \"one\" 2:5020/1.0", "C2 echo squish ./c2 \"a\" 2:5020/1.0",
      "C3 echo squish ./c3 \"#hash\" 2:5020/1.0", "C4 echo squish ./c4 nodesc 2:5020/1.0"},
     {"config:7: CommentChar takes one of ! # $ % ; (kept ;)"}},
    {"set: quotes, case, empty value removes, [[] escapes, not scanned again, environment",
     "Set Quoted = \"two words\"  \nset Inner=[[]OS]\nset e=x\nSET E=\nset broken\n"
     "EchoArea S1 ./[inner] -d \"[e][QUOTED]\"\nEchoArea S2 [HOME_X]/s2\nEchoArea S3 [configdir]s3\n",
     {},
     {"S1 echo squish ./[OS] \"two words\" 2:5020/1.0", "S2 echo squish /home/x/s2 nodesc 2:5020/1.0",
      "S3 echo squish @/s3 nodesc 2:5020/1.0"},
     {"config:7: incorrect set: broken", "config:8: variable [e] is not defined; replaced with nothing"}},
    {"back-quoted commands are never run: the line is left out",
     "set X=`touch @/ran`\nEchoArea B1 ./b1 -d `date`\nEchoArea B2 ./b2 -d a`b\nEchoArea B3 ./b3 -d [`]x[`]\n",
     {},
     {"B2 echo squish ./b2 \"a`b\" 2:5020/1.0", "B3 echo squish ./b3 \"`x`\" 2:5020/1.0"},
     {"config:3: a back-quoted command is not run; line skipped",
      "config:4: a back-quoted command is not run; line skipped"}},
    {"base type: Squish until the first EchoAreaDefaults, *.MSG after it for echo, bad and dupe areas",
     "EchoArea E1 ./e1\nEchoAreaDefaults [OFF]\nEchoArea E2 ./e2[OFF]\nNetArea N1 ./n1\nLocalArea L1 ./l1\n"
     "BadArea BAD ./bad\nDupeArea DUPE ./dupe -b jam -b Msg\n",
     {},
     {"E1 echo squish ./e1 nodesc 2:5020/1.0", "E2 echo msg ./e2 nodesc 2:5020/1.0",
      "N1 net squish ./n1 nodesc 2:5020/1.0", "L1 local squish ./l1 nodesc 2:5020/1.0",
      "BAD bad msg ./bad nodesc 2:5020/1.0", "DUPE dupe msg ./dupe nodesc 2:5020/1.0"},
     {"config:4: variable [OFF] is not defined; replaced with nothing"}},
    {"defaults: echo, bad and dupe take them all; netmail and local only the description",
     "EchoAreaDefaults -b Jam -a 2:5020/2 -d \"From defaults\" -hide -g X 2:5020/100 -def\n"
     "EchoArea E ./e\nEchoArea F ./f -b squish -d own -nohide\nNetmailArea N ./n\nLocalArea L ./l\n"
     "BadArea B ./b\nEchoAreaDefaults off\nEchoArea G ./g\n",
     {},
     {"E echo jam ./e \"From defaults\" 2:5020/2.0 hidden", "F echo squish ./f \"own\" 2:5020/2.0",
      "N net squish ./n \"From defaults\" 2:5020/1.0", "L local squish ./l \"From defaults\" 2:5020/1.0",
      "B bad jam ./b \"From defaults\" 2:5020/2.0 hidden", "G echo msg ./g nodesc 2:5020/1.0"},
     {}},
    {"area groups: a tag matching a group with defaults starts from those instead",
     "EchoAreaDefaults -b Squish -d common\nAreaGroup JAMS FSX_* *.JAM\nAreaGroup NODEF R50.*\n"
     "AreaGroupDefaults jams -b Jam -hide\nEchoArea FSX_GEN ./f\nEchoArea X.JAM ./x\nEchoArea R50.SYSOP ./r\n"
     "NetArea FSX_NET ./n\nAreaGroup\n",
     {},
     {"FSX_GEN echo jam ./f nodesc 2:5020/1.0 hidden", "X.JAM echo jam ./x nodesc 2:5020/1.0 hidden",
      "R50.SYSOP echo squish ./r \"common\" 2:5020/1.0", "FSX_NET net squish ./n \"common\" 2:5020/1.0"},
     {"config:11: AreaGroup needs a name and at least one pattern"}},
    {"passthrough: the word, -pass, a default; -b after it is ignored and a path is kept",
     "EchoArea P1 passthrough -b squish\nEchoArea P2 ./p2 -pass -b Jam\nEchoAreaDefaults passthrough\n"
     "EchoArea P3 ./p3 -b squish\nNetArea N ./n\n",
     {},
     {"P1 echo passthrough - nodesc 2:5020/1.0", "P2 echo passthrough ./p2 nodesc 2:5020/1.0",
      "P3 echo passthrough ./p3 nodesc 2:5020/1.0", "N net squish ./n nodesc 2:5020/1.0"},
     {}},
    {"descriptions: blanks collapse, a quote inside a word survives, one at its end closes, no closing quote",
     "EchoArea D1 ./d1 -D \"Notes   to\tmyself\"\nEchoArea D2 ./d2 -d \"He said \"hi\" there\"\n"
     "EchoArea D3 ./d3 -d \"unterminated desc\nEchoArea D4 ./d4 -d\nEchoArea \"D5\" ./d5 -d \"\"\n",
     {},
     {"D1 echo squish ./d1 \"Notes to myself\" 2:5020/1.0", "D2 echo squish ./d2 \"He said \"hi\" 2:5020/1.0",
      "D3 echo squish ./d3 \"unterminated desc\" 2:5020/1.0", "D4 echo squish ./d4 nodesc 2:5020/1.0",
      "D5 echo squish ./d5 \"\" 2:5020/1.0"},
     {"config:4: Error in areaOptions token=there\"!", "config:6: Error in area description!"}},
    {"options: any case, arguments parsed past (-p is purge here), unknown ones and bad values reported",
     "EchoArea O1 ./o1 -P 60 -$m 500 -$ -0 -lr 10 -dupeCheck move -sbadd(1:2/3) -hide -B MSG\n"
     "EchoArea O2 ./o2 -noscan -b Hudson -a 5020/1 -a\nEchoArea O3 ./o3 -a 2:5020/99 -h\n",
     {},
     {"O1 echo msg ./o1 nodesc 2:5020/1.0 hidden", "O2 echo squish ./o2 nodesc 2:5020/1.0",
      "O3 echo squish ./o3 nodesc 2:5020/99.0 hidden"},
     {"config:4: unknown area option \"-noscan\"!", "config:4: MsgBase type Hudson not valid after -b",
      "config:4: the address after -a is invalid: 5020/1", "config:4: the argument of -a is missing"}},
    {"one bad and one dupe area: a second line replaces the first; keywords in any case",
     "BADAREA B1 ./b1\nbadarea B2 ./b2\nDUPEAREA D1 ./d1\nNetmailArea N ./n\n",
     {},
     {"B2 bad squish ./b2 nodesc 2:5020/1.0", "D1 dupe squish ./d1 nodesc 2:5020/1.0",
      "N net squish ./n nodesc 2:5020/1.0"},
     {}},
    {"addresses, sysop and the tossers' own keywords",
     "Address 5020/1234\nAddress foo\nsysop \"  Quoted Sysop  \"\nEchoTossLog /var/log/toss.log\n"
     "Link Somebody\nRoute crash 2:5020/100 *\nFileArea F /f\nBBSArea B /b\nNetmailAera N ./n\n",
     {},
     {},
     {"config:3: The address after Address is invalid!", "config:4: The address after Address is invalid!",
      "config:11: unrecognized: NetmailAera N ./n"}},
};

// Every case gets a fresh folder, so files left by one cannot be found by the includes of another.
TEST(FidoConfigLoose, Table) {
  for (const Case& c : kCases) {
    TempDir dir;
    auto fill = [&](std::string text) {
      // The search starts again at the beginning after each replacement, so it ends only if
      // dir.path itself contains no '@'. For the same reason a case cannot use a literal '@', for
      // instance in an address with a domain.
      for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir.path);
      return text;
    };
    WriteFile(dir / "config", kHead + fill(c.main));
    for (const auto& [name, text] : c.others) WriteFile(dir / name, fill(text));
    // HOME_X is the only variable given. The cases also use [OS] and [configdir], so the reader
    // has to supply those two itself.
    FidoConfig result = ReadFidoConfig(dir / "config", EnvOf({{"HOME_X", "/home/x"}}));
    std::vector<std::string> areas, messages;
    for (const std::string& s : c.areas) areas.push_back(fill(s));
    for (const std::string& s : c.messages) messages.push_back(fill(s));
    EXPECT_EQ(Joined(Summaries(result)), Joined(areas)) << c.what;
    std::vector<std::string> got;
    for (const FidoMessage& m : result.messages) {
      // Removes just the case's folder from the file name. Message texts are left alone, so a path
      // inside one keeps the folder and is written with "@" in the table.
      std::string file = m.file.rfind(dir.path + "/", 0) == 0 ? m.file.substr(dir.path.size() + 1) : m.file;
      got.push_back(file + ":" + std::to_string(m.line) + ": " + m.text);
    }
    EXPECT_EQ(Joined(got), Joined(messages)) << c.what;
    // One case contains a touch of this file in back quotes. access() returns 0 when the file
    // exists, so any other value means that no command was run.
    EXPECT_NE(access((dir / "ran").c_str(), F_OK), 0) << "a command ran: " << c.what;
  }
}

TEST(FidoConfigLoose, EmptySysopAndCrLf) {
  TempDir dir;
  WriteFile(dir / "config", "Address 2:5020/1\r\nSysop\r\nEchoArea\tCR\t./cr\r\n");
  FidoConfig c = ReadFidoConfig(dir / "config", EnvOf({}));
  // The keyword alone counts as given: hasSysop is true although the name is empty, so the flag
  // and not the text tells whether there was a Sysop line.
  EXPECT_TRUE(c.hasSysop);
  EXPECT_EQ(c.sysop, "");
  ASSERT_EQ(c.areas.size(), 1u);
  // The carriage return does not become part of the path, and tabs separate words just as blanks
  // do.
  EXPECT_EQ(c.areas[0].path, "./cr");
}

TEST(FidoConfigLoose, ExpansionThatDoublesIsCut) {
  TempDir dir;
  std::string text = "Address 2:5020/1\nset A=xxxxxxxxxxxxxxxx\n";
  // Starting from 16 characters, each line would double the value; 40 of them would reach 16 *
  // 2^40, about 17.6 million million characters. The limit on a line has to stop this early,
  // before memory runs out.
  for (int i = 0; i < 40; i++) text += "set A=[A][A]\n";
  text += "EchoArea BIG ./[A]\nEchoArea SMALL ./small\n";
  WriteFile(dir / "config", text);
  FidoConfig c = ReadFidoConfig(dir / "config", EnvOf({}));
  ASSERT_FALSE(c.areas.empty());
  // The limit is inclusive: a path may be as long as kFidoLineLimit but no longer.
  for (const FidoArea& a : c.areas) EXPECT_LE(a.path.size(), kFidoLineLimit);
  // A line that grows too long is skipped by itself, and reading goes on with the next one.
  EXPECT_EQ(c.areas.back().tag, "SMALL");
  ASSERT_FALSE(c.messages.empty());
  for (const FidoMessage& m : c.messages) EXPECT_EQ(m.text, "line too long after expanding variables; skipped");
}

TEST(FidoConfigLoose, HostileLinesStayBounded) {
  TempDir dir;
  // A chain of includes deeper than any configuration, long lines of unclosed
  // brackets, a pile of "not", and a pattern match too long to be worth it.
  for (int i = 0; i < 80; i++)
    WriteFile(dir / ("c" + std::to_string(i)), "include [configdir]c" + std::to_string(i + 1) + "\n");
  std::string nots;
  for (int i = 0; i < 1000; i++) nots += "not ";
  // The brackets never close and are kept as plain text. The 1000 "not " cancel out in pairs, so
  // a==a stays true and N is read; at 1000 * 4 + 4 = 4004 characters that expression is still
  // within the limit of 4096. The pattern expression has 10003 characters and is refused before
  // any matching starts.
  WriteFile(dir / "config", "Address 2:5020/1\ninclude [configdir]c0\nEchoArea L ./" + std::string(60000, '[') +
                                "\nif " + nots + "a==a\nEchoArea N ./n\nendif\nif " + std::string(5000, '*') +
                                "=~" + std::string(5000, '*') + "b\nendif\nEchoArea LAST ./last\n");
  FidoConfig c = ReadFidoConfig(dir / "config", EnvOf({}));
  std::vector<std::string> tags;
  for (const FidoArea& a : c.areas) tags.push_back(a.tag);
  EXPECT_EQ(Joined(tags), "L\nN\nLAST\n");
  // The 60000 brackets and the "./" in front of them.
  EXPECT_EQ(c.areas[0].path.size(), 60002u);
  // With config and c0 to c62, 64 files are open at once, so the include of c63 on the only line
  // of c62 is refused. One message comes out of it, and config itself is read on to its last line.
  EXPECT_EQ(Joined(Messages(c)), "c62:1: includes nested too deeply; " + dir.path + "/c63 not read\n" +
                                     "config:7: if expression longer than 4096 characters; taken as false\n");
}

TEST(FidoConfigLocate, CandidatesInOrder) {
  EXPECT_EQ(Joined(FidoConfigCandidates(EnvOf({}))), "/etc/ftn/config\n/etc/husky/config\n/etc/fido/config\n");
  // $FIDOCONFIG is tried first as it stands, then the fixed places, and last a file called config
  // in the same folder as $FIDOCONFIG.
  EXPECT_EQ(Joined(FidoConfigCandidates(EnvOf({{"FIDOCONFIG", "fb/nonexist.cfg"}}))),
            "fb/nonexist.cfg\n/etc/ftn/config\n/etc/husky/config\n/etc/fido/config\nfb/config\n");
  TempDir dir;
  // An empty file is enough, since the search looks at whether the file is there and not at what
  // it says.
  WriteFile(dir / "config", "");
  // The named file does not exist, so the search has to go on to the last candidate, config in the
  // same folder.
  std::string found = FindFidoConfig(EnvOf({{"FIDOCONFIG", dir / "nonexist.cfg"}}));
  // The usual places come first; on a machine without them the file beside
  // $FIDOCONFIG is found.
  if (access("/etc/ftn/config", F_OK) && access("/etc/husky/config", F_OK) && access("/etc/fido/config", F_OK)) {
    EXPECT_EQ(found, dir / "config");
  }
  // An existing $FIDOCONFIG wins over the fixed places, so this holds on any machine.
  EXPECT_EQ(FindFidoConfig(EnvOf({{"FIDOCONFIG", dir / "config"}})), dir / "config");
  // What is found instead depends on the machine, so the test can only say what must not be
  // returned.
  EXPECT_NE(FindFidoConfig(EnvOf({{"FIDOCONFIG", dir.path}})), dir.path);  // a directory is no file
}

TEST(FidoConfigPattern, StarsQuestionMarksAndCase) {
  const struct {
    const char* text;
    const char* pattern;
    bool match;
  } cases[] = {{"UNIX", "un*", true},  {"UNIX", "*X", true},   {"UNIX", "U?IX", true}, {"UNIX", "U?X", false},
               {"", "*", true},        {"abc", "a*b*c", true}, {"abc", "a*d", false},  {"aXbXc", "*b*", true},
               {"UNIX", "", false},    {"", "", true}};
  // True means plainly that the text fits the pattern. The reversed sense of =~ in the table
  // above, where UNIX =~ WIN* holds, is therefore no part of this function.
  for (const auto& c : cases) EXPECT_EQ(FidoPatternMatch(c.text, c.pattern), c.match) << c.text << " " << c.pattern;
}

}  // namespace
