// Resizes on the detached screen: the key reader's resize and too-small
// state, and the paint layers: screens laid out at the new size, open boxes
// centred again over them, backgrounds of the old size never pasted back.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "model/model.h"
#include "screen/screen.h"
#include "support/test_support.h"

namespace {

// A screen that fills itself with its mark, whatever its size.
void FillWith(char mark) { FillRect(0, 0, screenRows - 1, screenCols - 1, 7, (uint8_t)mark); }

bool AllMarked(char mark) {
  for (int r = 0; r < screenRows; r++)
    if (ScreenRowText(r) != std::string((size_t)screenCols, mark)) return false;
  return true;
}

TEST(Resize, GetKeyRepaintsEveryLayerAtTheNewSizeAndWaitsOn) {
  ResetHeadless();
  int paints = 0;
  PaintLayer layer([&] {
    ++paints;
    FillWith('.');
    PrintAt(screenRows - 1, 0, 7, Format("%dx%d", screenCols, screenRows).c_str());
  });
  FillWith('.');
  HeadlessPushResize(40, 132);
  HeadlessPushKey('x');
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_EQ(screenRows, 40);
  EXPECT_EQ(screenCols, 132);
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(ScreenRowText(39).substr(0, 7), "132x40.");
  EXPECT_EQ(ScreenRowText(0), std::string(132, '.'));
}

TEST(Resize, AnOpenBoxIsCentredAgainOverTheNewScreen) {
  ResetHeadless();
  PaintLayer layer([] { FillWith('.'); });
  FillWith('.');
  std::vector<std::string> seen;
  int reads = 0;
  HeadlessOnKeyRead([&] {
    if (++reads == 2) seen = {ScreenRowText(13), ScreenRowText(14), ScreenRowText(16), ScreenRowText(18)};
  });
  HeadlessPushResize(31, 100);
  HeadlessPushKey('x');
  // At 80x25 the box spans rows 11-15, columns 33-42; 6 rows and 20 columns
  // more move it by 3 and 10.
  Notice("Hello");
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], std::string(100, '.')) << "the box's old place shows the new screen";
  EXPECT_EQ(seen[1].substr(43, 10), "\xDA" + std::string(8, '\xC4') + "\xBF");
  EXPECT_EQ(seen[2].substr(43, 10), "\xB3 Hello  \xB3");
  EXPECT_EQ(seen[3].substr(43, 10), "\xC0" + std::string(8, '\xC4') + "\xD9");
  EXPECT_EQ(seen[2].substr(0, 43), std::string(43, '.'));
  // Closed after the resize: the screen under it is painted, not pasted.
  EXPECT_TRUE(AllMarked('.'));
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

TEST(Resize, APickListStaysUsableWhereItWasCentred) {
  ResetHeadless();
  PaintLayer layer([] { FillWith('.'); });
  FillWith('.');
  const std::vector<std::string> items = {"alpha", "beta ", "gamma"};
  std::string row;
  int attr = -1;
  int reads = 0;
  HeadlessOnKeyRead([&] {
    if (++reads == 3) {
      row = ScreenRowText(7);
      attr = ScreenAttrAt(7, 36);
    }
  });
  HeadlessPushResize(29, 90);
  HeadlessPushKey(K_DOWN);
  HeadlessPushKey(K_ENTER);
  // Rows 3-7, columns 30-36 at 80x25; moved by 2 rows and 5 columns.
  EXPECT_EQ(PickList(items, 3, 30, 7, 36), 1);
  EXPECT_EQ(row.substr(36, 5), "beta ");
  EXPECT_EQ(attr, settings.colors.asHigh) << "the moved cursor is drawn at the new place";
  EXPECT_TRUE(AllMarked('.'));
}

TEST(Resize, TooSmallWaitsWithNothingChangedAndComesBack) {
  ResetHeadless();
  int paints = 0;
  PaintLayer layer([&] {
    ++paints;
    FillWith('.');
  });
  FillWith('.');
  bool smallSeen = false;
  std::string text;
  HeadlessOnKeyRead([&] {
    if (TermTooSmall() && !smallSeen) {
      smallSeen = true;
      text = TermTooSmallText();
      // The screens keep their last usable size meanwhile.
      EXPECT_EQ(screenRows, 25);
      EXPECT_EQ(screenCols, 80);
    }
  });
  HeadlessPushResize(20, 60);
  HeadlessPushKey('a');
  HeadlessPushKey(K_ESC);
  HeadlessPushResize(24, 100);  // still too few rows
  HeadlessPushKey('b');
  HeadlessPushResize(30, 90);
  HeadlessPushKey('c');
  EXPECT_EQ(GetKey(), 'c');
  EXPECT_TRUE(smallSeen);
  EXPECT_EQ(text, "Kelpo needs a terminal of at least 80x25; this one is 60x20.");
  EXPECT_FALSE(TermTooSmall());
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(screenRows, 30);
  EXPECT_TRUE(AllMarked('.'));
  EXPECT_FALSE(LeaveRequested());
}

TEST(Resize, AltXWhileTooSmallLeavesAsAltXDoes) {
  ResetHeadless();
  HeadlessPushResize(10, 40);
  HeadlessPushKey('q');
  HeadlessPushKey(K_ALT_X);
  HeadlessPushKey('z');
  EXPECT_EQ(GetKey(), K_LEAVE);
  EXPECT_EQ(GetKey(), K_ESC) << "for screens that know only Esc";
  EXPECT_EQ(GetKey(), K_LEAVE) << "the request stays until the program has left";
  EXPECT_TRUE(EscPressed());
  EXPECT_EQ(LeaveSignal(), 0);
  EXPECT_EQ(TermTooSmallText(), "Needs 80x25, is 40x10");
  ResetHeadless();  // the request would outlive the test otherwise
  EXPECT_FALSE(LeaveRequested());
}

TEST(Resize, ALeaveRequestUnwindsBoxesAndFields) {
  ResetHeadless();
  RequestLeave(SIGTERM);
  char field[8] = "abc";
  EXPECT_EQ(EditLine(3, 3, field, 7, nullptr), EDIT_ESC);
  EXPECT_EQ(PickList({"one"}, 3, 30, 7, 36), -1);
  EXPECT_FALSE(AskYesNo("Really?"));
  StuffKey('y');
  int key = GetKey();
  EXPECT_TRUE(key == K_LEAVE || key == K_ESC) << "stuffed keys wait behind a leave: " << key;
  // A loop that knows only Esc ends within two reads.
  int reads = 0;
  do ++reads;
  while (GetKey() != K_ESC && reads < 10);
  EXPECT_LE(reads, 2);
  DiscardWaitingKeys();  // returns although the leave key is always waiting
  EXPECT_EQ(LeaveSignal(), SIGTERM);
  ResetHeadless();
}

}  // namespace

namespace {

std::string OnePageHelp(const std::string& page) {
  std::string file(160, '\0');
  uint32_t ofs = 160, len = (uint32_t)page.size();
  for (int i = 0; i < 4; i++) {
    file[(size_t)i] = (char)(ofs >> (8 * i));
    file[(size_t)(4 + i)] = (char)(len >> (8 * i));
  }
  return file + page;
}

TEST(Resize, AHelpPageIsWrappedAndCentredAnew) {
  ResetHeadless();
  TempDir home;
  StartUpSettings().homeDir = home.path;
  std::string words;
  for (int i = 0; i < 30; i++) words += "word" + std::to_string(i) + " ";
  WriteFile(home / "kelpo.hlp", OnePageHelp(words + "\rlast"));
  PaintLayer layer([] { FillWith('.'); });
  FillWith('.');
  std::vector<std::string> rows;
  int reads = 0;
  HeadlessOnKeyRead([&] {
    if (++reads == 2)
      for (int r = 0; r < screenRows; r++) rows.push_back(ScreenRowText(r));
  });
  HeadlessPushResize(30, 200);
  HeadlessPushKey(K_ESC);
  ShowHelp(0);
  ASSERT_EQ(rows.size(), 30u);
  // At 200 columns the paragraph of 200 characters takes two lines (cut at
  // 196, not at 76): three text lines in a frame of 7 rows centred on 30.
  int top = (30 - 3 - 3) / 2;
  size_t left = rows[(size_t)top].find('\xDA');
  ASSERT_NE(left, std::string::npos) << rows[(size_t)top];
  EXPECT_EQ(rows[(size_t)top - 1], std::string(200, '.'));
  EXPECT_EQ(rows[(size_t)top + 2].substr(left + 2, 6), "word0 ");
  EXPECT_NE(rows[(size_t)top + 2].find("word27"), std::string::npos) << "wrapped at the new width";
  EXPECT_EQ(rows[(size_t)top + 4].substr(left + 2, 4), "last");
  EXPECT_EQ((unsigned char)rows[(size_t)top + 6][left], 0xC0);
  size_t right = rows[(size_t)top].find('\xBF');
  ASSERT_NE(right, std::string::npos);
  EXPECT_LE(left > 200 - right - 1 ? left - (200 - right - 1) : 200 - right - 1 - left, 1u) << "centred";
  EXPECT_TRUE(AllMarked('.')) << "the screen under the page is painted again";
}

}  // namespace

namespace {

TEST(Resize, AScreenWithoutAPaintFunctionKeepsItsCellsAndItsBox) {
  ResetHeadless();
  FillWith('o');
  PrintAt(24, 0, 7, "last row");
  std::vector<std::string> seen;
  int reads = 0;
  HeadlessOnKeyRead([&] {
    if (++reads == 2) seen = {ScreenRowText(13), ScreenRowText(24), ScreenRowText(29)};
  });
  HeadlessPushResize(30, 100);
  HeadlessPushKey('x');
  Notice("Hello");
  ASSERT_EQ(seen.size(), 3u);
  // The old cells at the top left, the box where it was, blank beyond.
  EXPECT_EQ(seen[0].substr(0, 33), std::string(33, 'o'));
  EXPECT_EQ(seen[0].substr(33, 10), "\xB3 Hello  \xB3");
  EXPECT_EQ(seen[0].substr(80), std::string(20, ' '));
  EXPECT_EQ(seen[1].substr(0, 8), "last row");
  EXPECT_EQ(seen[2], std::string(100, ' '));
  // Closing puts back what the box covered.
  EXPECT_EQ(ScreenRowText(13).substr(0, 80), std::string(80, 'o'));
}

}  // namespace
