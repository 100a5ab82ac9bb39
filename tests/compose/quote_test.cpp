// Quoting, greetings and the exchange file texts, from messages loaded out of
// a real Squish base.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <string>
#include <vector>

#include "compose/compose.h"
#include "message/message.h"
#include "screen/screen.h"
#include "support/load_support.h"
#include "support/test_support.h"

namespace {

// Checks the texts Kelpo hands to the editor and the header of a reply, mostly by comparing them
// with exact strings. A body is stored in a Squish base in a temporary directory, opened through
// the message API and loaded with its lines; that loaded message then goes to the quoting
// functions. Settings, area texts and the local code page are shared by the whole process, so the
// fixture sets the first two afresh before its tests. Initials and greetings need no base and are
// tested directly.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // An empty line between two line feeds is kept as an empty string, but a final line feed adds
  // none, so indexes into the result match the text's lines.
  for (size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
    lines.push_back(text.substr(start, lf - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Holds one open area and one loaded message at a time. TearDown closes the area before the
// members are destroyed, and dir, declared first, goes last, so the base files outlive their
// handle.
struct QuoteTest : ::testing::Test {
  TempDir dir;
  Area area;
  MSGA* handle = nullptr;
  MessagePtr held;  // owns message
  MessageText* message = nullptr;

  void SetUp() override {
    ResetHeadless();
    MINF minf;
    minf.def_zone = 2;
    MsgOpenApi(&minf);
    StartUpSettings().akas[0] = NETADDR{2, 280, 5, 0};
    TestRun().currentAkaIndex = 0;
    AreaTexts = AreaTextsRecord{};
    AreaTexts.repHello = "Hello %ffrom!";
    AreaTexts.followHello = "Follow %to";
    AreaTexts.signoff = "Bye";
    AreaTexts.origin = "Test node";
    area = MakeArea(dir / "echo", MSGTYPE_SQUISH, AREA_ECHOMAIL);
  }
  void TearDown() override {
    if (handle) MsgCloseArea(handle);
  }
  // One message stored from Anne Bee with this body and control information,
  // loaded with its lines.
  MessageText* Load(const std::string& body, const std::string& control = "") {
    // A second Load in one test replaces the first.
    if (handle) MsgCloseArea(handle);
    held.reset();
    message = nullptr;
    handle = nullptr;
    StoredMessage m = Stored("Carl Dee", body, control);
    // The sender decides what the tests look for: the initials AB give the prefix "AB> " and
    // %ffrom gives Anne.
    strcpy(m.header.from, "Anne Bee");
    // EXPECT and not ASSERT, because gtest's fatal checks need a function returning void; after a
    // failure Load runs on to its end.
    EXPECT_TRUE(WriteBase(area.path, {m}));
    handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    EXPECT_NE(handle, nullptr);
    held = LoadMessage(1, handle, true, &area, 80);
    message = held.get();
    EXPECT_NE(message, nullptr);
    return message;
  }
};

// Initials keep their case, and a blank, an underscore or a dot separates words. Some hex escapes
// need a literal of their own, or the next letter would be read as another hex digit, like the E
// after \x1b.
TEST(QuoteInitialsTest, Names) {
  struct Case {
    const char* name;
    const char* initials;
  } cases[] = {
      {"John Q. Public", "JQP"}, {"Jan_de_Vries", "JdV"},      {"Jan van der Berg", "JvdB"},
      {"Sysop", "S"},            {"A.B.C", "ABC"},             {"", ""},
      {"a b c d e f g h i j k", "abcdefghi"},  // nine at most
      // Letters only: a name from a stranger may start with anything.
      {"\x1b" "Evil Doer", "ED"}, {"\x07\x08" "Bob 2Fast Cat", "BC"}, {"123 !!", ""},
      {"\x8e" "ric \x99" "lund", "\x8e\x99"},  // CP437 capital letters
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteInitials(c.name), c.initials) << c.name;
}

// The plain tokens give the whole name, those with an extra f its first word. A backslash followed
// by n in the template turns into a line feed.
TEST(ExpandGreetingTest, Tokens) {
  XMSG header;
  strcpy(header.from, "Anne Smith");
  strcpy(header.to, "Bob Jones");
  struct Case {
    const char* templ;
    const char* expanded;
  } cases[] = {
      {"Hi %ffrom!", "Hi Anne!"},
      {"Hi %FROM!", "Hi Anne Smith!"},
      {"Dear %fto,\\nthanks", "Dear Bob,\nthanks"},
      {"100% sure", "100 sure"},  // a percent sign before anything else goes
      {"%to%from", "Bob JonesAnne Smith"},
      {"%tofrom", "Bob JonesAnne Smith"},  // one sign, two adjacent tokens
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandGreeting(c.templ, &header), c.expanded) << c.templ;
  EXPECT_EQ(ExpandGreeting("Bye %from", nullptr), "Bye ");
  std::string longText(400, 'x');
  EXPECT_EQ(ExpandGreeting(longText.c_str(), nullptr).size(), 299u);
}

TEST_F(QuoteTest, LongLinesAreJoinedAndWrappedAt60Columns) {
  std::string a(74, 'a'), b(74, 'b'), c(74, 'c');
  // Words so that the re-wrap has blanks to break at.
  for (std::string* s : {&a, &b, &c})
    for (size_t i = 9; i < s->size(); i += 10) (*s)[i] = ' ';
  std::string last = "the last line of thirty chars.";
  Load(a + " \r" + b + " \r" + c + " \r" + last + "\r");
  std::vector<std::string> lines = Split(QuoteText(TestRun(), message, &area, nullptr, MODE_REPLY));
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "Hello Anne!");
  EXPECT_EQ(lines[1], "");
  std::string joined;
  size_t i = 2;
  for (; i < lines.size() && lines[i].rfind("AB> ", 0) == 0; ++i) {
    EXPECT_LE(lines[i].size(), 4u + 60u) << lines[i];
    joined += lines[i].substr(4);
    // A wrap may have swallowed the blank between two words; putting one back keeps them from
    // running together.
    if (joined.back() != ' ') joined += ' ';
  }
  EXPECT_GE(i, 6u) << "about 250 characters wrap into at least four lines";
  std::string expected = a + " " + b + " " + c + " " + last + " ";
  // Blanks at the wrap points may fall at either side; compare the words.
  auto squeeze = [](std::string s) {
    // Drops leading blanks and shrinks each run to one, but leaves a single blank at the end,
    // which is why expected ends with one too.
    std::string out;
    for (char ch : s)
      if (ch != ' ' || (!out.empty() && out.back() != ' ')) out += ch;
    return out;
  };
  EXPECT_EQ(squeeze(joined), squeeze(expected));
}

TEST_F(QuoteTest, AnOriginLineThatFitsIsQuotedWhole) {
  const std::string fits = " * Origin: A node somewhere in the middle of nowhere, really (2:250/100)";
  const std::string tooLong = " * Origin: " + std::string(60, 'o') + " (2:250/100)";
  for (const std::string& origin : {fits, tooLong}) {
    Load("Text.\r\r--- Editor\r" + origin + "\r");
    std::vector<std::string> lines = Split(QuoteText(TestRun(), message, &area, nullptr, MODE_REPLY));
    bool whole = std::find(lines.begin(), lines.end(), "AB> " + origin) != lines.end();
    // 72 characters fit a 79-column line behind "AB> "; 83 do not and wrap.
    EXPECT_EQ(whole, origin == fits) << origin;
    // An address on a line of its own would mean that the wrap had torn the origin line apart. For
    // the longer line this check passes either way.
    bool addressAlone = std::find(lines.begin(), lines.end(), "AB> (2:250/100)") != lines.end();
    EXPECT_FALSE(addressAlone && origin == fits);
  }
}

TEST_F(QuoteTest, LineClassesInTheQuote) {
  // Lengths just below and at the 60-column limit: each must come out as one quoted line, and
  // long60 must not draw in the line after it.
  std::string short59(59, 's');
  std::string long60(60, 'l');
  Load(short59 + "\r\rXY> already quoted\r" + long60 + "\rnext\r--- Tear\r * Origin: Far away (1:2/3)\rSEEN-BY: 1/2\r",
       "\x01MSGID: 1:2/3 abc");
  std::string text = QuoteText(TestRun(), message, &area, nullptr, MODE_REPLY);
  std::vector<std::string> lines = Split(text);
  // The XY> line keeps its prefix and gets no second one, an empty line stays bare, and the origin
  // line shows two blanks, the prefix's and its own.
  std::vector<std::string> expected = {"Hello Anne!", "", "AB> " + short59, "", "XY> already quoted",
                                       "AB> " + long60, "AB> next", "AB> --- Tear", "AB>  * Origin: Far away (1:2/3)"};
  ASSERT_GE(lines.size(), expected.size()) << text;
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << i;
  EXPECT_EQ(text.find("MSGID"), std::string::npos) << "kludges stay out while they are hidden";
  EXPECT_EQ(text.find("SEEN-BY"), std::string::npos);

  // The message is not loaded again: its kludges are already in it, and the flag decides at
  // quoting time whether they show. The leading 0x01 byte comes out as a question mark.
  StartUpSettings().flags |= SHOWKLUDGES;
  text = QuoteText(TestRun(), message, &area, nullptr, MODE_REPLY);
  EXPECT_NE(text.find("AB> ?MSGID: 1:2/3 abc\n"), std::string::npos) << "quoted, a kludge is text: " << text;
  EXPECT_NE(text.find("AB> SEEN-BY: 1/2\n"), std::string::npos) << text;
}

TEST_F(QuoteTest, NoteGreetingSignoffAndEnding) {
  Load("text\r");
  std::string echo = QuoteText(TestRun(), message, &area, "--> Note:\nReply to a message in NET.", MODE_FOLLOWUP);
  // The note stands before the greeting. MODE_FOLLOWUP takes followHello, whose %to names the
  // addressee and not the sender.
  EXPECT_EQ(echo, "--> Note:\nReply to a message in NET.\n\nFollow Carl Dee\n\nAB> text\n\nBye\n\n" TEAR_LINE
                  "\n * Origin: Test node (2:280/5)\n");

  // Netmail gets no origin line, and its tear line depends on the flag. The quote then ends at the
  // tear line without a line feed, whereas NewTemplateText adds one.
  area.kind = AREA_NETMAIL;
  StartUpSettings().flags |= NETMAIL_TEARLINE;
  EXPECT_EQ(QuoteText(TestRun(), message, &area, nullptr, MODE_REPLY), "Hello Anne!\n\nAB> text\n\nBye\n\n" TEAR_LINE);
  StartUpSettings().flags &= ~NETMAIL_TEARLINE;
  message->textFlags |= TEXT_GATEDREPLY;
  strcpy(message->replyAddr, "anne@example.org");
  EXPECT_EQ(QuoteText(TestRun(), message, &area, nullptr, MODE_REPLY), "TO: anne@example.org\n\nHello Anne!\n\nAB> text\n\nBye\n");
}

// Bytes from strangers: ESC, BEL and BS of a received message (and the C1
// controls of ISO-8859-1) reach neither the exchange file nor the reply.
TEST_F(QuoteTest, ControlBytesOfTheOriginalDoNotTravelOn) {
  AreaTexts.repHello = "Hello %from!";
  Load("Hi \x1b[2Jthere\x07\x08 you\rAB> quoted \x1b]0;x\x07\r");
  // Changed in memory only, after the load. The initials skip to the first letter, the m that ends
  // the colour sequence, and Anne does not start a new word, so the prefix is "m> ".
  strcpy(message->header.from, "\x1b[31mAnne\x07");
  std::string text = QuoteText(TestRun(), message, &area, nullptr, MODE_REPLY);
  std::vector<std::string> lines = Split(text);
  ASSERT_GE(lines.size(), 4u) << text;
  EXPECT_EQ(lines[0], "Hello ?[31mAnne?!");
  EXPECT_EQ(lines[2], "m> Hi ?[2Jthere?? you") << "the initials' letters";
  EXPECT_EQ(lines[3], "AB> quoted ?]0;x?");
  EXPECT_EQ(ChangeText(message).find('\x1b'), std::string::npos);

  strcpy(message->header.subj, "Re: \x1b[5mnews\x7f");
  std::unique_ptr<XMSG> header = BuildHeader(TestRun(), handle, message, MODE_QUICKREPLY, &area, 1);
  ASSERT_NE(header, nullptr);
  EXPECT_STREQ(header->to, "?[31mAnne?");
  EXPECT_STREQ(header->subj, "Re: ?[5mnews?");
}

TEST_F(QuoteTest, TheC1ControlsOfTheLocalCodePageDoNotTravelOn) {
  ASSERT_TRUE(SetLocalCodepage("ISO-8859-1"));
  // In ISO-8859-1 the bytes 0x80 to 0x9f are controls, while CP437 has printable characters there.
  // 0xe9 lies above that range and stays.
  Load("CSI \x9b" "2J and OSC \x9d" "0;x\x9c end, caf\xe9\r");
  std::vector<std::string> lines = Split(QuoteText(TestRun(), message, &area, nullptr, MODE_REPLY));
  // Reset before the checks, because a failing ASSERT returns at once and would leave the code
  // page set for later tests.
  ResetLocalCodepage();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], "AB> CSI ?2J and OSC ?0;x? end, caf\xe9");
}

TEST_F(QuoteTest, NewTemplateAndChangeText) {
  XMSG header;
  strcpy(header.to, "Bob Jones");
  AreaTexts.hello = "Hi %fto,";
  EXPECT_EQ(NewTemplateText(TestRun(), &header, &area), "Hi Bob,\n\n\n\nBye\n\n" TEAR_LINE "\n * Origin: Test node (2:280/5)\n");
  area.kind = AREA_NETMAIL;
  EXPECT_EQ(NewTemplateText(TestRun(), &header, &area), "Hi Bob,\n\n\n\nBye\n\n" TEAR_LINE "\n");
  StartUpSettings().flags &= ~NETMAIL_TEARLINE;
  EXPECT_EQ(NewTemplateText(TestRun(), &header, &area), "Hi Bob,\n\n\n\nBye\n");

  Load("one\rAB> two\r--- x\r * Origin: o (1:2/3)\r", "\x01MSGID: 1:2/3 1\x01PID: x");
  // Text to be changed comes back unquoted with CR turned into LF; tear and origin lines stay,
  // kludges are left out.
  EXPECT_EQ(ChangeText(message), "one\nAB> two\n--- x\n * Origin: o (1:2/3)\n");
}

TEST_F(QuoteTest, EachTextGetsAnExchangeFileOfItsOwn) {
  StartUpSettings().homeDir = dir.path;
  XMSG header;
  EditSession session;
  ASSERT_TRUE(WriteNewTemplate(TestRun(), &header, &area, &session));
  std::string first = session.path;
  EXPECT_EQ(first.rfind(dir / "kelpo-", 0), 0u) << first;
  EXPECT_EQ(first.substr(first.size() - 4), ".msg");
  EXPECT_EQ(ReadFile(first), NewTemplateText(TestRun(), &header, &area));
  struct stat st;
  ASSERT_EQ(stat(first.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "only the user reads the quoted mail";

  // A text kept for the user stays as it is while the next one is written.
  WriteFile(first, "unsent text\n");
  KeepExchangeFile(session);
  strcpy(header.to, "Someone Else");
  ASSERT_TRUE(WriteNewTemplate(TestRun(), &header, &area, &session));
  EXPECT_NE(session.path, first);
  EXPECT_EQ(ReadFile(first), "unsent text\n");
  std::string second = session.path;
  DiscardExchangeFile(session);
  EXPECT_NE(access(second.c_str(), F_OK), 0);
  EXPECT_EQ(ReadFile(first), "unsent text\n");

  // A program directory Kelpo cannot write into gives way to $TMPDIR.
  std::string tmp = dir / "tmp";
  mkdir(tmp.c_str(), 0700);
  const char* oldTmp = getenv("TMPDIR");
  // setenv may invalidate the pointer from getenv, so the old value is copied before the change.
  std::string savedTmp = oldTmp ? oldTmp : "";
  const char* oldRun = getenv("XDG_RUNTIME_DIR");
  std::string savedRun = oldRun ? oldRun : "";
  setenv("TMPDIR", tmp.c_str(), 1);
  unsetenv("XDG_RUNTIME_DIR");
  StartUpSettings().homeDir = dir / "missing";
  // EXPECT, so that the environment is restored below even after a failure.
  EXPECT_TRUE(WriteNewTemplate(TestRun(), &header, &area, &session));
  EXPECT_EQ(session.path.rfind(tmp + "/kelpo-", 0), 0u) << session.path;
  DiscardExchangeFile(session);
  if (oldTmp) setenv("TMPDIR", savedTmp.c_str(), 1); else unsetenv("TMPDIR");
  if (oldRun) setenv("XDG_RUNTIME_DIR", savedRun.c_str(), 1);
}

}  // namespace
