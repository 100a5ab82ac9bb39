// The echolog written at exit and the exit code made from it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "screen/screen.h"
#include "startup/startup.h"
#include "support/test_support.h"

namespace {

// The tests fill the global settings with areas made from AreaSpec rows, run WriteEcholog, and
// check its result, the log file and the screen. Areas with entered mail set the result bits, and
// the echomail and netmail ones among them also get a line in the log. A log that cannot be opened
// loses the result, while a failed write keeps it. Since settings and the headless screen are
// shared, ResetHeadless comes first, before the path, areas and keys are set.
struct AreaSpec {
  const char* tag;
  word kind;
  bool mailEntered;
};

// Builds the area list in settings from the specs.
std::vector<Area*> MakeAreas(const std::vector<AreaSpec>& specs) {
  // A fresh list keeps the areas of an earlier table row out of this row's log and result.
  settings.areas = AreaList{};
  std::vector<Area*> made;
  for (const AreaSpec& s : specs) {
    auto area = std::make_unique<Area>();
    area->tag = s.tag;
    area->description = s.tag;
    area->kind = s.kind;
    area->mailEntered = s.mailEntered ? 1 : 0;
    // The list is handed the area itself; made keeps plain pointers, in the order of the specs.
    made.push_back(AddArea(settings.areas, std::move(area)));
  }
  return made;
}

}  // namespace

// Netmail counts 1, echomail 2 and local mail 4, each once however many areas have it: two
// echomail areas still give 2. All three kinds give 1 + 2 + 4 = 7, yet the log names only NET and
// ECHO, as local areas get no line.
TEST(Echolog, ResultBitsAndLinesInListOrder) {
  struct Case {
    std::vector<AreaSpec> areas;
    int result;
    std::string lines;
  } cases[] = {
      {{{"FIDO.TEST", AREA_ECHOMAIL, true}, {"NETMAIL", AREA_NETMAIL, true}}, 3, "FIDO.TEST\r\nNETMAIL\r\n"},
      {{{"ONE", AREA_ECHOMAIL, true}, {"SKIPPED", AREA_ECHOMAIL, false}, {"TWO", AREA_ECHOMAIL, true}},
       2,
       "ONE\r\nTWO\r\n"},
      {{{"LOCAL", AREA_LOCAL, true}, {"NET", AREA_NETMAIL, false}}, 4, ""},
      {{{"NET", AREA_NETMAIL, true}, {"LOCAL", AREA_LOCAL, true}, {"ECHO", AREA_ECHOMAIL, true}},
       7,
       "NET\r\nECHO\r\n"},
      {{{"QUIET", AREA_ECHOMAIL, false}}, 0, ""},
  };
  for (const Case& c : cases) {
    ResetHeadless();
    TempDir dir;
    settings.echologPath = dir / "echotoss.log";
    auto areas = MakeAreas(c.areas);
    EXPECT_EQ(WriteEcholog(), c.result) << c.lines;
    // ReadFile gives an empty text for a missing log as well, so only the access check below tells
    // no file from an empty one.
    EXPECT_EQ(ReadFile(settings.echologPath), c.lines);
    // Nothing to list: no file at all, not an empty one.
    EXPECT_EQ(access(settings.echologPath.c_str(), F_OK) == 0, !c.lines.empty()) << c.lines;
    EXPECT_EQ(HeadlessKeysLeft(), 0u);
  }
}

TEST(Echolog, WithoutEchologNothingIsWrittenAndTheCodeIsZero) {
  ResetHeadless();
  TempDir dir;
  // Both areas have entered mail, which would give 3 with a log, so the 0 comes from the unset
  // path alone.
  auto areas = MakeAreas({{"ECHO", AREA_ECHOMAIL, true}, {"NET", AREA_NETMAIL, true}});
  EXPECT_EQ(WriteEcholog(), 0);
  EXPECT_EQ(ScreenText().find("Can't open"), std::string::npos);
}

TEST(Echolog, AppendsAndNeverTruncates) {
  ResetHeadless();
  TempDir dir;
  settings.echologPath = dir / "echotoss.log";
  WriteFile(settings.echologPath, "EARLIER.TAG\r\n");
  auto areas = MakeAreas({{"NEW.TAG", AREA_ECHOMAIL, true}});
  EXPECT_EQ(WriteEcholog(), 2);
  // The second run adds the tag again: WriteEcholog neither looks for a tag already in the log nor
  // clears the mailEntered marks.
  EXPECT_EQ(WriteEcholog(), 2);
  EXPECT_EQ(ReadFile(settings.echologPath), "EARLIER.TAG\r\nNEW.TAG\r\nNEW.TAG\r\n");
}

TEST(Echolog, UnopenableFileShowsTheBoxWaitsForAKeyAndGivesZero) {
  ResetHeadless();
  TempDir dir;
  // The directory "missing" is never made, so the log cannot be created there.
  settings.echologPath = dir / "missing/echotoss.log";
  auto areas = MakeAreas({{"ECHO", AREA_ECHOMAIL, true}, {"NET", AREA_NETMAIL, true}});
  std::string boxRow;
  // The box is gone again when WriteEcholog returns, so its row is caught while it waits for the
  // key.
  HeadlessOnKeyRead([&] { boxRow = ScreenRowText(13); });
  HeadlessPushKey('x');
  HeadlessPushKey('y');
  EXPECT_EQ(WriteEcholog(), 0);
  EXPECT_EQ(HeadlessKeysLeft(), 1u) << "the box takes exactly one key";
  std::string text = "Can't open " + settings.echologPath + "!";
  // A notice centres the text: left = (80 - (len + 8)) / 2, text at left + 2.
  size_t left = (80 - (text.size() + 8)) / 2;
  // For example, a text of 40 characters gives left = (80 - 48) / 2 = 16, so it starts in column
  // 18.
  EXPECT_EQ(boxRow.find(text), left + 2) << boxRow;
  EXPECT_NE(access(settings.echologPath.c_str(), F_OK), 0);
  // The box's background came back.
  EXPECT_EQ(ScreenText().find("Can't open"), std::string::npos);
}

TEST(Echolog, OpenErrorTextFitsTheBox) {
  for (int cols : {80, 132}) {
    ResetHeadless(25, cols);
    // The room is 80 - 8 = 72 on the narrow screen, but stays at 79 on the wide one instead of
    // growing to 124.
    size_t room = cols == 80 ? 72 : 79;
    struct Case {
      std::string path;
      std::string text;
    } cases[] = {
        {"/var/log/echotoss.log", "Can't open /var/log/echotoss.log!"},
        {"/" + std::string(100, 'x') + "/echotoss.log", ""},
    };
    for (const Case& c : cases) {
      std::string text = FitFileMessage("Can't open %s!", c.path);
      // An empty text marks the path that is too long. Its full message would be 11 + 114 + 1 =
      // 126 characters, over both limits, so the front of the path gives way to "..." and the file
      // name stays. With room for 72, 44 of the 100 x's are left.
      if (!c.text.empty()) {
        EXPECT_EQ(text, c.text);
        continue;
      }
      EXPECT_EQ(text.size(), room) << text;
      EXPECT_EQ(text.rfind("Can't open ...x", 0), 0u) << text;
      EXPECT_EQ(text.substr(text.size() - 14), "/echotoss.log!");
    }
  }
}

TEST(Echolog, FullDiskIsReportedAndTheCodeStillTellsTheMail) {
  ResetHeadless();
  // On Linux this device opens normally but refuses written data for lack of space, so the failure
  // comes after the open and the result stays 1 + 2 = 3.
  settings.echologPath = "/dev/full";
  auto areas = MakeAreas({{"ECHO", AREA_ECHOMAIL, true}, {"NET", AREA_NETMAIL, true}});
  std::string boxRow;
  HeadlessOnKeyRead([&] { boxRow = ScreenRowText(13); });
  HeadlessPushKey('x');
  EXPECT_EQ(WriteEcholog(), 3);
  EXPECT_NE(boxRow.find("Error writing /dev/full!"), std::string::npos) << boxRow;
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

// What a tosser that reads the log as hpt does scans after a run of Kelpo:
// an existing log names the areas (an empty one none), no log means all.
TEST(Echolog, ATosserReadingTheLogScansWhatWasWritten) {
  struct Case {
    std::vector<AreaSpec> areas;
    const char* earlier;  // the log left before the run, or null
    std::string scanned;
  } cases[] = {
      {{{"ECHO", AREA_ECHOMAIL, false}, {"NETMAIL", AREA_NETMAIL, true}}, nullptr, "NETMAIL\n"},
      {{{"ECHO", AREA_ECHOMAIL, false}, {"NETMAIL", AREA_NETMAIL, true}}, "ECHO\r\n", "ECHO\nNETMAIL\n"},
      {{{"ECHO", AREA_ECHOMAIL, true}, {"NETMAIL", AREA_NETMAIL, true}}, nullptr, "ECHO\nNETMAIL\n"},
      // nothing written: no log, and the tosser scans everything
      {{{"ECHO", AREA_ECHOMAIL, false}, {"LOCAL", AREA_LOCAL, true}, {"NETMAIL", AREA_NETMAIL, false}},
       nullptr,
       "ECHO\nLOCAL\nNETMAIL\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scanned);
    ResetHeadless();
    TempDir dir;
    settings.echologPath = dir / "echotoss.log";
    if (c.earlier) WriteFile(settings.echologPath, c.earlier);
    auto areas = MakeAreas(c.areas);
    WriteEcholog();
    // The script gets the log's path and then every area tag, entered or not, since without a log
    // it has to name them all. It prints one scanned tag per line.
    std::string command = TestData("tosser/scan-by-log.sh") + " '" + settings.echologPath + "'";
    for (const AreaSpec& a : c.areas) command += std::string(" ") + a.tag;
    FILE* tosser = popen(command.c_str(), "r");
    ASSERT_NE(tosser, nullptr);
    std::string out;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, tosser)) out.append(buffer, n);
    // The output is read to its end before the pipe is closed, and a zero status shows that the
    // script itself did not fail.
    EXPECT_EQ(pclose(tosser), 0);
    EXPECT_EQ(out, c.scanned);
  }
}
