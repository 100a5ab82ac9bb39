// The reader on one loaded message: painting, scrolling, the percentage and
// the key table in its two forms.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "gtest/gtest.h"
#include "reader/reader.h"
#include "reader/visit_support.h"
#include "screen/screen.h"

namespace {

// Runs the reader on one message of a copied base. A test calls Load to open the area and load a
// message, then Show to feed keys to the reader, and afterwards reads the result from the headless
// screen, which keeps the last picture. UseBase swaps in a base made by the test and must come
// before Load.
struct ShowTest : ::testing::Test {
  TempDir dir;
  std::string base;
  Area area;
  MSGA* handle = nullptr;
  MessageText* message = nullptr;
  void SetUp() override {
    ResetHeadless();
    MINF minf;
    MsgOpenApi(&minf);
    base = dir / "echo";
    CopyTestData("fixtures/squish/echo.sqd", base + ".sqd");
    CopyTestData("fixtures/squish/echo.sqi", base + ".sqi");
    area = SquishArea(base);
  }
  void TearDown() override { Close(); }
  // Frees the message before closing the area it came from. Both pointers are reset, so Load and
  // TearDown may call this again without freeing anything twice.
  void Close() {
    if (message) FreeMessage(message);
    message = nullptr;
    if (handle) MsgCloseArea(handle);
    handle = nullptr;
  }
  // A failing ASSERT leaves just this function, not the test that called it. Callers therefore
  // wrap it in ASSERT_NO_FATAL_FAILURE, or they would go on with a null message.
  void Load(dword msgn) {
    Close();
    handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, area.baseType);
    ASSERT_NE(handle, nullptr);
    message = LoadMessageForReading(msgn, handle, &area);
    ASSERT_NE(message, nullptr);
  }
  void UseBase(const std::vector<TestMessage>& messages) {
    std::string path = dir / "made";
    ASSERT_TRUE(WriteSquishBase(path, messages));
    area = SquishArea(path);
  }
  // The reader with the commands its keys start, as the visit runs it.
  Command Show(std::initializer_list<int> keys, bool personal = false) {
    // All keys are queued before the reader starts, so the list has to end with one that makes it
    // return, such as Esc.
    for (int key : keys) HeadlessPushKey(key);
    CommandRecord record;
    return ReadMessage(message, &area, handle, personal, record);
  }
  // Follows the kludge setting at the moment of the call, so a test that toggles kludges has to
  // call it again. Entry n is the text expected on row 5 when the view starts at line n.
  std::vector<std::string> VisibleTexts() {
    std::vector<std::string> texts;
    for (Line* l = message->lines; l; l = l->next)
      if ((settings.flags & SHOWKLUDGES) || !(l->lineFlags & LINE_KLUDGE)) texts.push_back(l->text);
    return texts;
  }
  std::string Percent() { return ScreenRowText(24).substr(45, 4); }
};

// The text may be at most 80 characters long: the subtraction is unsigned and would wrap round to
// a huge count.
std::string Padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

TEST_F(ShowTest, KludgeOnlyMessageShowsEmptyBodyAndFullPercentUntilKludgesAreShown) {
  ASSERT_NO_FATAL_FAILURE(Load(8));  // control information only, no body
  EXPECT_EQ(Show({K_ESC}), Command::LeaveArea);
  EXPECT_EQ(Percent(), "100%");
  // Rows 5 to 23 are the text area, 19 rows between the header and the status line on row 24.
  for (int row = 5; row <= 23; ++row) EXPECT_EQ(ScreenRowText(row), std::string(80, ' ')) << row;

  EXPECT_EQ(Show({'k', K_ESC}), Command::LeaveArea);
  EXPECT_TRUE(settings.flags & SHOWKLUDGES);
  EXPECT_NE(ScreenRowText(5).find("MSGID: 2:5020/8 65f7a500"), std::string::npos);
  EXPECT_EQ(ScreenAttrAt(5, 1), settings.colors.msgKludge);
  EXPECT_EQ(Percent(), "100%");
}

TEST_F(ShowTest, KludgeToggleRestartsAtTheTop) {
  ASSERT_NO_FATAL_FAILURE(Load(10));
  std::vector<std::string> hidden = VisibleTexts();
  // PgDn first moves the view off the top. Without it, row 5 would show the first line even if the
  // toggle kept the old position.
  Show({K_PGDN, K_ALT_V, K_ESC});
  std::vector<std::string> shown = VisibleTexts();
  ASSERT_GT(shown.size(), hidden.size());
  EXPECT_EQ(ScreenRowText(5), Padded(shown[0]));
  Show({K_PGDN, 'V', K_ESC});
  EXPECT_EQ(ScreenRowText(5), Padded(hidden[0]));
}

// What a stand-in dispatcher was handed, and what it answers.
CommandRecord handed;
int dispatched = 0;
Command answer = Command::KeepReading;
// The record is copied before target is set, so handed holds what the reader passed in. The 7 goes
// into the caller's record and shows that an answer can carry a number back through ReadMessage.
Command StandIn(CommandRecord& record) {
  handed = record;
  ++dispatched;
  if (answer == Command::ShowNumber) record.target = 7;
  return answer;
}

TEST_F(ShowTest, SubsystemKeysGoToTheDispatcherWithTheShownMessage) {
  ASSERT_NO_FATAL_FAILURE(Load(10));
  InstallDispatcher(StandIn);
  dispatched = 0;
  // A command that comes back to the message finds the view where it left it.
  answer = Command::KeepReading;
  EXPECT_EQ(Show({K_PGDN, 'p', 'w', K_ESC}), Command::LeaveArea);
  // Both 'p' and 'w' reach the dispatcher, while PgDn and Esc are handled by the reader itself.
  // The record checked next is that of 'w', the later one.
  EXPECT_EQ(dispatched, 2);
  EXPECT_EQ(handed.command, Command::WriteToFile);
  EXPECT_EQ(handed.area, &area);
  EXPECT_EQ(handed.handle, handle);
  EXPECT_EQ(handed.message, message);
  EXPECT_EQ(handed.shown, 10u);
  EXPECT_FALSE(handed.personal);
  EXPECT_EQ(ScreenRowText(5), Padded(VisibleTexts()[18]));
  EXPECT_EQ(HeadlessBeeps(), 0);

  // Any other answer ends the reader with it.
  struct Case {
    int key;
    Command command;
    Command answer;
  };
  for (Case c : {Case{'R', Command::Reply, Command::ShowNumber}, Case{K_INS, Command::NewMessage, Command::LeaveArea},
                 Case{8, Command::ChangeHeader, Command::ShowAgain}, Case{'U', Command::Maintenance, Command::AreaClosed},
                 Case{6, Command::FileRequest, Command::ShowAgain}}) {
    SCOPED_TRACE(c.key);
    answer = c.answer;
    // No Esc follows the key, so ReadMessage can return here just because the dispatcher's answer
    // ended it.
    HeadlessPushKey(c.key);
    CommandRecord record;
    EXPECT_EQ(ReadMessage(message, &area, handle, false, record), c.answer);
    EXPECT_EQ(handed.command, c.command);
    if (c.answer == Command::ShowNumber) {
      EXPECT_EQ(record.target, 7u);
    }
  }
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

TEST_F(ShowTest, LongMessagesTurnTheSpinnerOnTheStatusLineWhileLoading) {
  for (int cols : {80, 132}) {
    for (int count : {100, 101}) {
      SCOPED_TRACE(count);
      ResetHeadless(25, cols);
      std::vector<TestMessage> messages(1);
      for (int i = 0; i < count; ++i) messages[0].body += "x\r";
      // Without the last "\r" the body for 100 is 100 times "x" with 99 line ends between them,
      // leaving no doubt about an empty line after the last.
      messages[0].body.pop_back();  // exactly `count` lines
      std::string path = dir / ("long" + std::to_string(count) + "x" + std::to_string(cols));
      ASSERT_TRUE(WriteSquishBase(path, messages));
      area = SquishArea(path);
      ASSERT_NO_FATAL_FAILURE(Load(1));
      // The spinner's last character stays on the screen after loading. It is looked for in column
      // 79 at both widths, so it does not move to the edge of a 132-column screen.
      const bool spun = CellAt(24, 79).ch != ' ';
      EXPECT_EQ(spun, count == 101) << count << " lines, " << cols << " columns";
      if (spun) {
        EXPECT_EQ(ScreenAttrAt(24, 79), settings.colors.msgBar);
      }
    }
  }
}

TEST_F(ShowTest, ScrollingAndPercentage) {
  ASSERT_NO_FATAL_FAILURE(Load(10));  // 3.3 KB: several pages
  // A page is the 19 rows 5 to 23. PgDn moves by page - 1, so the last line of one page is the
  // first of the next.
  const int page = 19;
  const int count = (int)VisibleTexts().size();
  ASSERT_GT(count, 2 * page);
  struct Case {
    std::vector<int> keys;
    int top;
  };
  const Case cases[] = {
      {{}, 0},
      {{K_DOWN, K_DOWN}, 2},
      {{K_DOWN, K_UP, K_UP}, 0},
      {{K_PGDN}, page - 1},
      {{K_PGDN, K_PGDN}, 2 * (page - 1)},
      {{K_PGDN, K_PGUP}, 0},
      {{K_END}, count - page},
      {{K_END, K_DOWN}, count - page},
      {{K_END, K_UP}, count - page - 1},
      {{K_END, K_HOME}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.top);
    for (int key : c.keys) HeadlessPushKey(key);
    EXPECT_EQ(Show({K_ESC}), Command::LeaveArea);
    EXPECT_EQ(ScreenRowText(5), Padded(VisibleTexts()[c.top]));
    // The percentage counts the lines down to the bottom of the view and rounds down. With 60
    // lines and the top at 18 it is 37 * 100 / 60 = 61. Near the end the page reaches past the
    // last line, hence the cap at 100.
    int percent = std::min(100, (c.top + page) * 100 / count);
    char expected[16];
    snprintf(expected, sizeof expected, "%3d%%", percent);
    EXPECT_EQ(Percent(), expected);
    EXPECT_EQ(ScreenAttrAt(24, 45), settings.colors.msgBar);
  }
  // PgDn until the last page: the rows below the last line are cleared.
  Show({K_PGDN, K_PGDN, K_PGDN, K_PGDN, K_PGDN, K_PGDN, K_ESC});
  EXPECT_EQ(Percent(), "100%");
  EXPECT_EQ(ScreenRowText(23), std::string(80, ' '));
}

TEST_F(ShowTest, LinesUseTheColoursOfTheirKinds) {
  // Three different values, so that a line drawn in the colour of another kind is noticed.
  settings.colors.msgText = 0x07;
  settings.colors.msgQuote = 0x0B;
  settings.colors.msgOrigin = 0x0D;
  ASSERT_NO_FATAL_FAILURE(Load(1));  // text, tear and origin lines
  Show({K_ESC});
  std::vector<std::string> texts = VisibleTexts();
  int row = 5;
  bool sawOrigin = false;
  for (Line* l = message->lines; l && row < 24; l = l->next) {
    // A hidden kludge line takes no row, so row must not advance for it or every later line would
    // be compared with the wrong one.
    if (l->lineFlags & LINE_KLUDGE) continue;
    int want = (l->lineFlags & (LINE_TEAR | LINE_ORIGIN)) ? 0x0D : 0x07;
    sawOrigin |= want == 0x0D;
    EXPECT_EQ(ScreenAttrAt(row, 0), want) << l->text;
    EXPECT_EQ(ScreenAttrAt(row, 79), want) << "filled to the row end";
    ++row;
  }
  EXPECT_TRUE(sawOrigin);
  ASSERT_NO_FATAL_FAILURE(Load(2));  // a quote
  Show({K_ESC});
  EXPECT_EQ(ScreenRowText(5).substr(0, 4), "AE> ");
  EXPECT_EQ(ScreenAttrAt(5, 0), 0x0B);
}

TEST_F(ShowTest, TabsAndEscapeSequencesAreDrawnAsCells) {
  std::vector<TestMessage> messages(1);
  messages[0].subject = "Hostile \x1b]0;pwned\x07";
  messages[0].body = "a\tb\tc\r\x1b[2Jclear\r\x1b]0;pwned\x07title\r";
  ASSERT_NO_FATAL_FAILURE(UseBase(messages));
  ASSERT_NO_FATAL_FAILURE(Load(1));
  Show({K_ESC});
  // Tabs fill up with blanks: "b" lands in column 4 and "c" in column 8.
  EXPECT_EQ(ScreenRowText(5), Padded("a   b   c"));
  // The escape byte is kept as an ordinary character in its cell. Had the sequence been carried
  // out, the screen would have been cleared and the header check on row 0 would fail.
  EXPECT_EQ(ScreenRowText(6), Padded("\x1b[2Jclear"));
  EXPECT_EQ(ScreenRowText(7), Padded("\x1b]0;pwned\x07title"));
  EXPECT_NE(ScreenRowText(3).find("Hostile \x1b]0;pwned\x07"), std::string::npos);
  EXPECT_EQ(ScreenRowText(0).substr(0, 7), "Date : ");  // the header is intact
}

TEST_F(ShowTest, PersonalFormIgnoresKeysThatLeaveTheSequence) {
  ASSERT_NO_FATAL_FAILURE(Load(12));  // the last message: Enter still means "next" to the personal scan
  EXPECT_EQ(Show({'a', K_ALT_A, '+', '-', '5', K_ALT_X, K_CTRL_HOME, K_CTRL_END, K_CTRL_LEFT, K_CTRL_RIGHT, 'h',
                  'E', 'L', 'F', K_ENTER},
                 true), Command::NextMessage);
  // Ignored means silent: these keys have rows in the table, unlike the unknown keys of the next
  // test, which beep.
  EXPECT_EQ(HeadlessBeeps(), 0);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
  EXPECT_EQ(Show({K_RIGHT}, true), Command::NextMessage);
  EXPECT_EQ(Show({K_ESC}, true), Command::LeaveArea);
  EXPECT_EQ(Show({K_LEFT}, true), Command::PreviousMessage);
}

TEST_F(ShowTest, KeysThatAreNoCommandsBeep) {
  ASSERT_NO_FATAL_FAILURE(Load(3));
  // Upper-case A and Q, and keys whose commands this reader does not have
  // (writing messages and the message tools have theirs).
  const std::vector<int> keys = {'A', 'Q', K_F10};
  for (bool personal : {false, true}) {
    SCOPED_TRACE(personal);
    // Sets the beep count back, so each pass counts its own three beeps.
    ResetHeadless();
    for (int key : keys) HeadlessPushKey(key);
    EXPECT_EQ(Show({K_ESC}, personal), Command::LeaveArea);
    EXPECT_EQ(HeadlessBeeps(), (int)keys.size());
  }
}


}  // namespace
