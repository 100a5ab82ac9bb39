/*
 * Checks the one-line field editor by queuing keys on the headless screen, running the editor to
 * its end, and comparing the exit code, the buffer and the painted cells. Edit runs a case from a
 * clean screen and hands back code and text, while Typed and the list operator + build its key
 * sequences. Tests that need to see the screen during editing hook the key read instead, because
 * the field is repainted on exit. The last two tests write a small help file to check that F1 can
 * show a page without ending the edit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/model.h"
#include "screen/screen.h"
#include "screen_cells.h"
#include "support/test_support.h"

namespace {

// What the editor left behind: its exit code and the buffer up to the first NUL.
struct EditRun {
  int result;
  std::string text;
};

// The keys must include one that ends the edit, and none may follow it, since leftovers fail the
// test. The field sits at row 4, column 10, where the callers look for its cells. The start text
// must be shorter than the 300-byte buffer.
EditRun Edit(const std::string& start, int maxLen, const char* allowed, const std::vector<int>& keys) {
  ResetHeadless();
  for (int k : keys) HeadlessPushKey(k);
  std::vector<char> buf(300, '\0');
  memcpy(buf.data(), start.c_str(), start.size() + 1);
  int result = EditLine(4, 10, buf.data(), maxLen, allowed);
  EXPECT_EQ(HeadlessKeysLeft(), 0u) << "keys left over after editing \"" << start << "\"";
  return {result, buf.data()};
}

std::vector<int> Typed(const char* s) {
  std::vector<int> keys;
  // Reading through unsigned char keeps bytes from 0x80 up as key codes 128 to 255 instead of
  // negative numbers.
  for (const unsigned char* p = (const unsigned char*)s; *p; p++) keys.push_back(*p);
  return keys;
}

// Lets a case mix typed text with special keys; the first list is taken by value and extended, so
// neither argument changes.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(EditLine, EditingKeys) {
  // The cursor starts behind the last character, so one Ctrl-Left in "one two three" goes from 13
  // to 8, the start of "three". Codes of 31 and up to 255 count as characters, while 30 and codes
  // above 255 are ignored, even when their low byte is a letter.
  struct Case {
    const char* name;
    const char* start;
    int maxLen;
    std::vector<int> keys;
    const char* result;
  } cases[] = {
      {"type at end", "abc", 10, Typed("xy"), "abcxy"},
      {"home then type", "abc", 10, {K_HOME, 'X'}, "Xabc"},
      {"backspace", "abc", 10, {K_LEFT, K_BACKSPACE}, "ac"},
      {"backspace at 0", "abc", 10, {K_HOME, K_BACKSPACE}, "abc"},
      {"del under cursor", "abc", 10, {K_HOME, K_DEL}, "bc"},
      {"del at end", "abc", 10, {K_DEL}, "abc"},
      {"left stops at 0", "ab", 10, {K_LEFT, K_LEFT, K_LEFT, 'X'}, "Xab"},
      {"right stops at end", "ab", 10, {K_HOME, K_RIGHT, K_RIGHT, K_RIGHT, 'X'}, "abX"},
      {"end", "abc", 10, {K_HOME, K_END, 'X'}, "abcX"},
      {"ctrl-end", "abcdef", 10, {K_HOME, K_RIGHT, K_RIGHT, K_CTRL_END}, "ab"},
      {"ctrl-y", "abcdef", 10, {K_CTRL_Y, 'z'}, "z"},
      {"word left", "one two three", 20, {K_CTRL_LEFT, 'X'}, "one two Xthree"},
      {"word left twice", "one two three", 20, {K_CTRL_LEFT, K_CTRL_LEFT, 'X'}, "one Xtwo three"},
      {"word left to 0", "one two three", 20, {K_CTRL_LEFT, K_CTRL_LEFT, K_CTRL_LEFT, 'X'}, "Xone two three"},
      {"word left below 2", "ab", 20, {K_HOME, K_RIGHT, K_CTRL_LEFT, 'X'}, "aXb"},
      {"word left from after blank", "ab cd", 20, {K_LEFT, K_LEFT, K_CTRL_LEFT, 'X'}, "Xab cd"},
      {"word right", "one two three", 20, {K_HOME, K_CTRL_RIGHT, 'X'}, "one Xtwo three"},
      {"word right without blank", "one two", 20, {K_CTRL_LEFT, K_CTRL_RIGHT, 'X'}, "one Xtwo"},
      {"overwrite", "abc", 10, {K_INS, K_HOME, 'X', 'Y'}, "XYc"},
      {"overwrite extends to maxLen", "ab", 4, {K_INS, 'c', 'd', 'e', 'f'}, "abcd"},
      {"insert when full is ignored", "abcd", 4, {K_HOME, 'X', K_END, 'Y'}, "abcd"},
      {"insert back on", "abc", 10, {K_INS, K_INS, K_HOME, 'X'}, "Xabc"},
      {"insert to maxLen", "", 3, Typed("abcd"), "abc"},
      {"31 is a character", "", 5, {31, 30, 255, 0x100 + 'a', 0x14A}, "\x1f\xff"},
      {"empty field", "", 0, Typed("ab"), ""},
  };
  for (const Case& c : cases) {
    // Enter is added here, so the rows list only the editing keys.
    EditRun run = Edit(c.start, c.maxLen, "", c.keys + std::vector<int>{K_ENTER});
    EXPECT_EQ(run.result, 0) << c.name;
    EXPECT_EQ(run.text, c.result) << c.name;
  }
}

// Each key ends the edit with its own code; keeps tells whether the buffer then holds the edited
// or the original text.
TEST(EditLine, ExitKeysKeepTheTypedTextButCancelAndReset) {
  struct Case {
    int key, code;
    bool keeps;
  } cases[] = {
      {K_ENTER, EDIT_DONE, true},
      {K_UP, EDIT_UP, true},
      {K_DOWN, EDIT_DOWN, true},
      {K_TAB, EDIT_TAB, true},
      {K_SHIFT_TAB, EDIT_SHIFT_TAB, true},
      {K_F2, EDIT_F2, true},
      {K_ALT_S, EDIT_ALT_S, true},
      {K_CTRL_ENTER, EDIT_CTRL_ENTER, true},
      {K_F1, EDIT_F1, true},  // without a help page of its own: the caller shows one and edits again
      {K_ESC, EDIT_ESC, false},
      {K_ALT_R, EDIT_ALT_R, false},
  };
  for (const Case& c : cases) {
    EditRun run = Edit("keep", 20, "", Typed("XYZ") + std::vector<int>{K_HOME, K_DEL, c.key});
    // Typing gives "keepXYZ", then Home and Del remove the "k", so both an insertion and a
    // deletion have to survive or be undone.
    const std::string want = c.keeps ? "eepXYZ" : "keep";
    EXPECT_EQ(run.result, c.code) << std::hex << c.key;
    EXPECT_EQ(run.text, want) << std::hex << c.key;
    // The field is left showing the caller's text in attribute 7.
    EXPECT_EQ(Cells(4, 10, 20), want + std::string(20 - want.size(), ' ')) << std::hex << c.key;
    EXPECT_TRUE(AttrRun(4, 10, 20, 7));
  }
  // A field that only takes digits hands back only digits, whatever the exit.
  EditRun digits = Edit("7", 4, ALLOW_NUMBER, Typed("a1b2") + std::vector<int>{K_TAB});
  // The "7" was there already; of "a1b2" only 1 and 2 get in.
  EXPECT_EQ(digits.result, EDIT_TAB);
  EXPECT_EQ(digits.text, "712");
}

TEST(EditLine, AllowedCharacters) {
  // Refused letters take up no room, so four digits fit and the 5 finds the field full.
  EditRun digits = Edit("", 4, ALLOW_NUMBER, Typed("1a2b3c4d5") + std::vector<int>{K_ALT_B, K_ENTER});
  EXPECT_EQ(digits.text, "1234");
  // 0x100 + '0' is 0x130 again: its low byte is a digit, yet an extended key must not be cut down
  // to one.
  EditRun alt = Edit("", 4, ALLOW_NUMBER, {K_ALT_B, 0x130, 0x100 + '0', K_ENTER});
  EXPECT_EQ(alt.text, "");
  EditRun address = Edit("", 20, ALLOW_ADDRESS, Typed("2:5020/1.4 x-y@") + std::vector<int>{K_ENTER});
  EXPECT_EQ(address.text, "2:5020/1.4-");
  EditRun file = Edit("", 40, ALLOW_FILENAME, Typed("my file~[1].txt,\"") + std::vector<int>{K_ENTER});
  EXPECT_EQ(file.text, "myfile~[1].txt");

  EXPECT_STREQ(ALLOW_ADDRESS, "0123456789:/.-");
  EXPECT_STREQ(ALLOW_NUMBER, "0123456789");
  std::string names = ALLOW_FILENAME;
  // The exact size catches characters added to or dropped from the set that the samples below do
  // not cover.
  EXPECT_EQ(names.size(), 88u);
  EXPECT_EQ(names.find(' '), std::string::npos);
  for (char c : std::string(":\\._|=+-)(&^%$#@![]{}<>~`/azAZ09"))
    EXPECT_NE(names.find(c), std::string::npos) << c;
}

TEST(EditLine, PaintsTheFieldAndTheCursorWhileEditing) {
  ResetHeadless();
  std::vector<std::string> fields;
  std::vector<int> shapes, cols;
  bool attrOk = true;
  // The hook runs before each key is handled, so entry n shows the field as the first n - 1 keys
  // left it.
  HeadlessOnKeyRead([&] {
    fields.push_back(Cells(4, 10, 8));
    attrOk = attrOk && AttrRun(4, 10, 8, 0x70);
    shapes.push_back(HeadlessCursorShape());
    cols.push_back(HeadlessCursorCol());
  });
  for (int k : {(int)'d', K_INS, K_HOME, K_ENTER}) HeadlessPushKey(k);
  char buf[16] = "abc";
  EXPECT_EQ(EditLine(4, 10, buf, 8, ""), 0);
  // Unused cells are shaded while editing and turn into blanks on exit.
  std::string shade(1, '\xB0');
  std::vector<std::string> wantFields = {"abc" + shade + shade + shade + shade + shade,
                                         "abcd" + shade + shade + shade + shade,
                                         "abcd" + shade + shade + shade + shade,
                                         "abcd" + shade + shade + shade + shade};
  EXPECT_EQ(fields, wantFields);
  EXPECT_TRUE(attrOk);
  EXPECT_EQ(shapes, (std::vector<int>{1, 1, 2, 2}));  // block in insert, underline in overwrite
  // Column 10 plus the cursor position: 13 behind "abc", 14 after the "d", unchanged by Ins, and
  // 10 after Home.
  EXPECT_EQ(cols, (std::vector<int>{13, 14, 14, 10}));
  EXPECT_EQ(HeadlessCursorShape(), 0);  // hidden on the way out
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(Cells(4, 10, 8), "abcd    ");
  EXPECT_TRUE(AttrRun(4, 10, 8, 7));
}

TEST(EditLine, TextLongerThanTheFieldIsNotEdited) {
  ResetHeadless();
  std::string boxRow;
  HeadlessOnKeyRead([&] { boxRow = ScreenRowText(13); });
  HeadlessPushKey('x');
  HeadlessPushKey('y');
  char buf[16] = "abcdef";
  // The result is the same 0 that Enter gives, so the caller cannot tell the refusal by the code.
  EXPECT_EQ(EditLine(4, 10, buf, 4, ""), 0);
  EXPECT_STREQ(buf, "abcdef");
  EXPECT_NE(boxRow.find("String too long to edit!"), std::string::npos) << boxRow;
  EXPECT_EQ(HeadlessKeysLeft(), 1u);  // the box took one key, the editor none
  // A blank screen shows that the box was removed and the field never painted.
  EXPECT_EQ(ScreenText().find_first_not_of(" \n"), std::string::npos);
}

}  // namespace

namespace {

// A help file whose pages are all empty but HELP_FIELD.
void WriteFieldHelp(const TempDir& home) {
  // The index takes the first 160 bytes, room for 20 entries of 8 bytes; a zeroed entry is an
  // empty page.
  std::string file(160, '\0');
  std::string page = "FIELD HELP PAGE";
  auto put32 = [&file](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) file[at + i] = (char)(v >> (8 * i));
  };
  // An entry is the page's offset, then its length, both lowest byte first: here 160 and 15. The
  // offset has to be taken before the page is appended.
  put32(8 * HELP_FIELD, (uint32_t)file.size());
  put32(8 * HELP_FIELD + 4, (uint32_t)page.size());
  file += page;
  WriteFile(home / "kelpo.hlp", file);
}

}  // namespace

// Unlike in EditLine, Alt-R does not bring back the old text here; Esc still does, even after the
// help was shown.
TEST(PromptLine, OnlyEnterAcceptsAndTheTypedTextStays) {
  TempDir home;
  const struct {
    std::vector<int> keys;
    int result;
    std::string text;
  } cases[] = {
      // Keys that end a field elsewhere neither accept nor lose what was typed.
      {Typed("12") + std::vector<int>{K_UP, K_DOWN, K_TAB, K_SHIFT_TAB, K_F2, K_ALT_S, K_CTRL_ENTER, K_ALT_R} +
           Typed("3") + std::vector<int>{K_ENTER},
       0, "old123"},
      // F1 shows the page (a key closes it) and editing goes on.
      {Typed("4") + std::vector<int>{K_F1, 'q'} + Typed("5") + std::vector<int>{K_ENTER}, 0, "old45"},
      {Typed("6") + std::vector<int>{K_F1, 'q', K_ESC}, EDIT_ESC, "old"},
  };
  for (const auto& c : cases) {
    ResetHeadless();
    StartUpSettings().homeDir = home.path;
    WriteFieldHelp(home);
    bool helpSeen = false;
    // The page is closed again before PromptLine returns, so the sighting has to be remembered
    // during the key reads.
    HeadlessOnKeyRead([&] { helpSeen = helpSeen || ScreenText().find("FIELD HELP PAGE") != std::string::npos; });
    for (int k : c.keys) HeadlessPushKey(k);
    char buf[40] = "old";
    EXPECT_EQ(PromptLine(4, 10, buf, 20, ""), c.result);
    EXPECT_EQ(std::string(buf), c.text);
    EXPECT_EQ(HeadlessKeysLeft(), 0u);
    bool pressedF1 = std::find(c.keys.begin(), c.keys.end(), K_F1) != c.keys.end();
    // This works both ways: F1 must show the page, and no other key may.
    EXPECT_EQ(helpSeen, pressedF1) << c.text;
    HeadlessOnKeyRead(nullptr);
  }
}

TEST(EditLine, WithAHelpPageF1ShowsItAndEditingGoesOn) {
  TempDir home;
  ResetHeadless();
  StartUpSettings().homeDir = home.path;
  WriteFieldHelp(home);
  // The "q" closes the page and must not land in the text, which would otherwise read "abqc".
  for (int k : Typed("ab") + std::vector<int>{K_F1, 'q'} + Typed("c") + std::vector<int>{K_UP}) HeadlessPushKey(k);
  char buf[40] = "";
  // The other exit keys still go back to the caller, which moves on with
  // everything typed before and after the help.
  EXPECT_EQ(EditLine(4, 10, buf, 20, "", HELP_FIELD), EDIT_UP);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}
