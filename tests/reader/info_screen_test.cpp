// The information screen: the Squish limits editor and its key rules, the
// *.MSG case, and the heap listing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include <cstring>
#include <string>
#include <vector>

#include "support/headless.h"
#include "support/load_support.h"
#include "reader/reader.h"
#include "screen/screen.h"

namespace {

// "%p  %7u    " and the status; glibc writes a null pointer as "(nil)".
bool IsListingEntry(const std::string& e) {
  // The pointer ends at the first two blanks, which also start the gap before the size.
  size_t gap = e.find("  ");
  if (gap == std::string::npos) return false;
  std::string pointer = e.substr(0, gap);
  bool hex = pointer.size() > 2 && pointer.compare(0, 2, "0x") == 0 &&
             pointer.find_first_not_of("0123456789abcdef", 2) == std::string::npos;
  if (!hex && pointer != "(nil)") return false;
  // The last run of four blanks stands before the status. Searching from the end skips the padding
  // of the size: a size of 112 is written as four blanks and three digits.
  size_t status = e.rfind("    ");
  if (status == std::string::npos || status < gap + 2) return false;
  std::string size = e.substr(gap + 2, status - gap - 2);
  // The size is at least seven wide and right-aligned, so it may hold blanks and digits but must
  // end in a digit.
  if (size.size() < 7 || size.find_first_not_of(" 0123456789") != std::string::npos ||
      size.back() == ' ')
    return false;
  std::string tail = e.substr(status + 4);
  return tail == "Used." || tail == "Free. <--";
}

// Gives the tests an 80-column screen and a message with an empty header, and closes whatever area
// handle a test leaves open.
class InfoScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetHeadless(25, 80); }
  void TearDown() override {
    if (handle) MsgCloseArea(handle);
  }
  void Keys(const std::vector<int>& keys) {
    for (int k : keys) HeadlessPushKey(k);
  }
  // A failed ASSERT in here only leaves this helper, so callers that must stop as well wrap the
  // call in ASSERT_NO_FATAL_FAILURE.
  void OpenSquish() {
    path = CopySquishFixture(dir, "limited");
    handle = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    ASSERT_TRUE(handle);
    area = MakeArea(path, MSGTYPE_SQUISH, AREA_ECHOMAIL);
  }
  TempDir dir;
  std::string path;
  Area area;
  MSGA* handle = nullptr;
  MessageText message;
};

TEST_F(InfoScreenTest, LimitsEditorKeyRules) {
  ASSERT_NO_FATAL_FAILURE(OpenSquish());
  ASSERT_EQ(handle->max_msg, 5u);
  ASSERT_EQ(handle->skip_msg, 1u);
  ASSERT_EQ(handle->keep_days, 14u);
  struct Case {
    const char* what;
    std::vector<int> keys;  // after 'c'; the screen is closed by 'x' afterwards
    dword max, skip;
    word days;
  };
  // Typing goes on at the end of the old value: Backspace on 14 days leaves 1, and on a single
  // digit it leaves an empty field, which is stored as 0. In the row that goes back from skip, the
  // limits end at 4 and 0, which would delete more than before, so a y has to answer the question.
  const Case cases[] = {
      {"Enter stores each field", {K_BACKSPACE, '9', K_ENTER, K_BACKSPACE, '2', K_ENTER,
                                   K_BACKSPACE, K_BACKSPACE, '3', '0', K_ENTER},
       9, 2, 30},
      {"Tab stores what was typed and moves on", {K_BACKSPACE, '7', K_TAB, K_BACKSPACE, '4', K_TAB,
                                                   K_BACKSPACE, K_ENTER},
       7, 4, 1},
      {"Esc ends at once and cancels the field", {K_BACKSPACE, '8', K_ESC}, 5, 1, 14},
      {"Shift-Tab, Up and Down stay in the maximum with what was typed",
       {K_BACKSPACE, '6', K_SHIFT_TAB, K_UP, '2', K_DOWN, K_ENTER, K_ESC},
       62, 1, 14},
      {"Shift-Tab goes back from skip",
       {K_ENTER, K_BACKSPACE, '3', K_SHIFT_TAB, K_BACKSPACE, '4', K_ENTER, K_UP, K_BACKSPACE,
        K_ENTER, K_ESC, 'y'},
       4, 0, 14},
      {"four digits at most", {K_BACKSPACE, '1', '2', '3', '4', '5', K_ENTER, K_ESC}, 1234, 1, 14},
  };
  for (const Case& c : cases) {
    // The screen stores new limits in the handle, so each case has to start from the same three
    // values.
    handle->max_msg = 5;
    handle->skip_msg = 1;
    handle->keep_days = 14;
    ResetHeadless(25, 80);
    std::string before = ScreenText();
    HeadlessPushKey('c');
    Keys(c.keys);
    HeadlessPushKey('x');
    InfoScreen(&message, &area, handle);
    // No key left over means that the editor took them all and the screen stayed open until the x.
    EXPECT_EQ(HeadlessKeysLeft(), 0u) << c.what;
    EXPECT_EQ(handle->max_msg, c.max) << c.what;
    EXPECT_EQ(handle->skip_msg, c.skip) << c.what;
    EXPECT_EQ(handle->keep_days, c.days) << c.what;
    EXPECT_EQ(ScreenText(), before) << "the background comes back: " << c.what;
  }
}

TEST_F(InfoScreenTest, LimitsThatDeleteAtTheNextWriteAreAskedFirst) {
  // Five messages, Max=5 Skip=1: the next write removes one already.
  OpenSquish();
  // The write adds a sixth message, so a maximum of 3 deletes 6 - 3 = 3 and one of 2 deletes 4.
  // With a skip of 4 only one of the five can go, which is no more than under the old limits, so
  // nothing is asked. A maximum of 0 means no limit.
  struct Case {
    std::vector<int> keys;  // after 'c'
    int answer;             // 0: no question expected
    dword max, skip;
    const char* question;
  } cases[] = {
      {{K_BACKSPACE, '3', K_ENTER, K_ESC}, 'y', 3, 1, "The next write deletes 3 old messages! Keep the limits? (y/N)"},
      {{K_BACKSPACE, '2', K_ENTER, K_BACKSPACE, '0', K_ENTER, K_ESC}, 'n', 5, 1, "The next write deletes 4 old messages!"},
      {{K_BACKSPACE, '0', K_ENTER, K_ESC}, 0, 0, 1, nullptr},  // no limit
      {{K_BACKSPACE, '4', K_ENTER, K_BACKSPACE, '4', K_ENTER, K_ESC}, 0, 4, 4, nullptr},  // one, as before
      {{K_ENTER, K_BACKSPACE, '0', K_ENTER, K_ESC}, 0, 5, 0, nullptr},
  };
  for (const Case& c : cases) {
    ResetHeadless(25, 80);
    handle->max_msg = 5;
    handle->skip_msg = 1;
    std::string seen;
    // The question is gone when InfoScreen returns, so the screens are collected at the key reads.
    HeadlessOnKeyRead([&] { seen += ScreenText(); });
    HeadlessPushKey('c');
    Keys(c.keys);
    if (c.answer) HeadlessPushKey(c.answer);
    HeadlessPushKey('x');
    InfoScreen(&message, &area, handle);
    EXPECT_EQ(HeadlessKeysLeft(), 0u);
    std::string question = "The next write deletes";
    if (c.question) {
      EXPECT_NE(seen.find(c.question), std::string::npos) << seen;
    } else {
      // Only the opening words are searched for, so a question with any number in it would be
      // found.
      EXPECT_EQ(seen.find(question), std::string::npos) << seen;
    }
    // After an n both limits are back at their old values, also the skip that had been changed to
    // 0.
    EXPECT_EQ(handle->max_msg, c.max);
    EXPECT_EQ(handle->skip_msg, c.skip);
  }
  // What was confirmed is what the next write does.
  handle->max_msg = 3;
  handle->skip_msg = 1;
  // Closing writes the limits to the base and the new handle reads them from there, so the write
  // below works with stored values.
  ASSERT_EQ(MsgCloseArea(handle), 0);
  handle = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_TRUE(handle);
  MSGH* msg = MsgOpenMsg(handle, MOPEN_CREATE, 0);
  ASSERT_TRUE(msg);
  XMSG x;
  ASSERT_EQ(MsgWriteMsg(msg, 0, &x, "new\r", 5, 5, 0, nullptr), 0);
  MsgCloseMsg(msg);
  // Three of the five old messages go and the new one is added, which leaves three.
  EXPECT_EQ(handle->num_msg, 5u - 3u + 1u);
}

TEST_F(InfoScreenTest, ChangedLimitsReachTheBase) {
  ASSERT_NO_FATAL_FAILURE(OpenSquish());
  Keys({'c', K_BACKSPACE, '9', K_ENTER, K_ESC, 'x'});
  InfoScreen(&message, &area, handle);
  // The limits are checked through a new handle, since the old one would show them even if they
  // had not reached the file.
  ASSERT_EQ(MsgCloseArea(handle), 0);
  handle = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->max_msg, 9u);
}

TEST_F(InfoScreenTest, MsgAreaHasNoLimitsAndCClosesIt) {
  path = dir / "echomail";
  CopyTestData("fixtures/msg/echomail", path);
  handle = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, MSGTYPE_SDM | MSGTYPE_ECHO);
  ASSERT_TRUE(handle);
  area = MakeArea(path, MSGTYPE_SDM | MSGTYPE_ECHO, AREA_ECHOMAIL);
  Keys({'c', 'x'});
  InfoScreen(&message, &area, handle);
  // The x is still queued because the c had already ended the screen.
  EXPECT_EQ(HeadlessKeysLeft(), 1u) << "c closed the screen";
}

TEST_F(InfoScreenTest, UpperCaseCClosesASquishScreen) {
  ASSERT_NO_FATAL_FAILURE(OpenSquish());
  // Only the lower-case c opens the limits editor. The capital closes the screen, so the x stays
  // unread and the limits are unchanged.
  Keys({'C', 'x'});
  InfoScreen(&message, &area, handle);
  EXPECT_EQ(HeadlessKeysLeft(), 1u);
  EXPECT_EQ(handle->max_msg, 5u);
}

TEST_F(InfoScreenTest, TildeWritesTheHeapListingInTheCurrentDirectory) {
  ASSERT_NO_FATAL_FAILURE(OpenSquish());
  std::vector<char*> blocks;
  for (int i = 0; i < 50; ++i) blocks.push_back(static_cast<char*>(malloc(100 + i * 40)));
  // Freeing every second block leaves the free ones between blocks that are still in use.
  for (int i = 0; i < 50; i += 2) free(blocks[i]);  // some free chunks to report

  // The listing goes to the current directory, so the test moves into the temporary one and back
  // again. The C library allocates the returned path, which is freed below.
  char* cwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  // No other key is queued: once the queue is empty, further reads get Esc.
  HeadlessPushKey('~');
  InfoScreen(&message, &area, handle);
  ASSERT_EQ(chdir(cwd), 0);
  free(cwd);
  for (int i = 1; i < 50; i += 2) free(blocks[i]);

  std::string listing = ReadFile(dir / "chain.txt");
  const std::string head = "Pointer       Size   Status\n-------       ----   ------\n\n";
  ASSERT_EQ(listing.compare(0, head.size(), head), 0) << listing;
  std::vector<std::string> entries;
  size_t pos = head.size();
  // Splits the rest into lines; a last line without its line end is an error.
  while (pos < listing.size()) {
    size_t end = listing.find('\n', pos);
    ASSERT_NE(end, std::string::npos);
    entries.push_back(listing.substr(pos, end - pos));
    pos = end + 1;
  }
  ASSERT_FALSE(entries.empty());
  bool used = false;
  for (const std::string& e : entries) {
    EXPECT_TRUE(IsListingEntry(e)) << e;
    if (e.ends_with("Used.")) used = true;
  }
  // At least one block in use must be listed. Free ones are not demanded, since the allocator
  // decides how it keeps them.
  EXPECT_TRUE(used);
}

// A link planted at chain.txt is refused rather than followed into its
// target; a listing written says where it went.
TEST_F(InfoScreenTest, TheHeapListingRefusesAPlantedLinkAndSaysWhereItWent) {
  OpenSquish();
  std::string target = dir / "precious";
  WriteFile(target, "keep me\n");
  ASSERT_EQ(symlink(target.c_str(), (dir / "chain.txt").c_str()), 0);
  std::string seen;
  HeadlessOnKeyRead([&] { seen += ScreenText(); });
  // Text is collected during sleeps too, so a message that is shown for a while without waiting
  // for a key is seen as well.
  HeadlessOnSleep([&] { seen += ScreenText(); });
  char* cwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  HeadlessPushKey('~');
  // Answers the refusal.
  HeadlessPushKey(K_ENTER);
  InfoScreen(&message, &area, handle);
  EXPECT_NE(seen.find("is a symbolic link: chain.txt"), std::string::npos) << seen;
  EXPECT_EQ(ReadFile(target), "keep me\n");

  // Removes the link itself, not its target. The current directory is still the temporary one, so
  // the second listing finds the name free.
  unlink("chain.txt");
  // Emptied so that the text searched for below can only come from the second run.
  seen.clear();
  HeadlessPushKey('~');
  InfoScreen(&message, &area, handle);
  ASSERT_EQ(chdir(cwd), 0);
  free(cwd);
  // The temporary directory may itself be reached through a link, so its path is resolved before
  // it is compared.
  char* real = realpath(dir.path.c_str(), nullptr);
  EXPECT_NE(seen.find("Written to " + std::string(real) + "/chain.txt"), std::string::npos) << seen;
  free(real);
  HeadlessOnSleep(nullptr);
}

// The window's lines as they stand while the screen waits for its first key.
TEST_F(InfoScreenTest, LinesStandInsideTheWindow) {
  struct Case {
    word type;
    const char* base;
  };
  const Case cases[] = {
      {MSGTYPE_SQUISH, "Base : Squish (Max=5 Skip=1 Days=14) Hit 'C' to change."},
      {MSGTYPE_SDM | MSGTYPE_ECHO, "Base : *.MSG"},
  };
  for (const Case& c : cases) {
    ResetHeadless(25, 80);
    // Closes the area of the case before, because TearDown only knows the last handle.
    if (handle) MsgCloseArea(handle);
    if (c.type & MSGTYPE_SQUISH) {
      ASSERT_NO_FATAL_FAILURE(OpenSquish());
    } else {
      path = dir / "echomail";
      CopyTestData("fixtures/msg/echomail", path);
      handle = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, c.type);
      ASSERT_TRUE(handle);
      area = MakeArea(path, c.type, AREA_ECHOMAIL);
    }
    area.description = "Test area";
    std::vector<std::string> rows;
    HeadlessOnKeyRead([&rows] {
      if (rows.empty())
        for (int r = 0; r < 18; ++r) rows.push_back(ScreenRowText(r));
    });
    HeadlessPushKey('x');
    InfoScreen(&message, &area, handle);
    HeadlessOnKeyRead(nullptr);
    ASSERT_EQ(rows.size(), 18u);
    // Column 7 is the frame and column 8 a blank, so the lines' text starts at column 9.
    auto at = [&rows](int row) { return rows[row].substr(9); };
    EXPECT_EQ(at(1).rfind("Message info:", 0), 0u) << rows[1];
    EXPECT_EQ(at(10).rfind("Desc : Test area", 0), 0u) << rows[10];
    EXPECT_EQ(at(12).rfind("Type : Echomail", 0), 0u) << rows[12];
    EXPECT_EQ(at(15).rfind(c.base, 0), 0u) << rows[15];
    EXPECT_EQ(at(16).rfind("AKA  : 0:0/0.0", 0), 0u) << rows[16];
    EXPECT_EQ((unsigned char)rows[0][7], 0xD5) << "frame style 3 from column 7";
    // The opposite corner: the window covers rows 0 to 17 and columns 7 to 73, which is 18 by 67.
    EXPECT_EQ((unsigned char)rows[17][73], 0xBE);
  }
}


TEST_F(InfoScreenTest, AResizeCentresTheWindowAgainAndTheLimitFieldsFollowIt) {
  ASSERT_NO_FATAL_FAILURE(OpenSquish());
  area.tag = "LIMITED";
  // Painted again after a resize with the new screen size, so the dots also fill the rows and
  // columns that were added.
  PaintLayer under([] { FillRect(0, 0, screenRows - 1, screenCols - 1, 7, '.'); });
  FillRect(0, 0, 24, 79, 7, '.');
  struct Seen {
    std::vector<std::string> rows;
    int cursorRow, cursorCol;
  };
  std::vector<Seen> seen;
  // Takes one picture for each key read, so the index of a picture is the position of its key in
  // the queue.
  HeadlessOnKeyRead([&] {
    Seen s{{}, HeadlessCursorRow(), HeadlessCursorCol()};
    for (int r = 0; r < screenRows; ++r) s.rows.push_back(ScreenRowText(r));
    seen.push_back(s);
  });
  // 10 rows and 20 columns more move the window by 5 and 10; the resize
  // comes while the maximum is edited, so the skip field starts at the
  // window's new place.
  Keys({'c', K_BACKSPACE});
  // The resize takes its turn in the queue, after the Backspace and before the 9.
  HeadlessPushResize(35, 100);
  Keys({'9', K_ENTER, K_BACKSPACE, '2', K_ENTER, K_ESC, 'x'});
  InfoScreen(&message, &area, handle);
  EXPECT_EQ(handle->max_msg, 9u);
  EXPECT_EQ(handle->skip_msg, 2u);
  // Nine keys and the resize make ten reads.
  ASSERT_EQ(seen.size(), 10u);
  const Seen& editing = seen[5];  // the skip field's Backspace, after its "1"
  ASSERT_EQ(editing.rows.size(), 35u);
  EXPECT_EQ(editing.cursorRow, 5 + 1 + 14);
  // The text starts at column 19. "Base : Squish (Max=" takes 19 columns and "9    Skip=" another
  // 10, so the skip field starts at column 48 and the cursor stands after its one digit, at 49.
  EXPECT_EQ(editing.cursorCol, 17 + 1 + 30 + 1);
  EXPECT_EQ(editing.rows[0], std::string(100, '.')) << "the window's old place shows the screen under it";
  EXPECT_EQ(editing.rows[5].substr(16, 2), ".\xD5");
  EXPECT_EQ(editing.rows[6].substr(17, 15), "\xB3 Message info:");
  EXPECT_EQ(editing.rows[16].substr(19, 13), "Tag  : LIMITE");
  EXPECT_EQ(editing.rows[20].substr(19, 19), "Base : Squish (Max=");
  // While the limits are edited, the maximum keeps its four columns, so the 9 is followed by three
  // blanks of its own and one before Skip.
  EXPECT_EQ(editing.rows[20].substr(38, 10), "9    Skip=") << editing.rows[20];
  // The window covers rows 5 to 22, so this is the first row beneath it.
  EXPECT_EQ(editing.rows[23], std::string(100, '.'));
}

}  // namespace
