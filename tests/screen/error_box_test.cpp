/*
 * Checks the message boxes on the headless screen: where the frame falls, its colours, the keys it
 * takes, how long it pauses and what it leaves behind. A box that waits for a key stands only
 * during the call, so the tests queue the keys first and install a hook that copies the cells when
 * the key is read. After the call they compare the restored screen, the keys left over and the
 * milliseconds slept.
 */
#include <gtest/gtest.h>

#include <string>

#include "screen/screen.h"
#include "screen_cells.h"
#include "model/model.h"
#include "support/test_support.h"

namespace {

TEST(ErrorBox, GeometryColoursAndOneKey) {
  ResetHeadless();
  settings.colors.popFrame = 0x4F;
  settings.colors.popText = 0x1E;
  Scribble();
  Snapshot before = Snap();
  std::vector<std::string> rows;
  bool attrs = false;
  HeadlessOnKeyRead([&] {
    // Column 33 becomes index 3 of each slice and column 42 index 12, so indexes 2 and 13 are the
    // background cells just outside the frame.
    for (int r = 10; r <= 16; r++) rows.push_back(ScreenRowText(r).substr(30, 15));
    attrs = AttrRun(11, 33, 10, 0x4F) && AttrRun(13, 34, 8, 0x1E) && ScreenAttrAt(13, 33) == 0x4F &&
            ScreenAttrAt(13, 42) == 0x4F;
  });
  HeadlessPushKey('k');
  HeadlessPushKey('j');
  // "Hello": len 5, left = (80 - 13) / 2 = 33, right = 33 + 5 + 4 = 42.
  Notice("Hello");
  // Seven rows also show that the hook ran once; a second key read would have appended seven more.
  ASSERT_EQ(rows.size(), 7u);
  auto outside = [&](int r, int c) { return (char)before.cells[(size_t)r * 80 + c].ch; };
  EXPECT_EQ(rows[0], ScreenRowText(10).substr(30, 15));  // row 10 untouched
  EXPECT_EQ(rows[1].substr(3, 10), "\xDA" + std::string(8, '\xC4') + "\xBF");
  EXPECT_EQ(rows[2].substr(3, 10), "\xB3        \xB3");
  EXPECT_EQ(rows[3].substr(3, 10), "\xB3 Hello  \xB3");
  EXPECT_EQ(rows[5].substr(3, 10), "\xC0" + std::string(8, '\xC4') + "\xD9");
  EXPECT_EQ(rows[3][2], outside(13, 32));
  EXPECT_EQ(rows[3][13], outside(13, 43));
  EXPECT_TRUE(attrs);
  EXPECT_TRUE(Snap() == before);          // background back
  EXPECT_EQ(HeadlessKeysLeft(), 1u);  // exactly one key
  EXPECT_EQ(HeadlessSleptMs(), 0);

  // 'j' is still queued from the first part, so a count of 1 after the second box means that the
  // stuffed key closed it.
  StuffKey('s');  // a stuffed key is taken first
  Notice("Hello");
  EXPECT_EQ(HeadlessKeysLeft(), 1u);
  EXPECT_TRUE(Snap() == before);
}

TEST(ErrorBox, WaitValuesPauseWholeSeconds) {
  // The expected pauses all fit wait / 6 in whole seconds: 5 gives 0, 6 and 10 give 1, 12 gives 2
  // and 60 gives 10.
  struct Case {
    int wait;
    long sleptMs;
  } cases[] = {{10, 1000}, {2, 0}, {4, 0}, {5, 0}, {6, 1000}, {12, 2000}, {60, 10000}, {0, 0}};
  for (const Case& c : cases) {
    ResetHeadless();
    HeadlessPushKey('k');
    TimedNotice("Can't lock area! Wait for retry, <ESC> to abort", c.wait);
    EXPECT_EQ(HeadlessSleptMs(), c.sleptMs) << c.wait;
    EXPECT_EQ(HeadlessKeysLeft(), 1u) << "a pausing box must not take a key";
    EXPECT_EQ(ScreenText().find_first_not_of(" \n"), std::string::npos);
  }
}

TEST(ErrorBox, NoSaveLeavesTheBoxStanding) {
  ResetHeadless();
  TimedNotice("Scanning", 2, NOTICE_STAYS);
  EXPECT_NE(ScreenRowText(13).find("Scanning"), std::string::npos);
  // Eight characters take the same margin of 8 as "Hello" does: left is (80 - 16) / 2 = 32.
  EXPECT_EQ(Cells(11, (80 - 16) / 2, 1), "\xDA");
}

TEST(ErrorBox, TooLongTextIsShortenedInTheMiddle) {
  for (int cols : {80, 132}) {
    ResetHeadless(25, cols);
    std::string path = "/home/sysop/fido/" + std::string(200, 'd') + "/areas/netmail.sqd";
    std::string text = "Can't open " + path + "!";
    std::string seen;
    HeadlessOnKeyRead([&] { seen = ScreenRowText(13); });
    HeadlessPushKey(K_ENTER);
    Notice(text.c_str());
    // The frame fits: left 0, text at column 2, right frame at cols-4.
    int room = cols - 8;
    EXPECT_EQ(seen.substr(2, 11), "Can't open ");
    // The end of the text must survive as well as its start. At 80 columns room is 72, so the last
    // ten characters stand in columns 64 to 73 and the frame in column 76.
    EXPECT_EQ(seen.substr(2 + (size_t)room - 10, 10), "tmail.sqd!");
    EXPECT_NE(seen.find("..."), std::string::npos);
    EXPECT_EQ(seen[(size_t)room + 4], '\xB3');
  }
}

TEST(ErrorBox, TwoLinesShareOneBoxAsWideAsTheLonger) {
  for (bool timed : {false, true}) {
    ResetHeadless();
    Snapshot before = Snap();
    std::vector<std::string> rows;
    auto look = [&] {
      for (int r = 11; r <= 17; r++) rows.push_back(ScreenRowText(r));
    };
    // Queued in both rounds: the plain box uses the key up, the timed one must leave it.
    HeadlessPushKey('k');
    if (timed) {
      // A timed box is seen at its end: it took no key.
      TimedNotice("Error reading area", "/fido/net.sqd (damaged)", 12, NOTICE_STAYS);
      look();
    } else {
      HeadlessOnKeyRead(look);
      Notice("Error reading area", "/fido/net.sqd (damaged)");
    }
    // The longer line, 23 characters: left (80 - 31) / 2 = 24, right 24 + 27.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0].substr(24, 28), "\xDA" + std::string(26, '\xC4') + "\xBF");
    EXPECT_EQ(rows[2].substr(24, 28), "\xB3 Error reading area       \xB3");
    EXPECT_EQ(rows[3].substr(24, 28), "\xB3 /fido/net.sqd (damaged)  \xB3");
    EXPECT_EQ(rows[5].substr(24, 28), "\xC0" + std::string(26, '\xC4') + "\xD9");
    // The second text line moves the bottom frame from row 15 to row 16; row 17 must stay blank.
    EXPECT_EQ(rows[6].substr(24, 28), std::string(28, ' '));
    EXPECT_EQ(HeadlessKeysLeft(), timed ? 1u : 0u);
    EXPECT_EQ(HeadlessSleptMs(), timed ? 2000 : 0);
    // The timed round passes NOTICE_STAYS, so its box is still on the screen and the snapshot
    // cannot match.
    if (!timed) {
      EXPECT_TRUE(Snap() == before);
    }
  }
}

// EXPECT_EXIT runs the block in a child process, so the exit does not end the test run. The empty
// pattern accepts any error output; just the exit code of 254 is compared.
TEST(ErrorBoxDeathTest, NonZeroExitCodeEndsTheProgram) {
  EXPECT_EXIT(
      {
        ResetHeadless();
        PrintAt(0, 0, 0x1F, "screen content");
        HeadlessPushKey(K_ENTER);
        FatalError("Fatal");
      },
      testing::ExitedWithCode(254), "");
}

TEST(AskYesNo, OnlyYMeansYes) {
  struct Case {
    int key;
    bool yes;
  } cases[] = {{'y', true}, {'Y', true}, {'n', false}, {'N', false}, {K_ENTER, false}, {K_ESC, false},
               {0x115, false}};
  for (const Case& c : cases) {
    ResetHeadless();
    settings.colors.popFrame = 0x3F;
    std::string row14;
    bool frameAt12 = false;
    // The question box sits one row lower than a Notice box: frame rows 12 and 16, text in row 14.
    // "Quit?" has five characters like "Hello", hence the same column 33.
    HeadlessOnKeyRead([&] {
      row14 = ScreenRowText(14);
      frameAt12 = Cells(12, 33, 1) == "\xDA" && Cells(16, 33, 1) == "\xC0" && ScreenAttrAt(12, 33) == 0x3F;
    });
    HeadlessPushKey(c.key);
    EXPECT_EQ(AskYesNo("Quit?"), c.yes) << c.key;
    EXPECT_EQ(row14.substr(33, 10), "\xB3 Quit?  \xB3");
    EXPECT_TRUE(frameAt12);
    EXPECT_EQ(ScreenText().find_first_not_of(" \n"), std::string::npos);
    EXPECT_EQ(HeadlessKeysLeft(), 0u);
  }
}

}  // namespace
