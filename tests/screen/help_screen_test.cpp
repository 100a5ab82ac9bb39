/*
 * Builds small help files in a temporary directory, lets ShowHelp display a page on the headless
 * screen and checks the box, the wrapping and the error messages. HelpFile lays out the directory
 * and the pages, Show runs the call and keeps the screen as it stood at the first key read, and
 * the frame row helpers find the box in that copy. Each test resets the screen and writes its
 * file, if it needs one, before it calls Show.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "screen_cells.h"
#include "model/model.h"
#include "support/test_support.h"

namespace {

// Stores v with the low byte first: 5000 (0x1388) becomes 88 13 00 00. It overwrites and does not
// grow the string, so at + 4 must lie within it.
void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) s[at + i] = (char)(v >> (8 * i));
}

// A help file with the given page texts in pages 0, 1, ...
std::string HelpFile(const std::vector<std::string>& pages) {
  // The directory is 20 entries of 8 bytes, offset then length, and unused entries stay zero. The
  // first page starts at offset 160. More than 20 pages would write entries over the page texts.
  std::string file(160, '\0');
  for (size_t i = 0; i < pages.size(); i++) {
    Put32(file, 8 * i, (uint32_t)file.size());
    Put32(file, 8 * i + 4, (uint32_t)pages[i].size());
    file += pages[i];
  }
  return file;
}

struct HelpShown {
  std::vector<std::string> rows;  // the whole screen while the page waited
  // Of the two keys Show queues; 1 means that the box closed on the first key and asked for no
  // other.
  int keysTaken;
};

// The key queue must be empty on entry, since keysTaken is worked out from what is left of the two
// keys pushed here.
HelpShown Show(const TempDir& home, int page) {
  StartUpSettings().homeDir = home.path;
  HelpShown shown;
  HeadlessOnKeyRead([&] {
    // Keeps the first picture only. If no key is read, rows stays empty, which the callers test
    // before they index it.
    if (shown.rows.empty())
      for (int r = 0; r < screenRows; r++) shown.rows.push_back(ScreenRowText(r));
  });
  HeadlessPushKey('k');
  HeadlessPushKey('z');
  ShowHelp(page);
  shown.keysTaken = 2 - (int)HeadlessKeysLeft();
  return shown;
}

// Takes the first row with a top left corner byte, so a background or page text holding 0xDA would
// mislead it. Gives -1 if there is none.
int FirstFrameRow(const HelpShown& s) {
  for (size_t r = 0; r < s.rows.size(); r++)
    if (s.rows[r].find('\xDA') != std::string::npos) return (int)r;
  return -1;
}
int LastFrameRow(const HelpShown& s) {
  for (size_t r = 0; r < s.rows.size(); r++)
    if (s.rows[r].find('\xC0') != std::string::npos) return (int)r;
  return -1;
}

TEST(ShowHelp, FiveLinesOnTwentyFiveRowsAreRows8To16) {
  ResetHeadless();
  StartUpSettings().colors.popFrame = 0x4F;
  TempDir home;
  // Asks for page 1 so that the directory is really used: its text starts at 160 + 9 = 169, behind
  // "page zero".
  WriteFile(home / "kelpo.hlp", HelpFile({"page zero", "Keys:\rUp    previous\rDown  next\rEsc   leave\rlast line here\r"}));
  Scribble();
  Snapshot before = Snap();
  HelpShown s = Show(home, 1);
  ASSERT_FALSE(s.rows.empty());
  // A frame row and a blank row lie above and below the text, so n lines span n + 4 rows: top is
  // (25 - 5 - 3) / 2 = 8, bottom 8 + 5 + 3 = 16.
  EXPECT_EQ(FirstFrameRow(s), 8);
  EXPECT_EQ(LastFrameRow(s), 16);  // the trailing CR gives no empty last line
  // w = 14 ("last line here"): left = (80 - 18) / 2 = 31, right = 31 + 17 = 48.
  EXPECT_EQ(s.rows[8].substr(31, 18), "\xDA" + std::string(16, '\xC4') + "\xBF");
  EXPECT_EQ(s.rows[9].substr(31, 18), "\xB3                \xB3");
  EXPECT_EQ(s.rows[10].substr(31, 18), "\xB3 Keys:          \xB3");
  EXPECT_EQ(s.rows[11].substr(31, 18), "\xB3 Up    previous \xB3");
  EXPECT_EQ(s.rows[14].substr(31, 18), "\xB3 last line here \xB3");
  EXPECT_EQ(s.rows[15].substr(31, 18), "\xB3                \xB3");
  EXPECT_EQ(s.keysTaken, 1);
  EXPECT_TRUE(Snap() == before);
}

TEST(ShowHelp, LongLinesWrapAtTheScreenWidth) {
  ResetHeadless();
  TempDir home;
  std::string para;
  for (int i = 0; i < 30; i++) para += "word" + std::to_string(i) + " ";
  WriteFile(home / "kelpo.hlp", HelpFile({para + "\r" + std::string(100, 'x')}));
  HelpShown s = Show(home, 0);
  int top = FirstFrameRow(s), bottom = LastFrameRow(s);
  // 76 is the screen width less a frame column and a blank on either side.
  std::vector<std::string> lines = WrapHelpText(para + "\r" + std::string(100, 'x'), 76);
  ASSERT_EQ(bottom - top - 3, (int)lines.size());
  for (const std::string& l : lines) EXPECT_LE(l.size(), 76u);
  EXPECT_EQ(s.rows[(size_t)top + 2].substr(2, 76).find("word0 word1"), 0u);
}

TEST(WrapHelpText, CrEndsLinesAndLongLinesBreakAtTheLastBlank) {
  // The blank at a break is dropped, a word wider than the line is cut hard, and LF is skipped. A
  // trailing CR does give an empty last line here; ShowHelp shows no row for it.
  struct Case {
    std::string text;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\rb", 10, {"a", "b"}},
      {"a\r\nb\r", 10, {"a", "b", ""}},
      {"one two three", 7, {"one two", "three"}},
      {"one two three", 8, {"one two", "three"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"ab cdefghij", 4, {"ab", "cdef", "ghij"}},
      {"", 10, {""}},
      {"\r", 10, {"", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapHelpText(c.text, c.width), c.lines) << c.text;
}

TEST(ShowHelp, AZeroByteEndsThePage) {
  ResetHeadless();
  TempDir home;
  // The length is given because a string built from the bare literal would end at the zero byte,
  // and "hidden" would never reach the file.
  WriteFile(home / "kelpo.hlp", HelpFile({std::string("shown\rnot\0hidden", 16)}));
  HelpShown s = Show(home, 0);
  std::string all;
  for (const std::string& r : s.rows) all += r;
  EXPECT_NE(all.find("shown"), std::string::npos);
  EXPECT_NE(all.find("not"), std::string::npos);
  EXPECT_EQ(all.find("hidden"), std::string::npos);
}

TEST(ShowHelp, MissingFileSaysWhichFile) {
  ResetHeadless();
  TempDir home;
  HelpShown s = Show(home, 0);
  ASSERT_FALSE(s.rows.empty());
  EXPECT_NE(s.rows[13].find("Error opening helpfile (" + home.path + "/kelpo.hlp)!"), std::string::npos)
      << s.rows[13];
  EXPECT_EQ(s.keysTaken, 1);
  EXPECT_EQ(ScreenText().find_first_not_of(" \n"), std::string::npos);
}

TEST(ShowHelp, DamagedFilesGiveTheReadError) {
  std::string good = HelpFile({"page"});
  // Ends inside the directory. Entry 0 is still whole, but its offset of 160 lies past the end.
  std::string shortDir = good.substr(0, 100);
  std::string pastEnd = good;
  Put32(pastEnd, 0, 5000);
  std::string tooLong = good;
  Put32(tooLong, 4, 0xFFFFFFFFu);
  std::string lengthOverflow = good;
  // In 32 bits 0xFFFFFFF0 + 0x20 wraps to 0x10, which is below the file size of 164, so a check on
  // the wrapped sum would accept this entry.
  Put32(lengthOverflow, 0, 0xFFFFFFF0u);
  Put32(lengthOverflow, 4, 0x20u);
  struct Case {
    const char* name;
    std::string file;
    int page;
  } cases[] = {
      {"short directory", shortDir, 0}, {"offset past the end", pastEnd, 0},
      {"length past the end", tooLong, 0}, {"offset + length wraps", lengthOverflow, 0},
      {"page out of range", good, 20}, {"negative page", good, -1},
  };
  for (const Case& c : cases) {
    ResetHeadless();
    TempDir home;
    WriteFile(home / "kelpo.hlp", c.file);
    HelpShown s = Show(home, c.page);
    ASSERT_FALSE(s.rows.empty()) << c.name;
    EXPECT_NE(s.rows[13].find("Error reading helpfile!"), std::string::npos) << c.name;
    EXPECT_EQ(s.keysTaken, 1) << c.name;
  }
}

TEST(ShowHelp, AnEmptyPageAndAnUnusedEntryShowAnEmptyBox) {
  ResetHeadless();
  TempDir home;
  WriteFile(home / "kelpo.hlp", HelpFile({"x"}));  // entry 7: offset 0, length 0
  HelpShown s = Show(home, 7);
  // Empty text still wraps to one empty line, so the frame rows are 1 + 3 = 4 apart.
  EXPECT_EQ(LastFrameRow(s) - FirstFrameRow(s), 4);
  EXPECT_EQ(s.keysTaken, 1);
}

TEST(ShowHelp, APageTallerThanTheScreenShowsWhatFits) {
  ResetHeadless();
  TempDir home;
  std::string page;
  // Forty lines would need a box of 44 rows; the frame is held to rows 0 to 24 instead.
  for (int i = 0; i < 40; i++) page += "line " + std::to_string(i) + "\r";
  WriteFile(home / "kelpo.hlp", HelpFile({page}));
  HelpShown s = Show(home, 0);
  EXPECT_EQ(FirstFrameRow(s), 0);
  EXPECT_EQ(LastFrameRow(s), 24);
}

}  // namespace
