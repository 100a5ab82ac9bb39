/*
 * Drives PickList with queued keys and checks the index it returns, the box it draws and the
 * screen it leaves. The hook runs before each key is taken, so the pictures it collects show the
 * list as the previous key left it, the first one being the list as opened. The item under the
 * cursor is found by its colour.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "screen_cells.h"
#include "model/model.h"
#include "support/test_support.h"

namespace {

// Each text is 9 cells wide for n up to 100, which is what the scrolling test reads from the top
// row.
std::vector<std::string> Numbered(int n) {
  std::vector<std::string> texts;
  for (int i = 0; i < n; i++) texts.push_back(Format(" item %02d ", i));
  return texts;
}

// The three colours differ, so 0x71 in a cell marks the cursor bar and nothing else in the list.
void SetListColours() {
  StartUpSettings().colors.asFrame = 0x1B;
  StartUpSettings().colors.asText = 0x17;
  StartUpSettings().colors.asHigh = 0x71;
}

TEST(PickList, EmptyListReturnsMinusOneAndDrawsNothing) {
  ResetHeadless();
  Scribble();
  Snapshot before = Snap();
  std::vector<std::string> items;
  // No key is queued, so the call has to return without waiting for one.
  EXPECT_EQ(PickList(items, 2, 2, 20, 60), -1);
  EXPECT_TRUE(Snap() == before);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

TEST(PickList, ThreeItemsGiveABoxFiveRowsHigh) {
  ResetHeadless();
  SetListColours();
  Scribble();
  Snapshot before = Snap();
  std::vector<std::string> items({" alpha ", " be ", " gamma-ray "});  // longest: 11
  std::vector<std::string> rows;
  std::vector<int> attrs;
  HeadlessOnKeyRead([&] {
    for (int r = 2; r <= 7; r++) rows.push_back(ScreenRowText(r).substr(4, 14));
    for (int r = 3; r <= 5; r++) attrs.push_back(ScreenAttrAt(r, 5));
  });
  HeadlessPushKey(K_DOWN);
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(PickList(items, 2, 4, 21, 60), 1);
  // Two key reads append six rows each; the checks below use the first six, taken before K_DOWN.
  ASSERT_GE(rows.size(), 6u);
  // Style 3 frame from column 4 to 4 + 11 + 1.
  EXPECT_EQ(rows[0].substr(0, 13), "\xD5" + std::string(11, '\xCD') + "\xB8");
  EXPECT_EQ(rows[1].substr(0, 13), "\xB3 alpha     \xB3");
  EXPECT_EQ(rows[2].substr(0, 13), "\xB3 be        \xB3");
  EXPECT_EQ(rows[3].substr(0, 13), "\xB3 gamma-ray \xB3");
  EXPECT_EQ(rows[4].substr(0, 13), "\xD4" + std::string(11, '\xCD') + "\xBE");
  EXPECT_EQ(rows[5][0], (char)before.cells[7 * 80 + 4].ch);  // row 7 is not the box's
  EXPECT_EQ(rows[0][13], (char)before.cells[2 * 80 + 17].ch);
  // Three rows for each key read: the bar is on the first item, then on the second after K_DOWN.
  EXPECT_EQ(attrs, (std::vector<int>{0x71, 0x17, 0x17, 0x17, 0x71, 0x17}));
  EXPECT_TRUE(Snap() == before);
}

TEST(PickList, ThirtyItemsTenVisible) {
  ResetHeadless();
  SetListColours();
  std::vector<std::string> items(Numbered(30));
  // top 0, bottom 11: 10 visible rows 1..10.
  std::vector<std::string> firstShown;
  std::vector<int> chosenRow;
  HeadlessOnKeyRead([&] {
    firstShown.push_back(Cells(1, 1, 9));
    int row = -1;
    for (int r = 1; r <= 10; r++)
      if (ScreenAttrAt(r, 1) == 0x71) row = r;
    // Stays -1 if no visible row has the cursor colour.
    chosenRow.push_back(row);
    EXPECT_EQ(ScreenRowText(11).substr(0, 1), "\xD4");
  });
  // Eleven keys give eleven pictures. K_END shows items 20 to 29 with the bar in row 10; K_PGUP
  // goes from 29 to 19 and puts it in row 1. Later K_PGDN goes from 11 to 21 in row 2, then stops
  // at 29. K_UP on the first item and 'x' change nothing.
  for (int k : std::vector<int>{K_END, K_PGUP, K_HOME, K_UP, K_PGDN, K_DOWN, K_PGDN, K_PGDN, K_PGDN, 'x', K_ENTER})
    HeadlessPushKey(k);
  EXPECT_EQ(PickList(items, 0, 0, 11, 40), 29);
  std::vector<std::string> wantFirst = {" item 00 ", " item 20 ", " item 19 ", " item 00 ", " item 00 ", " item 10 ",
                                        " item 10 ", " item 20 ", " item 20 ", " item 20 ", " item 20 "};
  std::vector<int> wantRow = {1, 10, 1, 1, 1, 1, 2, 2, 10, 10, 10};
  EXPECT_EQ(firstShown, wantFirst);
  EXPECT_EQ(chosenRow, wantRow);
}

TEST(PickList, EscReturnsMinusOneAndLongItemsAreShownCut) {
  ResetHeadless();
  std::vector<std::string> items({" short ", std::string(50, 'L')});
  std::string top, second;
  HeadlessOnKeyRead([&] {
    top = ScreenRowText(5);
    second = ScreenRowText(7);
  });
  HeadlessPushKey(K_ESC);
  EXPECT_EQ(PickList(items, 5, 10, 20, 40), -1);
  EXPECT_EQ(top.substr(10, 31), "\xD5" + std::string(29, '\xCD') + "\xB8");  // the box reaches `right`
  // Between the frame columns 10 and 40 there are 29 cells, so the 50 characters are cut to 29 and
  // the right frame stays whole.
  EXPECT_EQ(second.substr(11, 30), std::string(29, 'L') + "\xB3");  // right - left - 1
  EXPECT_EQ(items[1], std::string(50, 'L')) << "the caller's item is left as it was";
}

TEST(PickList, AnItemOfExactlyTheWidthIsCutToo) {
  ResetHeadless();
  // 30 is right - left, one more than the 29 cells inside the frame: uncut, its last character
  // would land on the frame. The second item just fits.
  std::vector<std::string> items({std::string(30, 'a'), std::string(29, 'b')});
  std::vector<std::string> rows;
  HeadlessOnKeyRead([&] {
    for (int r = 1; r <= 2; r++) rows.push_back(ScreenRowText(r).substr(10, 31));
  });
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(PickList(items, 0, 10, 20, 40), 0);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "\xB3" + std::string(29, 'a') + "\xB3");
  EXPECT_EQ(rows[1], "\xB3" + std::string(29, 'b') + "\xB3");
}

}  // namespace

namespace {

TEST(PickList, ARectangleBeyondTheScreenIsKeptOnIt) {
  ResetHeadless();
  std::vector<std::string> items({std::string(40, 'w'), " b "});
  std::vector<std::string> rows;
  HeadlessOnKeyRead([&] {
    for (int r = 20; r <= 24; r++) rows.push_back(ScreenRowText(r));
  });
  HeadlessPushKey(K_END);
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(PickList(items, 20, 60, 40, 120), 1);
  // Two key reads of five rows each. Two items make a box of four rows, 20 to 23, so it also fits
  // the height.
  ASSERT_EQ(rows.size(), 10u);
  // Cut to the screen: 79 - 60 - 1.
  EXPECT_EQ(rows[1].substr(60), "\xB3" + std::string(18, 'w') + "\xB3");
  EXPECT_EQ(rows[3].substr(0, 60), std::string(60, ' '));  // nothing wrapped onto the next row
  EXPECT_EQ(ScreenText().find_first_not_of(" \n"), std::string::npos);
}

}  // namespace
