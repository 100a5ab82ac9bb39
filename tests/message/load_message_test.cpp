// Loading messages from real bases: lines and kludges, limits, the received
// mark, and the errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/load_support.h"
#include "support/loaded_message.h"
#include "message/message.h"

namespace {

// Loads messages by number from bases on disk and compares what LoadMessage returns with what was
// stored: lengths, addresses, the line chain and the bytes left out. Each test first copies or
// writes a base under dir and opens it, because LoadMessage reads through the shared handle.
// Loaded holds the result, and its message is checked for null before anything is read through it.
// The third argument of LoadMessage chooses between formatted lines and the raw body, and the last
// sets the width.
TEST_F(LoadMessageTest, EchoFixtureKludgesInFrontThenTheClassifiedBody) {
  std::string path = CopySquishFixture(dir, "echo");
  ASSERT_TRUE(Open(path, MSGTYPE_SQUISH));
  Area area = MakeArea(path, MSGTYPE_SQUISH, AREA_ECHOMAIL);
  Loaded m(LoadMessage(1, handle, true, &area, 80));
  ASSERT_TRUE(m.message);
  EXPECT_EQ(m->uid, 1u);
  // The nine body lines have 162 characters and one end byte each, which makes 171. The three
  // kludges take 25, 20 and 14 bytes with their \x01, which makes 59 with nothing between them.
  EXPECT_EQ(m->bodyLength, 171u);
  EXPECT_EQ(m->controlLength, 59u);
  EXPECT_STREQ(m->msgid, "2:5020/2 65bb6a00");
  EXPECT_EQ(m->header.orig, (NETADDR{2, 5020, 2, 0}));

  std::vector<std::pair<std::string, uint8_t>> expected = {
      {"\x01MSGID: 2:5020/2 65bb6a00", LINE_KLUDGE},
      {"\x01PID: TestTosser 1.0", LINE_KLUDGE},
      {"\x01" "CHRS: CP437 2", LINE_KLUDGE},
      {"Hello all,", LINE_NORMAL},
      {"", LINE_NORMAL},
      {"This is the first message in this echo.", LINE_NORMAL},
      {"Lines end with CR only.", LINE_NORMAL},
      {"", LINE_NORMAL},
      {"--- TestEditor 1.0", LINE_TEAR},
      {" * Origin: Test Origin Node (2:5020/2)", LINE_ORIGIN},
      {"SEEN-BY: 5020/1 2 3", LINE_KLUDGE},
      // the tosser stored the body without its NUL: the last CR is lost
      {"\x01PATH: 5020/2 1", LINE_KLUDGE},
  };
  auto lines = m.lines();
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i]->text, expected[i].first) << i;
    EXPECT_EQ(Kind(lines[i]), expected[i].second) << i;
  }
  // Kludge lines point into kludgeText and body lines into body. The two chains are joined by next
  // only, so walking back from the body stops at its first line.
  EXPECT_GE(lines[0]->text, m->kludgeText);
  EXPECT_GE(lines[3]->text, m->body);
  EXPECT_LT(lines[3]->text, m->body + m->bodyLength);
  EXPECT_EQ(lines[3]->prev, nullptr) << "the body chain is a formatted buffer of its own";
}

TEST_F(LoadMessageTest, EmptyBodyNoControlAndSoftCarriageReturns) {
  std::string path = CopySquishFixture(dir, "echo");
  ASSERT_TRUE(Open(path, MSGTYPE_SQUISH));
  Area area = MakeArea(path, MSGTYPE_SQUISH, AREA_ECHOMAIL);

  // An empty body still yields one empty normal line, so a walk over the lines finds a body line
  // after the kludge.
  Loaded empty(LoadMessage(8, handle, true, &area, 80));
  ASSERT_TRUE(empty.message);
  auto lines = empty.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Kind(lines[0]), LINE_KLUDGE);
  EXPECT_STREQ(lines[1]->text, "");
  EXPECT_EQ(Kind(lines[1]), LINE_NORMAL);
  EXPECT_EQ(lines[1]->next, nullptr);

  Loaded plain(LoadMessage(7, handle, true, &area, 80));
  ASSERT_TRUE(plain.message);
  EXPECT_EQ(plain->kludgeText, nullptr);
  EXPECT_STREQ(plain->lines->text, "This message has no kludges at all.");

  Loaded soft(LoadMessage(3, handle, true, &area, 80));
  ASSERT_TRUE(soft.message);
  bool found = false;
  for (Line* l : soft.lines()) {
    // No line may keep a 0x8D, and the expected line must also turn up, so losing the whole line
    // would not pass.
    EXPECT_EQ(std::strchr(l->text, '\x8d'), nullptr);
    if (std::strcmp(l->text, "Soft CR byte: |") == 0) found = true;
  }
  EXPECT_TRUE(found);
}

TEST_F(LoadMessageTest, WithoutLinesTheBodyStaysAsRead) {
  std::string path = dir / "raw";
  ASSERT_TRUE(WriteBase(path, {Stored("All", std::string("one\r\ntwo\x8d\r", 11) + '\0')}));
  ASSERT_TRUE(Open(path, MSGTYPE_SQUISH));
  Loaded raw(LoadMessage(1, handle, false, nullptr, 80));
  ASSERT_TRUE(raw.message);
  EXPECT_EQ(raw->lines, nullptr);
  EXPECT_STREQ(raw->body, "one\r\ntwo\x8d\r");

  // The same message again, now formatted: the LF after the first CR and the 0x8D before the
  // second are gone. Both loads pass a null area, which is allowed.
  Loaded formatted(LoadMessage(1, handle, true, nullptr, 80));
  ASSERT_TRUE(formatted.message);
  ASSERT_TRUE(formatted->lines && formatted->lines->next);
  EXPECT_STREQ(formatted->lines->text, "one");
  EXPECT_STREQ(formatted->lines->next->text, "two");
}

TEST_F(LoadMessageTest, LinesAreFormattedAtTheWidthAsked) {
  std::string paragraph;
  // The words have 5 or 6 characters, 690 in all with their blanks, so the text wraps even at 132.
  // A line ends when a blank and the next word, at most 7 columns, no longer fit, which is why the
  // longest must come within 8 of the width.
  for (int i = 0; i < 100; ++i) paragraph += "word" + std::to_string(i) + " ";
  std::string path = dir / "wide";
  ASSERT_TRUE(WriteBase(path, {Stored("All", paragraph + "\r")}));
  ASSERT_TRUE(Open(path, MSGTYPE_SQUISH));
  Area area = MakeArea(path, MSGTYPE_SQUISH, AREA_ECHOMAIL);
  for (int width : {40, 80, 132}) {
    SCOPED_TRACE(width);
    Loaded m(LoadMessage(1, handle, true, &area, width));
    ASSERT_TRUE(m.message);
    size_t longest = 0;
    for (Line* l : m.lines()) longest = std::max(longest, std::strlen(l->text));
    EXPECT_LE(longest, (size_t)width);
    EXPECT_GT(longest, (size_t)width - 8) << "the lines fill the width";
  }
}

TEST_F(LoadMessageTest, MsgDirectoryFixture) {
  std::string path = dir / "echomail";
  CopyTestData("fixtures/msg/echomail", path);
  ASSERT_TRUE(Open(path, MSGTYPE_SDM | MSGTYPE_ECHO));
  Area area = MakeArea(path, MSGTYPE_SDM | MSGTYPE_ECHO, AREA_ECHOMAIL);
  int loaded = 0;
  for (dword n : MsgListNumbers(handle)) {
    Loaded m(LoadMessage(n, handle, true, &area, 80));
    ASSERT_TRUE(m.message) << n;
    EXPECT_EQ(m->uid, n) << "a *.MSG message's uid is its number";
    ASSERT_TRUE(m->lines);
    ++loaded;
  }
  // Without this an empty list of numbers would pass, since the loop would check nothing.
  EXPECT_GT(loaded, 0);
}

}  // namespace
