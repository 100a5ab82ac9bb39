// Kludge parsing: MSGID, REPLYTO, REPLYADDR, FLAGS, the origin address and
// hostile kludge lines.
#include <gtest/gtest.h>

#include <string>

#include "message/message.h"
#include "support/test_support.h"

namespace {

// A message whose lines are formatted from one buffer, as the loader makes
// the kludge chain and the body (kludges first).
struct Parsed {
  std::string buffer;
  MessageText message;
  Parsed(const std::string& text, word kind, int width = 80) : buffer(text) {
    // A preset that none of the texts contains: finding 1:2/3.4 afterwards means the parser left
    // orig alone, while NETADDR{} means it was cleared.
    message.header.orig = NETADDR{1, 2, 3, 4};
    // release() takes the nodes away from the temporary LineList, which would otherwise free them
    // at the end of this statement.
    message.lines = FormatLines(buffer.data(), width).release();
    Area area;
    area.kind = kind;
    ParseKludges(&message, &area);
  }
};

TEST(ParseKludges, MsgidGivesTheOriginAddressOutsideNetmail) {
  // MSGID and origin line disagree here, 2:5020/1.5 against 1:1/1, so the result shows that MSGID
  // wins.
  Parsed echo("\x01MSGID: 2:5020/1.5 65fa2a3e\rBody\r * Origin: x (1:1/1)\r", AREA_ECHOMAIL);
  EXPECT_STREQ(echo.message.msgid, "2:5020/1.5 65fa2a3e");
  EXPECT_EQ(echo.message.header.orig, (NETADDR{2, 5020, 1, 5}));

  Parsed net("\x01MSGID: 2:5020/1.5 65fa2a3e\rBody\r", AREA_NETMAIL);
  EXPECT_STREQ(net.message.msgid, "2:5020/1.5 65fa2a3e");
  EXPECT_EQ(net.message.header.orig, (NETADDR{1, 2, 3, 4})) << "netmail keeps orig as read";
}

TEST(ParseKludges, OriginLineWhenMsgidGivesNoAddress) {
  struct Case {
    const char* what;
    std::string text;
    NETADDR expected;
  };
  // A MSGID address without a zone does not count, so the origin line decides. There the last pair
  // of parentheses is read and blanks inside are skipped. If no address comes out, orig becomes
  // NETADDR{} instead of keeping the preset.
  const Case cases[] = {
      {"no MSGID", "Body\r--- \r * Origin: Some Node (2:280/1)\rSEEN-BY: 280/1\r",
       NETADDR{2, 280, 1, 0}},
      {"MSGID without zone", "\x01MSGID: 280/1 1234\rBody\r * Origin: N (2:280/7.3)\r",
       NETADDR{2, 280, 7, 3}},
      {"last parentheses, blanks inside", " * Origin: (a) b (  2:5020/9  )\r",
       NETADDR{2, 5020, 9, 0}},
      {"no closing parenthesis", " * Origin: Node (2:280/1\r", NETADDR{}},
      {"parentheses the wrong way", " * Origin: Node )2:280/1(\r", NETADDR{}},
      {"no origin", "Body\r", NETADDR{}},
  };
  for (const Case& c : cases) {
    Parsed p(c.text, AREA_ECHOMAIL);
    EXPECT_EQ(p.message.header.orig, c.expected) << c.what;
  }
  Parsed net("Body\r * Origin: Some Node (2:280/1)\r", AREA_NETMAIL);
  EXPECT_EQ(net.message.header.orig, (NETADDR{1, 2, 3, 4}));
}

TEST(ParseKludges, FlagsDirIsCaseSensitive) {
  struct Case {
    const char* kludge;
    bool direct;
  };
  // The literals are split after \x01 because a hex escape takes in every hex digit that follows,
  // and F is one. The keyword matches in either case, but DIR only in capitals and as a word of
  // its own.
  const Case cases[] = {
      {"\x01" "FLAGS DIR\r", true},      {"\x01" "flags IMM DIR\r", true},
      {"\x01" "FLAGS dir\r", false},     {"\x01" "FLAGS\r", false},
      {"\x01" "FLAGDIR\r", false},       {"\x01" "FLAGSDIR\r", false},
  };
  for (const Case& c : cases) {
    Parsed p(c.kludge, AREA_NETMAIL);
    // Direct is expressed by both bits together; one of them alone does not count.
    EXPECT_EQ((p.message.header.attr & (MSGCRASH | MSGHOLD)) == (MSGCRASH | MSGHOLD), c.direct)
        << c.kludge + 1;
  }
}

TEST(ParseKludges, ReplyToAndReplyAddrMakeAGatedReply) {
  Parsed p("\x01REPLYTO 2:292/854 UUCP\r\x01REPLYADDR   someone@example.org\rBody\r",
           AREA_ECHOMAIL);
  EXPECT_EQ(p.message.replyToAddr, (NETADDR{2, 292, 854, 0}));
  EXPECT_STREQ(p.message.replyToName, "UUCP");
  EXPECT_STREQ(p.message.replyAddr, "someone@example.org");
  EXPECT_TRUE(p.message.textFlags & TEXT_GATEDREPLY);

  // REPLYTO alone still gives the name, but not the gated flag; that takes REPLYADDR as well.
  Parsed noAddr("\x01ReplyTo 2:292/854 UUCP\rBody\r", AREA_ECHOMAIL);
  EXPECT_STREQ(noAddr.message.replyToName, "UUCP");
  EXPECT_FALSE(noAddr.message.textFlags & TEXT_GATEDREPLY);
}

TEST(ParseKludges, LongKludgeTextsAreCutToTheirFields) {
  // At width 80 these kludges would wrap and be shortened by that alone. At 200 the longest,
  // REPLYTO with 165 characters, fits, so the cuts at 79 and 35 come from the fields.
  const std::string longText(150, 'n');  // one line at width 200
  Parsed p("\x01MSGID: " + longText + "\r\x01REPLYTO 2:1/1 " + longText + "\r\x01REPLYADDR " +
               longText + "\r",
           AREA_ECHOMAIL, 200);
  EXPECT_EQ(std::string(p.message.msgid), longText.substr(0, 79));
  EXPECT_EQ(std::string(p.message.replyToName), longText.substr(0, 35));
  EXPECT_EQ(std::string(p.message.replyAddr), longText.substr(0, 79));
}

TEST(ParseKludges, ShortAndHostileKludgeLines) {
  for (const char* text :
       {"\x01MSGID:", "\x01MSGID:\r", "\x01MSGID: \r", "\x01REPLYTO", "\x01REPLYTO \r",
        "\x01REPLYADDR", "\x01" "FLAGS", "\x01" "FLAGS D", "\x01MSGID: 99999999999:-1/x.\r",
        "\x01MSGID: 4294967296:65537/1.1\r", " * Origin: ()", " * Origin: (", " * Origin: )(",
        " * Origin: (\x1b[2J)"}) {
    Parsed p(text, AREA_ECHOMAIL);
    EXPECT_LT(std::string(p.message.msgid).size(), sizeof p.message.msgid);
  }
  // 4294967296 is 2 to the 32nd, so its low 32 bits are zero. The net and node are then dropped
  // along with the zone.
  Parsed wrapped("\x01MSGID: 4294967296:65537/1.1\r", AREA_ECHOMAIL);
  EXPECT_EQ(wrapped.message.header.orig, NETADDR{}) << "a zone that wraps to 0 is no address";
}

// Once the origin address is known the parser stops after 22 lines: a MSGID
// later in the message does not change it.
TEST(ParseKludges, StopsAfter22LinesOnceTheOriginIsKnown) {
  std::string text = "\x01MSGID: 2:1/1 1\r";
  for (int i = 0; i < 30; ++i) text += "line\r";
  Parsed stopped(text + "\x01MSGID: 3:3/3 2\r", AREA_ECHOMAIL);
  EXPECT_EQ(stopped.message.header.orig, (NETADDR{2, 1, 1, 0}));
  EXPECT_STREQ(stopped.message.msgid, "2:1/1 1");

  Parsed early("\x01MSGID: 2:1/1 1\r\x01MSGID: 3:3/3 2\r", AREA_ECHOMAIL);
  EXPECT_EQ(early.message.header.orig, (NETADDR{3, 3, 3, 0}));
}

}  // namespace
