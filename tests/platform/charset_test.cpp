#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

// "Привет" in the charsets the tests use.
const std::string kCp866 = "\x8F\xE0\xA8\xA2\xA5\xE2";
const std::string kKoi8r = "\xF0\xD2\xC9\xD7\xC5\xD4";
const std::string kUtf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";

// The terminal charset is saved before each test and restored after it, while the code page goes
// back to unset; otherwise one test's choice would change the results of the next.
class Charset : public ::testing::Test {
 protected:
  std::string terminal;
  void SetUp() override { terminal = TerminalCharset(); }
  void TearDown() override {
    ResetLocalCodepage();
    SetTerminalCharset(terminal);
  }
};

TEST_F(Charset, CodepageNamesAreIconvsAndAliasesGetOneName) {
  struct Case {
    const char* given;
    const char* name;
  } cases[] = {
      {"CP437", "CP437"},           {"cp850", "CP850"},           {"CP865", "CP865"},
      {"cp866", "CP866"},           {"IBM866", "CP866"},          {"CP1125", "CP1125"},
      {"CP1251", "CP1251"},         {"WINDOWS-1251", "CP1251"},   {"koi8-r", "KOI8-R"},
      {"KOI8-U", "KOI8-U"},         {"ISO-8859-1", "ISO-8859-1"}, {"latin1", "ISO-8859-1"},
      {"ISO-8859-2", "ISO-8859-2"}, {"ISO-8859-5", "ISO-8859-5"}, {"iso-8859-15", "ISO-8859-15"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetLocalCodepage(c.given)) << c.given;
    EXPECT_EQ(LocalCodepage(), c.name) << c.given;
    EXPECT_TRUE(LocalCodepageSet());
  }
  // Not 8-bit, or not known: refused, and the code page in force stays.
  for (const char* bad : {"UTF-8", "UTF-16", "SHIFT_JIS", "BIG5", "NO-SUCH-CHARSET", ""}) {
    EXPECT_FALSE(SetLocalCodepage(bad)) << bad;
    EXPECT_EQ(LocalCodepage(), "ISO-8859-15") << bad;
  }
  ResetLocalCodepage();
  EXPECT_EQ(LocalCodepage(), "CP437");
  EXPECT_FALSE(LocalCodepageSet());
}

TEST_F(Charset, ReadingConvertsIntoTheLocalCodepage) {
  ASSERT_TRUE(SetLocalCodepage("CP866"));
  // Starts at -1 so that a 0 afterwards proves the call wrote the count.
  int lost = -1;
  EXPECT_EQ(ConvertToLocal(kKoi8r, "KOI8-R", &lost), kCp866);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(ConvertToLocal(kUtf8, "UTF-8", &lost), kCp866);
  EXPECT_EQ(ConvertToLocal("\xCF\xF0\xE8\xE2\xE5\xF2", "CP1251", &lost), kCp866);
  EXPECT_EQ(ConvertToLocal(kCp866, "CP866", &lost), kCp866);
  // An empty charset name means the text is taken as local already.
  EXPECT_EQ(ConvertToLocal(kCp866, "", &lost), kCp866);
  // Latin-1 "café": CP866 has no é.
  EXPECT_EQ(ConvertToLocal("caf\xE9", "ISO-8859-1", &lost), "caf?");
  EXPECT_EQ(lost, 1);
  // Kludge marks, line ends and tabs pass as they are.
  EXPECT_EQ(ConvertToLocal("\x01" "CHRS: KOI8-R 2\r\t\xF0\r", "KOI8-R", &lost), "\x01" "CHRS: KOI8-R 2\r\t\x8F\r");
  EXPECT_EQ(lost, 0);
}

TEST_F(Charset, Utf8IsDecodedStrictly) {
  ASSERT_TRUE(SetLocalCodepage("ISO-8859-1"));
  struct Case {
    std::string in, out;
    int lost;
  } cases[] = {
      {"caf\xC3\xA9", "caf\xE9", 0},
      {"\xC3" "A", "?A", 1},                   // a lead byte without its continuation
      {"\xC0\xAF", "??", 2},                   // overlong '/'
      {"\xE0\x80\xAF", "???", 3},              // overlong, three bytes
      {"\xED\xA0\x80z", "???z", 3},            // a surrogate
      {"\xF4\x90\x80\x80", "????", 4},         // past U+10FFFF
      {"\xF0\x9F\x98\x80!", "?!", 1},          // a character Latin-1 lacks
      {"\xE2\x82\xAC", "?", 1},                // the euro sign
      {"\xC2\x85", "\x85", 0},                 // Latin-1 has the C1 controls; the screen shows '?'
      {"\xA9\xC3\xA9", "?\xE9", 1},            // a stray continuation byte
      {"\xC3\xA9\xC3", "\xE9?", 1},            // cut at the end
  };
  for (const Case& c : cases) {
    int lost = -1;
    EXPECT_EQ(ConvertToLocal(c.in, "UTF-8", &lost), c.out) << c.in;
    EXPECT_EQ(lost, c.lost) << c.in;
  }
}

TEST_F(Charset, WithoutCodepageNothingIsConvertedOrLabelled) {
  std::string bytes;
  for (int b = 1; b < 256; b++) bytes += (char)b;
  int lost = -1;
  EXPECT_EQ(ConvertToLocal(bytes, "", &lost), bytes);
  EXPECT_EQ(ConvertToLocal(bytes, "CP437", &lost), bytes);
  std::string out;
  EXPECT_TRUE(ConvertFromLocal(bytes, "CP437", &out));
  EXPECT_EQ(out, bytes);
  for (int b = 0; b < 256; b++) EXPECT_EQ(LocalGlyph((uint8_t)b), Cp437ToUnicode((uint8_t)b)) << b;
}

TEST_F(Charset, WritingBackIntoACharsetAndTheChrsLine) {
  ASSERT_TRUE(SetLocalCodepage("CP866"));
  std::string out;
  EXPECT_TRUE(ConvertFromLocal(kCp866 + "\r", "UTF-8", &out));
  EXPECT_EQ(out, kUtf8 + "\r");
  EXPECT_TRUE(ConvertFromLocal(kCp866, "KOI8-R", &out));
  EXPECT_EQ(out, kKoi8r);
  // Cyrillic has no byte in Latin-1: the caller is told, nothing is lost.
  EXPECT_FALSE(ConvertFromLocal("ok " + kCp866, "ISO-8859-1", &out));
  EXPECT_TRUE(ConvertFromLocal("plain", "ISO-8859-1", &out));
  EXPECT_EQ(out, "plain");
  ASSERT_TRUE(SetLocalCodepage("ISO-8859-1"));
  ASSERT_TRUE(SetLocalCodepage("KOI8-R"));
  // Text read and written back is the same bytes.
  int lost = -1;
  std::string local = ConvertToLocal(kUtf8, "UTF-8", &lost);
  EXPECT_EQ(local, kKoi8r);
  EXPECT_TRUE(ConvertFromLocal(local, "UTF-8", &out));
  EXPECT_EQ(out, kUtf8);
}

// Folding goes to the capital, and only where that capital is a single byte of the same code page;
// otherwise the byte stays as it is. The same letter thus folds differently by code page: 0xA4 to
// 0x84 in CP866, 0xC4 to 0xE4 in KOI8-R.
TEST_F(Charset, CaseFoldsTheLettersOfTheLocalCodepage) {
  ASSERT_TRUE(SetLocalCodepage("CP866"));
  EXPECT_EQ(FoldCase(0xA4), 0x84);  // д Д
  EXPECT_EQ(FoldCase(0xF1), 0xF0);  // ё Ё
  EXPECT_EQ(FoldCase(0x84), 0x84);
  EXPECT_EQ(FoldCase('q'), 'Q');
  EXPECT_EQ(FoldCase(0xB3), 0xB3);  // a frame piece stays
  EXPECT_EQ(CompareFolded("\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2", "\xA8\xA2\xA0\xAD \xAF\xA5\xE2\xE0\xAE\xA2"), 0);
  // A string does not equal its own beginning: the second lacks the last letter.
  EXPECT_NE(CompareFolded("\x88\xA2\xA0\xAD", "\x88\xA2\xA0"), 0);
  ASSERT_TRUE(SetLocalCodepage("ISO-8859-1"));
  EXPECT_EQ(FoldCase(0xE9), 0xC9);  // é É
  EXPECT_EQ(FoldCase(0xDF), 0xDF);  // ß has no one-letter capital
  EXPECT_EQ(FoldCase(0xFF), 0xFF);  // ÿ's capital is not in Latin-1
  EXPECT_EQ(CompareFolded("Ren\xE9 M\xFCller", "REN\xC9 M\xDCLLER"), 0);
  ASSERT_TRUE(SetLocalCodepage("KOI8-R"));
  EXPECT_EQ(FoldCase(0xC4), 0xE4);  // д Д
  ResetLocalCodepage();
  EXPECT_EQ(FoldCase(0x82), 0x90);  // CP437 é É
}

TEST_F(Charset, ScreenGlyphsOfTheLocalCodepage) {
  ASSERT_TRUE(SetLocalCodepage("KOI8-R"));
  EXPECT_EQ(LocalGlyph(0xC1), 0x0430u);  // а
  // Control bytes keep their CP437 pictures under another code page.
  EXPECT_EQ(LocalGlyph(0x01), Cp437ToUnicode(0x01));
  EXPECT_EQ(LocalGlyph(0x1B), Cp437ToUnicode(0x1B));
  ASSERT_TRUE(SetLocalCodepage("ISO-8859-1"));
  EXPECT_EQ(LocalGlyph(0xE9), 0x00E9u);
  // In Latin-1 these 32 bytes are control characters without a glyph.
  for (int b = 0x80; b < 0xA0; b++) EXPECT_EQ(LocalGlyph((uint8_t)b), (uint32_t)'?') << b;
}

TEST_F(Charset, TheExchangeFileInTheTerminalsCharset) {
  ASSERT_TRUE(SetLocalCodepage("CP866"));
  SetTerminalCharset("UTF-8");
  EXPECT_EQ(LocalToTerminal(kCp866 + "\r\n\t"), kUtf8 + "\r\n\t");
  int lost = -1;
  // The byte order mark at the start is dropped and not counted as lost.
  EXPECT_EQ(TerminalToLocal("\xEF\xBB\xBF" + kUtf8 + "\n", &lost), kCp866 + "\n");
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(TerminalToLocal("caf\xC3\xA9 \xE2\x82\xAC", &lost), "caf? ?");
  EXPECT_EQ(lost, 2);
  SetTerminalCharset("KOI8-R");
  EXPECT_EQ(LocalToTerminal(kCp866), kKoi8r);
  EXPECT_EQ(TerminalToLocal(kKoi8r, &lost), kCp866);
  EXPECT_EQ(lost, 0);
  // The name the C locale gives for plain ASCII: each of the six letters becomes one '?', while
  // the 'a' passes.
  SetTerminalCharset("ANSI_X3.4-1968");
  EXPECT_EQ(LocalToTerminal("a" + kCp866), "a??????");
}

// DecodeKey takes the bytes of one character off the front of the string and returns one local
// byte. D0 94 is U+0414, which CP866 has at 0x84. An incomplete sequence gives -1 and stays in the
// string, so the caller can append what arrives later and ask again.
TEST_F(Charset, TypedCharactersBecomeLocalBytes) {
  ASSERT_TRUE(SetLocalCodepage("CP866"));
  SetTerminalCharset("UTF-8");
  std::string in = "\xD0\x94" "x\xC3\xA9y";  // Д x é y
  EXPECT_EQ(DecodeKey(in, false), 0x84);
  EXPECT_EQ(DecodeKey(in, false), 'x');
  // One call skips the refused character and goes on to the next, so no '?' and no -1 comes
  // between.
  EXPECT_EQ(DecodeKey(in, false), 'y');  // é is refused and dropped
  EXPECT_TRUE(in.empty());
  std::string half = "\xD0";
  EXPECT_EQ(DecodeKey(half, false), -1);
  EXPECT_EQ(half, "\xD0");  // waits for the rest
  half += "\x94";
  EXPECT_EQ(DecodeKey(half, false), 0x84);
  SetTerminalCharset("KOI8-R");
  std::string koi = "\xE4";  // Д
  // In an 8-bit charset one byte is a whole character, so there is nothing to wait for.
  EXPECT_EQ(DecodeKey(koi, false), 0x84);
  // The C locale has no 8-bit bytes: what arrives is taken as UTF-8.
  SetTerminalCharset("ANSI_X3.4-1968");
  std::string plain = "\xD0\x94";
  EXPECT_EQ(DecodeKey(plain, false), 0x84);
}

TEST(CharsetConversion, ToAndFromUtf8KeepEveryCharacterOfEachKind) {
  struct Case {
    const char* charset;
    std::string stored;
    const char* utf8;
    bool back;  // the UTF-8 text goes back byte for byte
  } cases[] = {
      {"ISO-8859-1", "Gr\xFC\xDF" "e", "Grüße", true},
      {"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4", "Привет", true},
      {"CP866", "\x8D\xA8\xAD\xA0", "Нина", true},
      {"SHIFT_JIS", "\x93\xFA\x96\x7B", "日本", true},
      // Bad sequences are one '?' a byte; no way back to them.
      {"UTF-8", "ok \xC3( \xE2\x82 end", "ok ?( ?? end", false},
      {"SHIFT_JIS", "a\xFF" "b", "a?b", false},
  };
  for (const Case& c : cases) {
    int lost = 0;
    EXPECT_EQ(ConvertToUtf8(c.stored, c.charset, &lost), c.utf8) << c.charset;
    EXPECT_EQ(lost > 0, !c.back) << c.charset;
    std::string out;
    EXPECT_EQ(ConvertFromUtf8(c.utf8, c.charset, &out) && out == c.stored, c.back) << c.charset;
  }
  std::string out;
  EXPECT_FALSE(ConvertFromUtf8("Привет", "ISO-8859-1", &out));
}

}  // namespace
