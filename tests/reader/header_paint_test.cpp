// The header rows, the reply-link field and the status line on real screens
// of 80 and 132 columns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/headless.h"
#include "support/load_support.h"
#include "reader/reader.h"

namespace {

// Pairs a real base of 20 messages with a message header filled in by hand. The base serves to
// look up reply links and the current message; the painted names, addresses and date come from the
// header alone.
class HeaderPaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHeadless(25, 80);
    path = dir / "links";
    std::vector<StoredMessage> messages;
    for (int i = 0; i < 20; ++i) messages.push_back(Stored("All", "Body\r"));
    ASSERT_TRUE(WriteBase(path, messages));
    handle = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    ASSERT_TRUE(handle);
    std::strcpy(message.header.from, "Alice Example");
    std::strcpy(message.header.to, "Sysop Name");
    std::strcpy(message.header.subj, "Hello");
    message.header.orig = NETADDR{2, 5020, 2, 0};
    message.header.dest = NETADDR{1, 234, 56, 7};
    // The date is packed as years since 1980 from bit 9, the month from bit 5 and the day below:
    // 25 * 512 + 3 * 32 + 1 = 12897. The time stays 0, which paints as 00:00.
    message.header.date_written.date = word((25 << 9) | (3 << 5) | 1);  // 1 March 2005
    message.header.attr = MSGPRIVATE | MSGLOCAL;
  }
  void TearDown() override {
    if (handle) MsgCloseArea(handle);
  }
  TempDir dir;
  std::string path;
  MSGA* handle = nullptr;
  MessageText message;
};

TEST_F(HeaderPaintTest, ReplyLinkField) {
  struct Case {
    const char* what;
    UMSGID replyto;
    std::vector<UMSGID> replies;
    std::string text;
  };
  // The back link is right-aligned in four columns and followed by \x11; \x10 comes before the
  // replies, and both places are blank without a link. Ids that are not in the base of 20
  // messages, such as 77 and 99, are dropped. The literals are split because a hex escape would
  // take the digits after it as its own.
  const Case cases[] = {
      {"back and forward", 12, {15, 17}, std::string("  12\x11\x10") + "15 17 "},
      {"forward only", 0, {15, 17}, std::string("     \x10") + "15 17 "},
      {"back only", 3, {}, std::string("   3\x11 ")},
      {"none", 0, {}, "      "},
      {"unknown ids are left out", 99, {15, 0, 77, 17}, std::string("     \x10") + "15 17 "},
  };
  for (const Case& c : cases) {
    message.header.replyto = c.replyto;
    // The cases share one message, so replies of the case before must not stay behind.
    for (UMSGID& r : message.header.replies) r = 0;
    for (size_t i = 0; i < c.replies.size(); ++i) message.header.replies[i] = c.replies[i];
    EXPECT_EQ(ReplyLinkText(&message, handle), c.text) << c.what;
  }
}

TEST_F(HeaderPaintTest, HeaderRowsAndDestinationOnlyForNetmail) {
  for (bool netmail : {false, true}) {
    ResetHeadless(25, 80);
    PaintHeader(&message, netmail, false);
    // 24 characters of label and date, 15 and 33 blanks and 8 of attributes fill the 80 columns,
    // so the attributes end at the right edge.
    EXPECT_EQ(ScreenRowText(0), "Date : Mar 01 '05, 00:00" + std::string(15, ' ') +
                                    std::string(41 - 8, ' ') + "Pvt Loc ");
    EXPECT_EQ(ScreenRowText(1).substr(0, 20), "From : Alice Example");
    EXPECT_EQ(ScreenRowText(1).substr(50), "2:5020/2.0" + std::string(20, ' '));
    EXPECT_EQ(ScreenRowText(2).substr(0, 17), "To   : Sysop Name");
    // The destination address is painted for netmail only; otherwise its 30 columns are blank.
    EXPECT_EQ(ScreenRowText(2).substr(50), netmail ? "1:234/56.7" + std::string(20, ' ')
                                                   : std::string(30, ' '));
    EXPECT_EQ(ScreenRowText(3).substr(0, 12), "Subj : Hello");
    EXPECT_EQ(ScreenRowText(4), std::string(80, '\xC4'));
    EXPECT_EQ(ScreenAttrAt(4, 0), settings.colors.msgLine);
    EXPECT_EQ(ScreenAttrAt(2, 7), settings.colors.msgHeader);
  }
}

TEST_F(HeaderPaintTest, AddresseeHighlightAndWideScreen) {
  ResetHeadless(30, 132);
  StartUpSettings().colors.msgSpecial = 0x4F;
  PaintHeader(&message, false, true);
  // Columns 7 to 16 hold the ten letters of "Sysop Name"; the highlight stops right after them.
  for (int col = 7; col < 17; ++col) EXPECT_EQ(ScreenAttrAt(2, col), 0x4F) << col;
  EXPECT_EQ(ScreenAttrAt(2, 17), settings.colors.msgHeader);
  EXPECT_EQ(ScreenRowText(4), std::string(132, '\xC4'));
  EXPECT_EQ(ScreenRowText(0).substr(72, 8), "Pvt Loc ") << "attributes end at column 79";
}

TEST_F(HeaderPaintTest, StatusLineIsFilledToTheScreenWidth) {
  for (int cols : {80, 132}) {
    ResetHeadless(25, cols);
    Area area = MakeArea(path, MSGTYPE_SQUISH, AREA_ECHOMAIL);
    area.description = "A test echo";
    area.highMsg = 20;
    // Opening message 7 makes it the area's current message, and it remains so after the close.
    // The status line takes its number from there.
    MSGH* msg = MsgOpenMsg(handle, MOPEN_READ, 7);
    ASSERT_TRUE(msg);
    MsgCloseMsg(msg);
    message.header.replyto = 0;
    message.header.replies[0] = 15;
    PaintStatusLine(&message, &area, handle);
    // 17 characters of area name, 22 blanks and 41 of counters make exactly 80; a wider screen
    // gets only blanks after them.
    std::string expected = "Area: A test echo" + std::string(22, ' ') +
                           "      100%  Current:     7, high:    20  ";
    ASSERT_EQ(expected.size(), 80u);
    expected.resize((size_t)cols, ' ');
    EXPECT_EQ(ScreenRowText(24), expected) << cols;
    EXPECT_EQ(ScreenAttrAt(24, cols - 1), settings.colors.msgBar);
    // The status line also paints the reply links, into row 0 from column 26.
    EXPECT_EQ(ScreenRowText(0).substr(26, 9), std::string("     \x10") + "15 ");
  }
}

}  // namespace

namespace {

TEST(StatusLine, ALongLinkFieldStopsAtTheRowEnd) {
  ResetHeadless(25, 80);
  TempDir dir;
  std::string path = CopySquishFixture(dir, "big");
  MSGA* handle = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_TRUE(handle);
  MessageText message;
  message.header.replyto = 4321;
  // Ten ids of four digits, 4990 to 4999, each take five columns with their blank.
  for (int i = 0; i < 10; ++i) message.header.replies[i] = UMSGID(4990 + i);
  std::string field = ReplyLinkText(&message, handle);
  EXPECT_EQ(field.substr(0, 6), std::string("4321\x11\x10"));
  EXPECT_EQ(field.size(), 6u + 10u * 5u);
  Area area = MakeArea(path, MSGTYPE_SQUISH, AREA_ECHOMAIL);
  PaintStatusLine(&message, &area, handle);
  // The field has 6 + 50 = 56 characters but only 80 - 26 = 54 columns are left, so the last 9 of
  // 4999 and the blank after it are cut off.
  EXPECT_EQ(ScreenRowText(0).substr(26), field.substr(0, 54));
  EXPECT_EQ(ScreenRowText(1), std::string(80, ' ')) << "nothing ran on into row 1";
  MsgCloseArea(handle);
}

}  // namespace
