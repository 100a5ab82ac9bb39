// Control information, zonegate, direct flag, origin text and the checks on
// finished bodies.
#include <gtest/gtest.h>

#include <string>

#include "message/message.h"
#include "screen/screen.h"
#include "store/store.h"
#include "support/test_support.h"

namespace {

// Pins the exact text of control information, origin lines and finished bodies, since the
// functions under test edit headers and strings in place. The fixture resets the global settings
// and addresses the header from zone 2 to zone 1, which the INTL expectations rely on. A test that
// needs a known serial sets msgidSerial itself. The body checks work on plain strings and do
// without the fixture.
struct ControlInfoTest : ::testing::Test {
  XMSG header;
  void SetUp() override {
    ResetSettings();
    header.orig = NETADDR{2, 280, 5, 0};
    header.dest = NETADDR{1, 123, 4, 0};
  }
};

TEST_F(ControlInfoTest, MsgidSerialsReplyAndIntl) {
  // Each BuildControlInfo call uses the current serial and then advances it, so the order of calls
  // matters: the four calls below give abc0, abc1, abc2 and abc3.
  msgidSerial = 0x1234abc0;
  EXPECT_EQ(BuildControlInfo(nullptr, &header, true), "\x01MSGID: 2:280/5.0 1234abc0");
  EXPECT_EQ(BuildControlInfo(nullptr, &header, true), "\x01MSGID: 2:280/5.0 1234abc1") << "consecutive serials";

  MessageText original;
  strcpy(original.msgid, "1:123/4 deadbeef");
  // The zones differ already in the calls above, yet those carry no INTL; with this flag set,
  // netmail gets it.
  settings.flags |= INTLFORCE;
  EXPECT_EQ(BuildControlInfo(&original, &header, true),
            "\x01MSGID: 2:280/5.0 1234abc2\x01REPLY: 1:123/4 deadbeef\x01INTL 1:123/4 2:280/5");
  EXPECT_EQ(BuildControlInfo(&original, &header, false), "\x01MSGID: 2:280/5.0 1234abc3\x01REPLY: 1:123/4 deadbeef")
      << "echomail never carries INTL";

  // Zero makes the next call take its start from the clock. One second is 16 serials after the
  // shift, so the tolerance of 64 below allows four seconds between the two readings.
  msgidSerial = 0;
  std::string first = BuildControlInfo(nullptr, &header, false);
  uint32_t expected = (uint32_t)((uint64_t)time(nullptr) << 4);
  unsigned long serial = strtoul(first.c_str() + first.rfind(' ') + 1, nullptr, 16);
  EXPECT_NEAR((double)serial, (double)expected, 64.0) << "the first serial is the time shifted by four bits";
}

TEST_F(ControlInfoTest, RoutingKludgesAddedWhereMissing) {
  std::string control = "\x01MSGID: 2:280/5.0 1";
  AddRoutingKludges(&header, &control);
  EXPECT_EQ(control, "\x01MSGID: 2:280/5.0 1\x01INTL 1:123/4 2:280/5");
  header.orig.point = 7;
  header.dest.point = 3;
  control = "\x01INTL 1:123/4 2:280/5\x01MSGID: x";
  AddRoutingKludges(&header, &control);
  // The literal is split after \x01 because F is a hex digit and would otherwise be read as part
  // of the escape.
  EXPECT_EQ(control, "\x01INTL 1:123/4 2:280/5\x01MSGID: x\x01" "FMPT 7\x01TOPT 3");
  AddRoutingKludges(&header, &control);
  EXPECT_EQ(control, "\x01INTL 1:123/4 2:280/5\x01MSGID: x\x01" "FMPT 7\x01TOPT 3") << "nothing twice";
}

TEST_F(ControlInfoTest, Zonegate) {
  struct Case {
    int zonegate;
    dword attr;
    word destZone;
    int answer;  // key for the question, 0 when none may be asked
    bool gated;
  } cases[] = {
      {1, 0, 1, 0, true},          {0, 0, 1, 0, false},         {1, MSGCRASH, 1, 0, false},
      {1, MSGHOLD, 1, 0, false},   {1, MSGFRQ, 1, 0, false},    {1, MSGFILE, 1, 0, false},
      {1, 0, 2, 0, false},         {2, 0, 1, 'y', true},        {2, 0, 1, 'n', false},
  };
  for (const Case& c : cases) {
    ResetSettings();
    settings.zonegate = (uint8_t)c.zonegate;
    XMSG h;
    h.attr = c.attr;
    h.orig = NETADDR{2, 280, 5, 0};
    h.dest = NETADDR{c.destZone, 234, 5, 6};
    std::string control = "\x01MSGID: a\x01INTL 1:234/5 2:280/5\x01PID: p";
    bool asked = false;
    ApplyZonegate(&h, &control, [&] {
      asked = true;
      return c.answer == 'y';
    });
    EXPECT_EQ(asked, c.answer != 0);
    if (c.gated) {
      // The gate address is built from both zones: net 2 is the sender's zone, node 1 the
      // destination's, and point 6 is kept. The real destination survives only in INTL, which
      // moves to the end of the control information.
      EXPECT_EQ(h.dest, (NETADDR{2, 2, 1, 6})) << "zone 2 to 1:234/5 goes to 2:2/1";
      EXPECT_EQ(control, "\x01MSGID: a\x01PID: p\x01INTL 1:234/5 2:280/5");
    } else {
      EXPECT_EQ(h.dest, (NETADDR{c.destZone, 234, 5, 6}));
      EXPECT_EQ(control, "\x01MSGID: a\x01INTL 1:234/5 2:280/5\x01PID: p");
    }
  }
}

TEST_F(ControlInfoTest, DirectFlag) {
  std::string control = "\x01MSGID: a";
  settings.arcmailAttach = 1;
  header.attr = MSGCRASH | MSGPRIVATE;
  ApplyDirectFlag(&header, &control);
  EXPECT_EQ(header.attr, MSGCRASH | MSGPRIVATE);
  // Crash and hold together stand for direct: both bits are cleared, the others stay, and the
  // FLAGS kludge takes their place. Crash alone, or arcmailAttach at 0, leaves the attributes
  // untouched.
  header.attr = MSGCRASH | MSGHOLD | MSGPRIVATE;
  ApplyDirectFlag(&header, &control);
  EXPECT_EQ(header.attr, MSGPRIVATE);
  EXPECT_EQ(control, "\x01MSGID: a\x01" "FLAGS DIR");
  settings.arcmailAttach = 0;
  header.attr = MSGCRASH | MSGHOLD;
  ApplyDirectFlag(&header, &control);
  EXPECT_EQ(header.attr, MSGCRASH | MSGHOLD);
}

TEST_F(ControlInfoTest, OriginTextIsCutToFit) {
  settings.akas[1] = NETADDR{2, 280, 5, 1};
  AreaTexts.origin = std::string(70, 'o');
  std::string text = OriginText(1);
  // The cut is written back to the global origin. 56 is what remains of 79 columns after 11 for "
  // * Origin: " and 12 for the address with its blank and parentheses.
  EXPECT_EQ(AreaTexts.origin.size(), 56u);
  size_t start = text.find(" * Origin: ");
  ASSERT_NE(start, std::string::npos);
  EXPECT_EQ(text.substr(0, start), "\n" TEAR_LINE "\n");
  std::string line = text.substr(start, text.size() - start - 1);
  EXPECT_EQ(line.size(), 79u);
  EXPECT_EQ(line.substr(line.size() - 12), " (2:280/5.1)");
  AreaTexts.origin = "Short";
  EXPECT_STREQ(OriginText(0), "\n" TEAR_LINE "\n * Origin: Short (0:0/0)\n");
}

TEST(BodyChecksTest, TrimTransportLines) {
  struct Case {
    const char* body;
    const char* trimmed;
  } cases[] = {
      {"text\r\rSEEN-BY: 1/2\r\x01PATH: 1/2\r", "text\r"},
      {"text\r * Origin: o (1:2/3)\rSEEN-BY: 1/2 3\r\x01PATH: 1/2\r\x01Via 1:2/3 @2024\r \t\r\n",
       "text\r * Origin: o (1:2/3)\r"},
      {"text\r\x01VIA x\r\x01path lower stays\r", "text\r\x01VIA x\r\x01path lower stays\r"},
      {"SEEN-BY: only\r", "SEEN-BY: only\r"},  // the first line always stays
      {"a\r\n\x8DSEEN-BY: 1\r", "a\r"},
      {"no end", "no end\r"},
  };
  // Trimming runs from the end upwards and stops at the first line that is not transport data or
  // blank, so the lower-case path line also protects what stands above it. A body without a final
  // CR gains one, and the result is the new length.
  for (const Case& c : cases) {
    std::string body = c.body;
    EXPECT_EQ(TrimTransportLines(body), strlen(c.trimmed));
    EXPECT_EQ(body, c.trimmed);
  }
  std::string empty;
  EXPECT_EQ(TrimTransportLines(empty), 0u);
}

TEST(BodyChecksTest, CheckOriginLine) {
  ResetSettings();
  struct Case {
    const char* body;
    bool missing;
    const char* after;
  } cases[] = {
      {"", true, ""},
      {"text\r * Origin: here (2:280/5)\r", false, "text\r * Origin: here (2:280/5)\r"},
      {"text\r * Origin: here (2:280/5) junk\r\r", false, "text\r * Origin: here (2:280/5)\r"},
      {"text\r * Origin: no address\r", true, "text\r * Origin: no address"},
      {"text\r * Origin: open (only\r", true, "text\r * Origin: open (only"},
      {"any words (x)\r", false, "any words (x)\r"},  // ends in ")" and CR
      {"text\r* Origin: (1:2/3) x\r", true, "text\r* Origin: (1:2/3) x"},
  };
  // A true result means no usable origin line. On success, whatever follows the closing
  // parenthesis is replaced by a single CR; on failure the final CR is removed, so the body is
  // changed either way.
  for (const Case& c : cases) {
    std::string body = c.body;
    EXPECT_EQ(CheckOriginLine(body), c.missing) << c.body;
    EXPECT_EQ(body, c.after) << c.body;
  }
  // Starts as true so that the check below proves the call also writes false.
  bool tooLong = true;
  std::string body = "t\r * Origin: here (2:280/5)\r";
  EXPECT_FALSE(CheckOriginLine(body, &tooLong));
  EXPECT_FALSE(tooLong);
  // This line has 11 + 70 + 10 = 91 characters. Excess length is reported only through the flag;
  // the origin still counts as present.
  body = "t\r * Origin: " + std::string(70, 'o') + " (2:280/5)\r\r";
  EXPECT_FALSE(CheckOriginLine(body, &tooLong));
  EXPECT_TRUE(tooLong);
}

TEST(BodyChecksTest, DisableTearAndOrigin) {
  struct Case {
    const char* body;
    const char* after;
  } cases[] = {
      {"t\r--- Tear\r * Origin: o (1:2/3)\r\r", "t\r___ Tear\r - Origin: o (1:2/3)\r\r"},
      {"t\r--- Tear\r", "t\r___ Tear\r"},
      {"t\r * Origin: o (1:2/3)\r", "t\r - Origin: o (1:2/3)\r"},
      {"--- a\rtext\r", "--- a\rtext\r"},
  };
  // One character replaces another, so the body keeps its length. In the last case the tear-like
  // line opens the body with text after it, and it stays as it is.
  for (const Case& c : cases) {
    std::string body = c.body;
    DisableTearAndOrigin(body);
    EXPECT_EQ(body, c.after);
  }
}

}  // namespace
