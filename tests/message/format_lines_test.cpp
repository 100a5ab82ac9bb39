// Line formatting: breaking, modifiers, classification of tear, origin,
// SEEN-BY, quote and kludge lines, and the progress calls on long messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "message/message.h"
#include "support/test_support.h"

namespace {

// Feeds literal texts to FormatLines at chosen widths and checks the list of Line nodes that comes
// back: where the text is cut, which flag bits a line carries and how the nodes are linked. The
// formatter works in place, so Formatted keeps its own copy of the text beside the list, and the
// lines point into that copy. Tests read the list through lines() or texts(), which follow next
// from the first node, and use Kind where only the classification matters.
struct Formatted {
  // Declared before first, so it is destroyed after the list. A short std::string keeps its
  // characters inside the object, so moving a Formatted would leave the lines pointing at the old
  // place.
  std::string buffer;  // FormatLines writes into it
  LineList first;
  Formatted(const std::string& text, int width) : buffer(text) { first = FormatLines(buffer.data(), width); }
  std::vector<Line*> lines() const {
    std::vector<Line*> all;
    for (Line* l = first.get(); l; l = l->next) all.push_back(l);
    return all;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> all;
    for (Line* l : lines()) all.emplace_back(l->text);
    return all;
  }
};

// A line has exactly one kind bit, but LINE_HARDEND and LINE_HASTAB may be set beside it; the mask
// removes them.
uint8_t Kind(const Line* l) { return l->lineFlags & LINE_KINDS; }

TEST(FormatLines, EmptyBufferGivesOneEmptyNormalLine) {
  Formatted f("", 80);
  ASSERT_NE(f.first, nullptr);
  EXPECT_EQ(f.first->next, nullptr);
  EXPECT_EQ(f.first->prev, nullptr);
  EXPECT_STREQ(f.first->text, "");
  EXPECT_EQ(f.first->lineFlags, LINE_NORMAL);
}

TEST(FormatLines, LinesAreSlicesOfTheBufferAndLinkedBothWays) {
  Formatted f("one\rtwo\rthree", 80);
  auto lines = f.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]->text, f.buffer.data());
  EXPECT_EQ(lines[1]->text, f.buffer.data() + 4);
  EXPECT_EQ(lines[2]->text, f.buffer.data() + 8);
  EXPECT_EQ(lines[1]->prev, lines[0]);
  EXPECT_EQ(lines[2]->prev, lines[1]);
  EXPECT_EQ(lines[0]->lineFlags, LINE_NORMAL | LINE_HARDEND);
  EXPECT_EQ(lines[2]->lineFlags, LINE_NORMAL);  // ended by the end of text, not by CR
}

TEST(FormatLines, BreakRulesAtTheWidth) {
  struct Case {
    const char* what;
    std::string text;
    int width;
    std::vector<std::string> expected;
  };
  const std::string a80(80, 'a');
  // Running digits and letters show which character a cut loses. With 81 digits at width 80,
  // offsets 0 to 77 stay, the '8' at 78 is lost and the next line is "90".
  std::string noBlanks81, noBlanks200;
  for (int i = 0; i < 81; ++i) noBlanks81 += char('0' + i % 10);
  for (int i = 0; i < 200; ++i) noBlanks200 += char('a' + i % 26);
  // The 200 letters give offsets 0 to 77, 79 to 156 and 158 to 199. The 70 x, a blank and 15 y
  // need 86 columns, so the blank at offset 70 becomes the break and lands in neither line.
  const Case cases[] = {
      {"exactly the width, then CR", a80 + "\r", 80, {a80, ""}},
      {"one more than the width, no blank: W-2 kept, the next starts at the 80th",
       noBlanks81,
       80,
       {noBlanks81.substr(0, 78), noBlanks81.substr(79)}},
      {"a long word is cut again and again, each cut losing one character",
       noBlanks200,
       80,
       {noBlanks200.substr(0, 78), noBlanks200.substr(79, 78), noBlanks200.substr(158)}},
      {"breaks at the last blank", std::string(70, 'x') + " " + std::string(15, 'y'), 80,
       {std::string(70, 'x'), std::string(15, 'y')}},
      {"a wider screen keeps the line whole", a80 + "bbbb", 132, {a80 + "bbbb"}},
  };
  for (const Case& c : cases) {
    Formatted f(c.text, c.width);
    EXPECT_EQ(f.texts(), c.expected) << c.what;
  }
}

TEST(FormatLines, TabCountsThreeColumnsAndMarksTheLine) {
  // 38 + 3 + 39 = 80 columns: fits; one more character wraps at the tab.
  Formatted fits(std::string(38, 'x') + "\t" + std::string(39, 'y') + "\r", 80);
  auto lines = fits.lines();
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(std::strlen(lines[0]->text), 78u);
  EXPECT_EQ(lines[0]->lineFlags, LINE_NORMAL | LINE_HASTAB | LINE_HARDEND);

  // 38 + 3 + 40 = 81 columns, one too many. The tab is consumed as the break, like a blank, yet
  // the line it ended still reports LINE_HASTAB.
  Formatted wraps(std::string(38, 'x') + "\t" + std::string(40, 'y') + "\r", 80);
  auto texts = wraps.texts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], std::string(38, 'x'));
  EXPECT_EQ(texts[1], std::string(40, 'y'));
  EXPECT_TRUE(wraps.first->lineFlags & LINE_HASTAB);
}

// Words carried over to the next line count for its width, so no wrapped
// line grows beyond the screen.
TEST(FormatLines, WrappedParagraphsNeverExceedTheWidth) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += (i % 7 ? "word " : "longerword ");
  for (int width : {80, 100, 132, 200}) {
    Formatted f(text, width);
    // Each break consumes one blank, so a blank after each line rebuilds the text. The last line
    // gets one too, hence the extra blank in the expectation.
    std::string joined;
    for (Line* l : f.lines()) {
      EXPECT_LE((int)std::strlen(l->text), width) << "width " << width;
      joined += l->text;
      joined += ' ';
    }
    EXPECT_EQ(joined, text + " ") << "nothing lost at width " << width;
  }
}

TEST(FormatLines, TearOriginAndSeenBy) {
  Formatted f(
      "Hello\r\r--- Editor 1.0\r * Origin: Some Node (2:280/1)\rSEEN-BY: 280/1 2\r"
      "SEEN-BY: 280/3\r",
      80);
  auto lines = f.lines();
  ASSERT_EQ(lines.size(), 6u) << "the empty line after the origin is dropped";
  EXPECT_EQ(lines[0]->lineFlags, LINE_NORMAL | LINE_HARDEND);
  EXPECT_EQ(lines[1]->lineFlags, LINE_NORMAL | LINE_HARDEND);
  // These compare the whole flag byte: tear, origin and SEEN-BY lines carry no LINE_HARDEND
  // although a CR ended them.
  EXPECT_EQ(lines[2]->lineFlags, LINE_TEAR);
  EXPECT_EQ(lines[3]->lineFlags, LINE_ORIGIN);
  EXPECT_EQ(lines[4]->lineFlags, LINE_KLUDGE);
  EXPECT_EQ(lines[5]->lineFlags, LINE_KLUDGE);
  EXPECT_EQ(lines[5]->next, nullptr);
}

TEST(FormatLines, WithoutOriginNothingIsTearOrSeenBy) {
  Formatted f("Text\r--- Editor\rSEEN-BY: 280/1\r", 80);
  auto lines = f.lines();
  ASSERT_EQ(lines.size(), 4u) << "the empty last line stays without an origin";
  for (Line* l : lines) EXPECT_EQ(Kind(l), LINE_NORMAL) << l->text;
}

TEST(FormatLines, LastOriginWinsAndKeepsItsTab) {
  Formatted f(" * Origin: first (1:1/1)\r * Origin:\tsecond (2:2/2)\rSEEN-BY: 2/2", 80);
  auto lines = f.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(Kind(lines[0]), LINE_NORMAL);
  EXPECT_EQ(lines[1]->lineFlags, LINE_ORIGIN | LINE_HASTAB);
  EXPECT_EQ(lines[2]->lineFlags, LINE_KLUDGE);
}

TEST(FormatLines, AnOriginTextBrokenByWrappingIsNoOriginLine) {
  Formatted f(" * Origin: Node (1:1/1)", 8);
  auto lines = f.lines();
  ASSERT_GE(lines.size(), 2u);
  // Within the first 8 columns the last blank is at offset 2, so the line breaks there and no
  // piece begins with the whole origin marker.
  EXPECT_STREQ(lines[0]->text, " *");
  for (Line* l : lines) EXPECT_EQ(Kind(l), LINE_NORMAL) << l->text;
}

TEST(FormatLines, KludgeClassification) {
  // 101 bytes without a blank: at width 80 the first line keeps 78, one is lost and 22 go to the
  // second. That line has no \x01 of its own and counts as a kludge because no CR ended the first.
  const std::string longKludge = "\x01" + std::string(100, 'K');
  Formatted f(longKludge + "\rafter\r\x01" "SHORT\rnext\r> quoted\r", 80);
  auto lines = f.lines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(Kind(lines[0]), LINE_KLUDGE);
  EXPECT_FALSE(lines[0]->lineFlags & LINE_HARDEND);
  EXPECT_EQ(Kind(lines[1]), LINE_KLUDGE) << "a wrapped kludge continues";
  EXPECT_EQ(Kind(lines[2]), LINE_NORMAL) << "a kludge ended by CR does not continue";
  EXPECT_EQ(Kind(lines[3]), LINE_KLUDGE);
  EXPECT_EQ(Kind(lines[4]), LINE_NORMAL);
  EXPECT_EQ(Kind(lines[5]), LINE_QUOTE);
}

TEST(IsQuoteLine, FirstSevenCharacters) {
  struct Case {
    const char* text;
    bool quote;
  };
  // The '>' must be among the first seven characters, and a '<' before it rules the line out.
  const Case cases[] = {
      {"> plain", true},      {" > blank first", true}, {"AB> initials", true},
      {"123456> seventh", true}, {"1234567> eighth", false}, {"<a> tag first", false},
      {"a<b>c", false},       {"no marker", false},     {"", false},
      {">", true},            {"x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsQuoteLine(c.text), c.quote) << '"' << c.text << '"';
}

int progressCalls = 0;
void CountProgress() { ++progressCalls; }

TEST(FormatLines, ProgressFromThe101stLineOn) {
  for (int cols : {80, 132}) {
    // 100 lines make no call, the 101st makes the first, and by the 151st there has been a second.
    for (int count : {100, 101, 151}) {
      std::string text;
      for (int i = 0; i < count; ++i) text += "x\r";
      text.pop_back();  // exactly `count` lines
      std::string buffer = text;
      progressCalls = 0;
      LineList first = FormatLines(buffer.data(), cols, CountProgress);
      int made = 0;
      for (Line* l = first.get(); l; l = l->next) ++made;
      ASSERT_EQ(made, count);
      EXPECT_EQ(progressCalls, count == 100 ? 0 : count == 101 ? 1 : 2) << count << " lines, " << cols << " columns";
    }
  }
}

TEST(FormatLines, HostileBytesStayInsideTheBuffer) {
  std::string all;
  for (int round = 0; round < 3; ++round)
    for (int c = 1; c < 256; ++c) all += char(c);
  for (const std::string& text :
       {all, std::string("\x01"), std::string(" "), std::string("\r"), std::string("\t\t\t"),
        std::string(500, '\t'), std::string(" * Origin:"), std::string("\x1b[2J\x1b]0;x\x07")}) {
    // At widths 1 and 3 the "width minus 2" of a forced cut is -1 and 1, where a formatter could
    // step backwards or stand still.
    for (int width : {1, 3, 80, 200}) {
      Formatted f(text, width);
      const char* begin = f.buffer.data();
      const char* end = begin + f.buffer.size();
      for (Line* l : f.lines()) {
        EXPECT_GE(l->text, begin);
        // Equal to end is allowed: an empty last line points at the string's terminating NUL.
        EXPECT_LE(l->text, end);
        EXPECT_EQ(__builtin_popcount(l->lineFlags & LINE_KINDS), 1);
      }
    }
  }
}

}  // namespace
