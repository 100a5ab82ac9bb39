/*
 * Checks the two-way mapping between CP437 bytes and Unicode characters. The first two tests walk
 * the byte range and use a small UTF-8 decoder to turn each glyph into a code point, looking for
 * control characters, duplicates and failed round trips. The last pins single glyphs and
 * characters without a byte.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/platform.h"

namespace {

// Decodes one UTF-8 character; the glyph strings hold exactly one.
uint32_t CodePoint(const char* s, size_t* len) {
  const unsigned char* p = (const unsigned char*)s;
  *len = strlen(s);
  // The lead byte gives the length. For U+2554 the bytes E2 95 94 give 0x2000 + 0x540 + 0x14.
  // Four-byte forms are not handled.
  if (p[0] < 0x80) return p[0];
  if ((p[0] & 0xE0) == 0xC0) return (uint32_t)(p[0] & 0x1F) << 6 | (p[1] & 0x3F);
  return (uint32_t)(p[0] & 0x0F) << 12 | (uint32_t)(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
}

TEST(Cp437, NoByteShowsAsAControlCharacter) {
  std::set<uint32_t> seen;
  for (int b = 0; b < 256; b++) {
    size_t len = 0;
    uint32_t cp = CodePoint(Cp437ToUtf8((uint8_t)b), &len);
    ASSERT_GE(len, 1u) << b;
    EXPECT_FALSE(cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) << "byte " << b << " -> U+" << std::hex << cp;
    // Byte 0 is exempt from uniqueness, and the round trip starts at 1 too.
    if (b >= 1) {
      EXPECT_TRUE(seen.insert(cp).second) << "two bytes share U+" << std::hex << cp;
    }
  }
}

TEST(Cp437, GlyphsRoundTrip) {
  for (int b = 1; b < 256; b++) {
    size_t len = 0;
    uint32_t cp = CodePoint(Cp437ToUtf8((uint8_t)b), &len);
    EXPECT_EQ(UnicodeToCp437(cp), b) << "U+" << std::hex << cp;
  }
}

TEST(Cp437, KnownGlyphsAndMissingCharacters) {
  EXPECT_STREQ(Cp437ToUtf8(0x1B), "\u2190");
  EXPECT_STREQ(Cp437ToUtf8(0x01), "\u263A");
  EXPECT_STREQ(Cp437ToUtf8(0x7F), "\u2302");
  EXPECT_STREQ(Cp437ToUtf8(0xB0), "\u2591");
  EXPECT_STREQ(Cp437ToUtf8(0xC9), "\u2554");
  EXPECT_STREQ(Cp437ToUtf8(0x81), "\u00FC");
  EXPECT_STREQ(Cp437ToUtf8('A'), "A");
  EXPECT_EQ(UnicodeToCp437('\r'), '\r');
  EXPECT_EQ(UnicodeToCp437(0x20AC), -1);  // euro sign
  EXPECT_EQ(UnicodeToCp437(0x4E00), -1);
  EXPECT_EQ(UnicodeToCp437(0x03B2), 0xE1);  // beta as sharp s
}

}  // namespace
