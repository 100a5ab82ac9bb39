// The area list, headless: keys in, cells and attributes out.
#include <gtest/gtest.h>

#include "areas/area_fixture.h"
#include "areas/areas.h"
#include "screen/screen.h"
#include "support/test_support.h"

namespace {

// Puts the persistent cursor and top back to the first entry.
void ResetList(AreaSet& set) {
  // The Enter is queued first because AreaListScreen reads its keys from the headless queue and
  // returns on it. The ASSERT leaves only this helper, so callers that must stop too wrap the call
  // in ASSERT_NO_FATAL_FAILURE.
  HeadlessPushKey(K_ENTER);
  ASSERT_EQ(AreaListScreen(TestRun(), set.first(), false, set.first()), set.first());
}

// ScreenRowText gives one byte per cell, in code page 437, so a string offset is also a screen
// column. col must not lie beyond the row's end, or substr throws.
std::string At(int row, int col, int count) { return ScreenRowText(row).substr(col, count); }

// The description of numbered area `top` as it starts the first row.
std::string TopLabel(int top) {
  // Padded to the 8 columns the tests read, so that "Area 1" cannot pass for "Area 19". The
  // padding length is unsigned: the label must not be longer than 8 characters, which holds for
  // numbers up to 999.
  std::string label = "Area " + std::to_string(top);
  return label + std::string(8 - label.size(), ' ');
}

// The entry text exactly as the list formats it, from column 1.
std::string Entry(const Area* a) {
  // Both formats make 78 characters, columns 1 to 78 between the frame's sides: 1 + 40 + 1 + 20
  // for description and tag, then 16 for the two counts. The new-mail mark in column 64 is left
  // out, so this suits only entries without it.
  char line[128];
  if (a->scanned)
    snprintf(line, sizeof line, " %-40.40s %-20.20s  %5ld  %5ld  ", a->description.c_str(),
             a->tag.c_str(), (long)(a->highMsg - a->lastRead), (long)a->lastRead);
  else
    snprintf(line, sizeof line, " %-40.40s %-20.20s      -      -  ", a->description.c_str(),
             a->tag.c_str());
  return line;
}

// Each test gets a freshly reset headless screen. The list's cursor and top are kept apart from
// that, so tests that count on a starting position call ResetList as well.
class AreaList : public ::testing::Test {
 protected:
  void SetUp() override { ResetHeadless(); }
};

TEST_F(AreaList, LayoutFollowsTheNumberOfAreas) {
  // The frame's top is row 1 and the entries start at row 2, so 3 areas fill rows 2 to 4 and the
  // bottom is row 5. With 40 areas the page is full: 21 entries in rows 2 to 22, the bottom at 23
  // and the key line at 24.
  struct Case {
    int areas, frameBottom;
  } cases[] = {{3, 5}, {40, 23}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.areas);
    ResetHeadless();
    AreaSet set;
    AddNumberedAreas(set, c.areas);
    ASSERT_NO_FATAL_FAILURE(ResetList(set));
    const ColorScheme& colors = settings.colors;
    // The entries on the page: 5 - 2 = 3 in the short list, 23 - 2 = 21 in the full one.
    int h = c.frameBottom - 2;

    EXPECT_EQ(At(0, 1, 78),
              " Area description:                                                New    Last ");
    EXPECT_EQ(ScreenAttrAt(0, 1), colors.asBar);
    EXPECT_EQ(ScreenAttrAt(0, 78), colors.asBar);
    // The cells hold Unicode, so they are turned back to code page 437 to compare with its
    // line-drawing codes: 0xDA, 0xBF, 0xC0 and 0xD9 are the corners, 0xC4 the horizontal line and
    // 0xB3 the vertical one.
    EXPECT_EQ(UnicodeToCp437(CellAt(1, 0).ch), 0xDA);
    EXPECT_EQ(UnicodeToCp437(CellAt(1, 79).ch), 0xBF);
    EXPECT_EQ(UnicodeToCp437(CellAt(c.frameBottom, 0).ch), 0xC0);
    EXPECT_EQ(UnicodeToCp437(CellAt(c.frameBottom, 79).ch), 0xD9);
    // Column 42 is where the tag search field opens. Before a search letter is typed the plain
    // frame line must show there.
    EXPECT_EQ(UnicodeToCp437(CellAt(1, 42).ch), 0xC4);
    EXPECT_EQ(ScreenAttrAt(1, 0), colors.asFrame);
    // Only the short list leaves a row between the frame and the key line: row 6 must be blank.
    // With 40 areas, 23 + 1 is the key line itself.
    if (c.frameBottom + 1 < screenRows - 1) {
      EXPECT_EQ(ScreenRowText(c.frameBottom + 1), std::string(80, ' '));
    }
    // The last row says the keys, below the frame however many areas there are.
    EXPECT_EQ(ScreenRowText(screenRows - 1).rfind(" Enter: read ", 0), 0u) << ScreenRowText(screenRows - 1);
    EXPECT_NE(ScreenRowText(screenRows - 1).find("Alt-X: leave"), std::string::npos);
    EXPECT_EQ(ScreenAttrAt(screenRows - 1, 0), colors.asBar);

    for (int i = 0; i < h; ++i) {
      EXPECT_EQ(At(2 + i, 1, 78), Entry(set.at(i))) << "row " << 2 + i;
      EXPECT_EQ(UnicodeToCp437(CellAt(2 + i, 0).ch), 0xB3);
      EXPECT_EQ(UnicodeToCp437(CellAt(2 + i, 79).ch), 0xB3);
    }
    // ResetList left the cursor on the first entry, so the highlight covers row 2 from column 1 to
    // 78 and row 3 has the normal colour.
    EXPECT_EQ(ScreenAttrAt(2, 1), colors.asHigh);
    EXPECT_EQ(ScreenAttrAt(2, 78), colors.asHigh);
    EXPECT_EQ(ScreenAttrAt(3, 1), colors.asText);
  }
}

TEST_F(AreaList, NumbersAndNewMailMark) {
  AreaSet set;
  Area* fresh = set.Add("NEVER", "Never scanned");
  Area* mail = set.Add("MAIL", "Has new mail");
  Area* read = set.Add("READ", "All read");
  Area* empty = set.Add("EMPTY", "Scanned, empty");
  // New is highMsg less lastRead: 12345 - 7 = 12338, which fills the five-digit column right up to
  // the mark.
  mail->scanned = 1, mail->lastRead = 7, mail->highMsg = 12345;
  read->scanned = 1, read->lastRead = 30, read->highMsg = 30;
  empty->scanned = 1, empty->lastRead = 0, empty->highMsg = 0;
  // Never scanned but with counts that would mark it: the mark follows the
  // numbers, the columns say "-".
  fresh->lastRead = -1, fresh->highMsg = -1;
  ASSERT_NO_FATAL_FAILURE(ResetList(set));

  struct Row {
    int row;
    const char* numbers;  // columns 63..77
    char mark;            // column 64
  } rows[] = {
      {2, "      -      - ", ' '},
      {3, "  12338      7 ", '*'},
      {4, "      0     30 ", ' '},
      {5, "      0      0 ", ' '},
  };
  for (const Row& r : rows) {
    // The text starts at column 63, so its position 1 is column 64, where the mark goes: "  12338"
    // becomes " *12338". The table can thus give numbers and mark apart.
    EXPECT_EQ(At(r.row, 63, 15), std::string(r.numbers).replace(1, 1, 1, r.mark)) << r.row;
    EXPECT_EQ(At(r.row, 64, 1)[0], r.mark) << r.row;
  }
  EXPECT_EQ(At(3, 2, 12), "Has new mail");
  EXPECT_EQ(At(3, 43, 4), "MAIL");
}

TEST_F(AreaList, MovementKeys) {
  AreaSet set;
  AddNumberedAreas(set, 40);  // h = 21, last page starts at 19
  // The expected tops follow from 40 areas and 21 rows. 21 times Down puts the cursor on 21, so
  // the top is 21 - 20 = 1. PgDn from the top would reach 21 but stops at 40 - 21 = 19, and PgUp
  // from 39 goes to 39 - 21 = 18.
  struct Case {
    const char* name;
    std::vector<int> keys;
    int cursor, top;
  } cases[] = {
      {"Up wraps to the last page", {K_UP}, 39, 19},
      {"Down wraps to the first", {K_END, K_DOWN}, 0, 0},
      {"Up then Down", {K_UP, K_DOWN}, 0, 0},
      {"End", {K_END}, 39, 19},
      {"Home", {K_END, K_HOME}, 0, 0},
      {"Down below the page scrolls one", std::vector<int>(21, K_DOWN), 21, 1},
      {"Up above the page scrolls", {K_END, K_PGUP, K_UP}, 17, 17},
      {"PgDn stops at the last page", {K_PGDN}, 19, 19},
      {"PgDn on the last page goes to the last", {K_PGDN, K_PGDN}, 39, 19},
      {"PgUp from the last entry", {K_END, K_PGUP}, 18, 18},
      {"PgUp on the first page goes to the first", {K_DOWN, K_DOWN, K_PGUP}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(ResetList(set));
    for (int k : c.keys) HeadlessPushKey(k);
    HeadlessPushKey(K_ENTER);
    // With a null current area the list opens at the position ResetList stored. The page stays on
    // the screen after the return, so top and highlight can be read then.
    EXPECT_EQ(AreaListScreen(TestRun(), set.first(), false, nullptr), set.at(c.cursor));
    EXPECT_EQ(At(2, 2, 8), TopLabel(c.top));
    // The cursor's row is 2 plus its distance from the top: after End that is 2 + 39 - 19 = 22.
    EXPECT_EQ(ScreenAttrAt(2 + c.cursor - c.top, 1), settings.colors.asHigh);
  }
}

TEST_F(AreaList, CursorAndTopPersistAndFollowTheCurrentArea) {
  AreaSet set;
  AddNumberedAreas(set, 40);
  ASSERT_NO_FATAL_FAILURE(ResetList(set));
  for (int i = 0; i < 5; ++i) HeadlessPushKey(K_DOWN);
  HeadlessPushKey(K_ENTER);
  ASSERT_EQ(AreaListScreen(TestRun(), set.first(), false, nullptr), set.at(5));
  // No current area: the list reopens where it was left.
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(AreaListScreen(TestRun(), set.first(), false, nullptr), set.at(5));

  // The last area as current: the cursor goes there, the page is the last.
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(AreaListScreen(TestRun(), set.first(), false, set.at(39)), set.at(39));
  EXPECT_EQ(At(2, 2, 7), "Area 19");
  EXPECT_EQ(ScreenAttrAt(22, 1), settings.colors.asHigh);

  // An area off the page is centred.
  HeadlessPushKey(K_ENTER);
  // Area 2 is not on the page that starts at 19. Centring would put the top at 2 - 10, below zero,
  // so it becomes 0.
  EXPECT_EQ(AreaListScreen(TestRun(), set.first(), false, set.at(2)), set.at(2));
  EXPECT_EQ(At(2, 2, 7), "Area 0 ");
  HeadlessPushKey(K_ENTER);
  // Area 30 is off the page 0 to 20. Centred, the top would be 30 - 10 = 20, but the last page
  // starts at 19.
  EXPECT_EQ(AreaListScreen(TestRun(), set.first(), false, set.at(30)), set.at(30));
  EXPECT_EQ(At(2, 2, 7), "Area 19");
  for (int i = 0; i < 12; ++i) HeadlessPushKey(K_UP);  // past 19, the top, to 18
  HeadlessPushKey(K_UP);
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(AreaListScreen(TestRun(), set.first(), false, nullptr), set.at(17));
  HeadlessPushKey(K_ENTER);
  // Area 25 is already on the page 17 to 37, so the top stays at 17. Centring would have given 15.
  EXPECT_EQ(AreaListScreen(TestRun(), set.first(), false, set.at(25)), set.at(25));
  EXPECT_EQ(At(2, 2, 7), "Area 17");
}

TEST_F(AreaList, TagSearch) {
  AreaSet set;
  const char* tags[] = {"ALPHA", "LINUX.GER", "BETA", "LiNuX.DEV", "LISP", "ZETA"};
  for (const char* t : tags) set.Add(t, std::string("Desc ") + t);
  // Entries 1 and 3 start with "lin" in mixed case and entry 4 only with "li", which separates a
  // first match, a later match and no later match. Key 12 is the control code of Ctrl-L.
  struct Case {
    const char* name;
    std::vector<int> keys;
    int cursor;
    const char* field;  // shown at row 1, columns 42..63; nullptr: the frame line
  } cases[] = {
      {"prefix, any case", {'l', 'i'}, 1, "[li                  ]"},
      {"longer prefix", {'L', 'I', 'S'}, 4, "[LIS                 ]"},
      {"Ctrl-L finds the next", {'l', 'i', 'n', 12}, 3, "[lin                 ]"},
      {"Ctrl-L stays without a later match", {'l', 'i', 'n', 12, 12}, 3, "[lin                 ]"},
      {"no match keeps the cursor", {K_DOWN, K_DOWN, 'q'}, 2, "[q                   ]"},
      {"Backspace searches again from the start", {'z', K_BACKSPACE, 'b'}, 2, "[b                   ]"},
      {"Backspace on an empty text matches the first", {K_END, K_BACKSPACE}, 0, "[                    ]"},
      {"a movement key clears the text", {'l', 'i', K_DOWN}, 2, nullptr},
      {"Ctrl-L on the last entry", {K_END, 12}, 5, "[                    ]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(ResetList(set));
    for (int k : c.keys) HeadlessPushKey(k);
    HeadlessPushKey(K_ENTER);
    EXPECT_EQ(AreaListScreen(TestRun(), set.first(), false, nullptr), set.at(c.cursor));
    // The field is 20 characters in brackets, 22 columns in all. Without a field the same 22
    // columns hold the frame line, which ScreenRowText gives as 0xC4 bytes. Enter does not clear
    // the field, so it can be read after the return.
    std::string want = c.field ? c.field : std::string(22, '\xC4');
    EXPECT_EQ(At(1, 42, 22), want);
    EXPECT_EQ(ScreenAttrAt(1, 42), settings.colors.asFrame);
    EXPECT_EQ(ScreenAttrAt(1, 63), settings.colors.asFrame);
  }
}

TEST_F(AreaList, SearchTextHoldsNineteenCharacters) {
  AreaSet set;
  set.Add("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "long");
  set.Add("ABCDEFGHIJKLMNOPQRSX", "twenty, differs at 20");
  set.Add("ABCDEFGHIJKLMNOPQRS", "nineteen");
  ASSERT_NO_FATAL_FAILURE(ResetList(set));
  // Down leaves the first entry, so ending on entry 0 shows that the search moved the cursor and
  // not that nothing happened.
  HeadlessPushKey(K_DOWN);
  // 19 characters match all three; the 20th ('X') would pick the second.
  HeadlessPushText("abcdefghijklmnopqrsX");
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(AreaListScreen(TestRun(), set.first(), false, nullptr), set.at(0));
  // The X was not taken: 19 letters and one blank fill the 20 columns between the brackets.
  EXPECT_EQ(At(1, 42, 22), "[abcdefghijklmnopqrs ]");
}

TEST_F(AreaList, TagSearchPagesToTheMatch) {
  AreaSet set;
  AddNumberedAreas(set, 40);
  struct Case {
    const char* text;
    // A match becomes the top row even when it was on the page already, as far as the last page
    // allows: "tag05" gives top 5, while 30 and 21 both stop at 19. "TAG3" finds 30, since the
    // numbers in the tags have two digits.
    int cursor, top;
  } cases[] = {{"tag05", 5, 5}, {"TAG3", 30, 19}, {"tag21", 21, 19}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_NO_FATAL_FAILURE(ResetList(set));
    HeadlessPushText(c.text);
    HeadlessPushKey(K_ENTER);
    EXPECT_EQ(AreaListScreen(TestRun(), set.first(), false, nullptr), set.at(c.cursor));
    EXPECT_EQ(At(2, 2, 8), TopLabel(c.top));
  }
}

TEST_F(AreaList, PickerPutsTheMainListBack) {
  AreaSet set;
  AddNumberedAreas(set, 40);
  ASSERT_NO_FATAL_FAILURE(ResetList(set));
  for (int i = 0; i < 3; ++i) HeadlessPushKey(K_DOWN);
  HeadlessPushKey(K_ENTER);
  ASSERT_EQ(AreaListScreen(TestRun(), set.first(), false, nullptr), set.at(3));

  // The third argument of AreaListScreen makes it a picker. With no current area it starts at the
  // main list's cursor, here area 3, so Down and Right choose area 4.
  struct Case {
    const char* name;
    std::vector<int> keys;
    Area* result;
    Area* mainAfter;  // where the main list reopens
  } cases[] = {
      {"Enter restores", {K_END, K_ENTER}, set.at(39), set.at(3)},
      {"Right restores", {K_DOWN, K_RIGHT}, set.at(4), set.at(3)},
      {"ESC restores and picks nothing", {K_END, K_ESC}, nullptr, set.at(3)},
      {"Alt-X is ignored", {K_DOWN, K_ALT_X, K_ENTER}, set.at(4), set.at(3)},
      {"Alt-L keeps the move", {K_DOWN, K_DOWN, K_ALT_L}, set.at(5), set.at(5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int k : c.keys) HeadlessPushKey(k);
    EXPECT_EQ(AreaListScreen(TestRun(), set.first(), true, nullptr), c.result);
    // Enter alone on the main list returns the area under its stored cursor, which shows where the
    // picker left it.
    HeadlessPushKey(K_ENTER);
    EXPECT_EQ(AreaListScreen(TestRun(), set.first(), false, nullptr), c.mainAfter);
    HeadlessPushKey(K_ENTER);
    // Puts the main list back on area 3, as the Alt-L case leaves it on 5 and the next case would
    // start there.
    AreaListScreen(TestRun(), set.first(), false, set.at(3));
  }
  // ESC outside the picker does nothing.
  HeadlessPushKey(K_ESC);
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(AreaListScreen(TestRun(), set.first(), false, nullptr), set.at(3));
  // An empty queue shows that ESC did not end the list: had it returned early, the Enter would
  // still be waiting.
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

TEST_F(AreaList, EscOutsideThePickerSaysHowToLeave) {
  AreaSet set;
  AddNumberedAreas(set, 3);
  ASSERT_NO_FATAL_FAILURE(ResetList(set));
  std::string hintRow;
  HeadlessPushKey(K_ESC);
  // The hook runs as each key is read and overwrites hintRow, so the row kept is the one seen when
  // Enter is read, after ESC was handled.
  HeadlessOnKeyRead([&] { hintRow = ScreenRowText(24); });
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(AreaListScreen(TestRun(), set.first(), false, nullptr), set.at(0));
  // The hook refers to a local variable, so it is taken off before the test ends.
  HeadlessOnKeyRead(nullptr);
  EXPECT_NE(hintRow.find("Alt-X leaves Kelpo"), std::string::npos) << hintRow;
}

TEST_F(AreaList, APickerHasItsTitleAndOffersOnlyTheAreasThatFit) {
  AreaSet set;
  AddNumberedAreas(set, 6);
  for (int i : {2, 4}) set.at(i)->kind = AREA_NETMAIL;
  ASSERT_NO_FATAL_FAILURE(ResetList(set));
  HeadlessPushKey(K_DOWN);
  HeadlessPushKey(K_ENTER);
  ASSERT_EQ(AreaListScreen(TestRun(), set.first(), false, nullptr), set.at(1));

  AreaPickOptions options;
  options.title = "Send the request from which area?";
  options.offer = [](const Area* a) { return a->kind == AREA_NETMAIL; };
  std::vector<std::string> shown;
  // Only the first key read fills the rows, so they show the picker as it opened, before Down
  // moved the cursor.
  HeadlessOnKeyRead([&] {
    if (shown.empty())
      for (int r = 0; r < 5; ++r) shown.push_back(ScreenRowText(r));
  });
  // Down from the first offered area is the second; the current area, not
  // offered, does not count.
  HeadlessPushKey(K_DOWN);
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(AreaListScreen(TestRun(), set.first(), true, set.at(1), options), set.at(4));
  HeadlessOnKeyRead(nullptr);
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[1].substr(2, 35), " Send the request from which area? ");
  EXPECT_EQ(shown[2].substr(1, 8), " Area 2 ");
  EXPECT_EQ(shown[3].substr(1, 8), " Area 4 ");
  // The cast is needed where char is signed: the byte reads as -64 there and would not equal the
  // int 0xC0.
  EXPECT_EQ(shown[4][0], (char)0xC0) << "two areas, then the frame";

  // The main list is where it was.
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(AreaListScreen(TestRun(), set.first(), false, nullptr), set.at(1));

  // With no area that fits, the picker says so and picks nothing.
  options.offer = [](const Area*) { return false; };
  // The space answers the message. If the picker did not wait for a key, it would be left over and
  // the count below would not be 0.
  HeadlessPushKey(' ');
  EXPECT_EQ(AreaListScreen(TestRun(), set.first(), true, nullptr, options), nullptr);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

TEST_F(AreaList, ScanKeysInBothModes) {
  // Stuffed, as the scan polls the keyboard for ESC between areas.
  struct Case {
    int key;
    bool picker;
    bool scans;
  } cases[] = {{K_ALT_S, false, true}, {K_ALT_S, true, true}, {K_ALT_P, false, true},
               {K_ALT_P, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ResetHeadless();
    AreaSet set;
    AddNumberedAreas(set, 3);  // no files: a scan counts them as empty
    // Stuffed keys come out last in, first out: the scan key goes in after Enter so that it is
    // handled first and Enter then ends the list.
    StuffKey(K_ENTER);
    StuffKey(c.key);
    EXPECT_EQ(AreaListScreen(TestRun(), set.first(), c.picker, set.first()), set.first());
    // Looks at the last of the three areas, so a scan that stopped early fails too.
    EXPECT_EQ((bool)set.at(2)->scanned, c.scans) << " picker " << c.picker;
    EXPECT_EQ(At(4, 63, 15), c.scans ? "      0      0 " : "      -      - ");
  }
}

TEST_F(AreaList, StartInListModeFlag) {
  AreaSet set;
  AddNumberedAreas(set, 3);
  struct Case {
    int key;
    bool picker;
    bool flag;
  } cases[] = {{K_ALT_L, false, false}, {K_ENTER, false, true}, {K_ALT_L, true, false},
               {K_RIGHT, true, true}};
  for (const Case& c : cases) {
    // The flag starts as the opposite of what is expected, so a key that left it untouched would
    // fail. Alt-L clears it and Enter or Right sets it.
    TestRun().startInListMode = !c.flag;
    HeadlessPushKey(c.key);
    EXPECT_EQ(AreaListScreen(TestRun(), set.first(), c.picker, set.at(1)), set.at(1));
    EXPECT_EQ(TestRun().startInListMode, c.flag) << c.key << " picker " << c.picker;
  }
}

TEST_F(AreaList, AltXLeavesWithOrWithoutConfirmation) {
  AreaSet set;
  AddNumberedAreas(set, 3);
  ASSERT_NO_FATAL_FAILURE(ResetList(set));
  std::string before = ScreenText();

  StartUpSettings().flags &= ~CONFIRM_EXIT;
  HeadlessPushKey(K_ALT_X);
  EXPECT_EQ(AreaListScreen(TestRun(), set.first(), false, nullptr), nullptr);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);

  StartUpSettings().flags |= CONFIRM_EXIT;
  HeadlessPushKey(K_ALT_X);
  // Declining returns to the list, which must look as before the question; the Enter then still
  // finds the cursor on the first area.
  HeadlessPushKey('n');
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(AreaListScreen(TestRun(), set.first(), false, nullptr), set.at(0));
  EXPECT_EQ(ScreenText(), before);

  HeadlessPushKey(K_ALT_X);
  HeadlessPushKey('y');
  EXPECT_EQ(AreaListScreen(TestRun(), set.first(), false, nullptr), nullptr);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

TEST_F(AreaList, UnhandledKeysChangeNothing) {
  AreaSet set;
  AddNumberedAreas(set, 5);
  ASSERT_NO_FATAL_FAILURE(ResetList(set));
  // The cursor is moved off the first entry, so a stray key that went Home or reopened the list at
  // its start would be noticed.
  HeadlessPushKey(K_DOWN);
  HeadlessPushKey(K_ENTER);
  AreaListScreen(TestRun(), set.first(), false, nullptr);
  std::string before = ScreenText();
  // Alt-J (no shell yet), Tab, codes above 122, other extended keys.
  for (int k : {K_ALT_J, K_TAB, 123, 200, K_F2, K_INS, K_LEFT}) HeadlessPushKey(k);
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(AreaListScreen(TestRun(), set.first(), false, nullptr), set.at(1));
  EXPECT_EQ(ScreenText(), before);
}

TEST_F(AreaList, WiderAndTallerScreens) {
  ResetHeadless(50, 132);
  AreaSet set;
  // 50 rows less the column heading, the two frame lines and the key line leave 46 entries, in
  // rows 2 to 47. The last page starts at 60 - 46 = 14.
  AddNumberedAreas(set, 60);  // h = 46
  // Area 45 is the last on the first page, row 47. Its 100 letters are cut to 40 + 52 = 92, which
  // moves the tag from column 43 to 95 and the mark from 64 to 116.
  set.at(45)->description = std::string(100, 'd');
  set.at(45)->scanned = 1, set.at(45)->lastRead = 1, set.at(45)->highMsg = 9;
  ASSERT_NO_FATAL_FAILURE(ResetList(set));
  // The frame takes the width; the description gets the 52 extra columns, the
  // tag, the counts and the search field move along.
  EXPECT_EQ(UnicodeToCp437(CellAt(1, 131).ch), 0xBF);
  EXPECT_EQ(UnicodeToCp437(CellAt(48, 0).ch), 0xC0);
  EXPECT_EQ(UnicodeToCp437(CellAt(48, 131).ch), 0xD9);
  EXPECT_EQ(At(0, 1, 130), " Area description:" + std::string(100, ' ') + "New    Last ");
  EXPECT_EQ(At(47, 1, 130), " " + std::string(92, 'd') + " TAG45" + std::string(16, ' ') + "*    8      1  ");
  EXPECT_EQ(At(46, 2, 7), "Area 44");
  HeadlessPushText("TAG5");
  HeadlessOnKeyRead([&] {
    // One key left means Enter is about to be read and the four letters have been handled. The
    // field opens at column 42 + 52 = 94.
    if (HeadlessKeysLeft() == 1) {
      EXPECT_EQ(At(1, 94, 6), "[TAG5 ") << "above the tag column";
    }
  });
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(AreaListScreen(TestRun(), set.first(), false, nullptr), set.at(50));
  HeadlessOnKeyRead(nullptr);
  ASSERT_NO_FATAL_FAILURE(ResetList(set));
  EXPECT_EQ(At(49, 0, 13), " Enter: read ");
  HeadlessPushKey(K_PGDN);
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(AreaListScreen(TestRun(), set.first(), false, nullptr), set.at(14));
  EXPECT_EQ(At(2, 2, 7), "Area 14");
}

}  // namespace
