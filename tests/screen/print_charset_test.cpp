/*
 * Checks which code page a byte is shown in: text follows the local one, while frames, marks and
 * help pages are CP437. KOI8-R is used because it gives the same bytes quite different characters.
 */
#include <gtest/gtest.h>

#include "model/model.h"
#include "screen/screen.h"
#include "support/test_support.h"

namespace {

TEST(PrintCharset, TextShowsInTheLocalCodepageAndMarksInCp437) {
  ASSERT_TRUE(SetLocalCodepage("KOI8-R"));
  TermOpenHeadless(25, 80);
  // 0xC4 is "д" as text and a line piece as a mark.
  PrintAt(0, 0, 7, "\xC4\xE4\x01");
  PrintMarks(0, 3, 7, "\xC4\xDA");
  // The same byte by both ways: PutChar treats it as text and shows a Cyrillic letter, PutCell
  // shows the CP437 line piece.
  PutChar(0, 5, 7, 0xC1);
  PutCell(0, 6, 7, 0xC1);
  DrawFrame(1, 0, 3, 5, 0, 7);
  FillRect(4, 0, 4, 1, 7, 0xB1);
  EXPECT_EQ(ScreenRowUtf8(0).substr(0, 18),
            "\xD0\xB4\xD0\x94\xE2\x98\xBA\xE2\x94\x80\xE2\x94\x8C\xD0\xB0\xE2\x94\xB4");
  EXPECT_EQ(ScreenRowText(1).substr(0, 6), "\xDA\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(ScreenRowText(2).substr(0, 6), "\xB3    \xB3");
  EXPECT_EQ(ScreenRowText(4).substr(0, 2), "\xB1\xB1");
  // Cyrillic has no CP437 byte.
  EXPECT_EQ(ScreenRowText(0).substr(0, 2), "??");
  // The code page is shared by the whole process and would carry over into later tests.
  ResetLocalCodepage();
}

}  // namespace

namespace {

TEST(PrintCharset, HelpPagesAreCp437WhateverTheLocalCodepage) {
  TempDir dir;
  // The literal is split because "\xE1e" would be read as one longer hex escape. In CP437 0x81 is
  // ü and 0xE1 is ß.
  std::string page = "Keys \xC4\xC4 Gr\x81\xE1" "e";
  std::string file(160, '\0');
  auto le32 = [&file](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) file[at + i] = (char)(v >> (8 * i));
  };
  le32(0, 160);
  le32(4, (uint32_t)page.size());
  WriteFile(dir / "kelpo.hlp", file + page);
  ResetHeadless(25, 80);
  StartUpSettings().homeDir = dir.path;
  ASSERT_TRUE(SetLocalCodepage("KOI8-R"));
  std::string shown;
  HeadlessOnKeyRead([&shown] {
    for (int r = 0; r < 25 && shown.empty(); r++)
      if (ScreenRowUtf8(r).find("Keys") != std::string::npos) shown = ScreenRowUtf8(r);
  });
  HeadlessPushKey(K_ESC);
  ShowHelp(0);
  // The hook refers to the local string, so it is removed before the test returns.
  HeadlessOnKeyRead(nullptr);
  ResetLocalCodepage();
  EXPECT_NE(shown.find("Keys ── Grüße"), std::string::npos) << shown;
}

}  // namespace
