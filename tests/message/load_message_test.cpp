// Loading messages from real bases: lines and kludges, limits, the received
// mark, and the errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/headless.h"
#include "support/load_support.h"
#include "message/message.h"
#include "reader/reader.h"
#include "screen/screen.h"

namespace {

struct Loaded {
  MessageText* message;
  explicit Loaded(MessageText* m) : message(m) {}
  ~Loaded() { FreeMessage(message); }
  MessageText* operator->() const { return message; }
  std::vector<Line*> lines() const {
    std::vector<Line*> all;
    for (Line* l = message->lines; l; l = l->next) all.push_back(l);
    return all;
  }
};

uint8_t Kind(const Line* l) { return l->lineFlags & LINE_KINDS; }

class LoadMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHeadless(25, 80);
    StartUpSettings().names[0].name = "Sysop Name";
    StartUpSettings().akas[0] = NETADDR{2, 5020, 1, 0};
  }
  void TearDown() override {
    if (handle) MsgCloseArea(handle);
  }
  MSGA* Open(const std::string& path, word type) {
    handle = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, type);
    return handle;
  }
  TempDir dir;
  MSGA* handle = nullptr;
};

TEST_F(LoadMessageTest, EchoFixtureKludgesInFrontThenTheClassifiedBody) {
  std::string path = CopySquishFixture(dir, "echo");
  ASSERT_TRUE(Open(path, MSGTYPE_SQUISH));
  Area area = MakeArea(path, MSGTYPE_SQUISH, AREA_ECHOMAIL);
  Loaded m(LoadMessage(1, handle, true, &area, 80));
  ASSERT_TRUE(m.message);
  EXPECT_EQ(m->uid, 1u);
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
  EXPECT_GE(lines[0]->text, m->kludgeText);
  EXPECT_GE(lines[3]->text, m->body);
  EXPECT_LT(lines[3]->text, m->body + m->bodyLength);
  EXPECT_EQ(lines[3]->prev, nullptr) << "the body chain is a formatted buffer of its own";
}

TEST_F(LoadMessageTest, EmptyBodyNoControlAndSoftCarriageReturns) {
  std::string path = CopySquishFixture(dir, "echo");
  ASSERT_TRUE(Open(path, MSGTYPE_SQUISH));
  Area area = MakeArea(path, MSGTYPE_SQUISH, AREA_ECHOMAIL);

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

  Loaded formatted(LoadMessage(1, handle, true, nullptr, 80));
  ASSERT_TRUE(formatted.message);
  ASSERT_TRUE(formatted->lines && formatted->lines->next);
  EXPECT_STREQ(formatted->lines->text, "one");
  EXPECT_STREQ(formatted->lines->next->text, "two");
}

TEST_F(LoadMessageTest, BodyLimitAndTheMissingTerminator) {
  std::string path = dir / "limits";
  std::string huge(100000, 'x');
  std::string control(1500, 'c');
  control[0] = '\x01';
  ASSERT_TRUE(WriteBase(path, {Stored("All", huge, "\x01MSGID: 2:1/1 1"),
                               Stored("All", "abc", control),
                               Stored("All", std::string(64000, 'y'))}));
  ASSERT_TRUE(Open(path, MSGTYPE_SQUISH));

  HeadlessPushKey('x');  // the box waits for a key
  Loaded big(LoadMessageForReading(1, handle, nullptr));
  ASSERT_TRUE(big.message);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
  EXPECT_EQ(big->bodyLength, 0u);
  EXPECT_STREQ(big->header.to, "All");
  ASSERT_TRUE(big->lines);
  EXPECT_EQ(Kind(big->lines), LINE_KLUDGE);
  ASSERT_TRUE(big->lines->next);
  EXPECT_STREQ(big->lines->next->text, "");
  EXPECT_EQ(big->lines->next->next, nullptr);

  Loaded small(LoadMessage(2, handle, true, nullptr, 80));
  ASSERT_TRUE(small.message);
  EXPECT_EQ(small->controlLength, 0u) << "control information above 1000 bytes is ignored";
  EXPECT_EQ(small->kludgeText, nullptr);
  EXPECT_STREQ(small->body, "ab");

  Loaded limit(LoadMessage(3, handle, false, nullptr, 80));
  ASSERT_TRUE(limit.message);
  EXPECT_EQ(limit->bodyLength, 64000u) << "64000 bytes is still within the limit";
  EXPECT_EQ(std::strlen(limit->body), 63999u);
}

TEST_F(LoadMessageTest, MissingMessageGivesNoneWithoutWaiting) {
  std::string path = CopySquishFixture(dir, "echo");
  ASSERT_TRUE(Open(path, MSGTYPE_SQUISH));
  HeadlessPushKey('q');
  EXPECT_EQ(LoadMessageForReading(99, handle, nullptr), nullptr);
  EXPECT_EQ(HeadlessKeysLeft(), 1u) << "the box does not wait for a key";
  EXPECT_EQ(ScreenRowText(11).find("Can't open"), std::string::npos) << "and is gone again";
}

TEST_F(LoadMessageTest, ProblemsComeBackAsValuesWithoutTouchingScreenOrBase) {
  std::string path = dir / "limits";
  ASSERT_TRUE(WriteBase(path, {Stored("All", std::string(100000, 'x')), Stored("Sysop Name", "Hello\r")}));
  ASSERT_TRUE(Open(path, MSGTYPE_SQUISH));
  Area area = MakeArea(path, MSGTYPE_SQUISH, AREA_ECHOMAIL);
  PrintAt(3, 3, 7, "before");
  const std::string before = ScreenText();
  HeadlessPushKey('q');

  LoadReport report;
  EXPECT_EQ(LoadMessage(99, handle, true, &area, 80, &report), nullptr);
  EXPECT_EQ(report.status, LoadStatus::CannotOpen);
  EXPECT_EQ(LoadFailureText(report, 99), "Can't open message (99)!");

  Loaded big(LoadMessage(1, handle, true, &area, 80, &report));
  ASSERT_TRUE(big.message);
  EXPECT_EQ(report.status, LoadStatus::Loaded);
  EXPECT_TRUE(report.oversized);
  EXPECT_EQ(OversizedText(), "Extra large msg detected!!!");

  Loaded mine(LoadMessage(2, handle, true, &area, 80, &report));
  ASSERT_TRUE(mine.message);
  EXPECT_FALSE(report.oversized);
  EXPECT_TRUE(mine->textFlags & TEXT_TOUSER);
  EXPECT_FALSE(StoredHeader(handle, 2).attr & MSGREAD) << "loading writes nothing";

  EXPECT_EQ(ScreenText(), before);
  EXPECT_EQ(HeadlessKeysLeft(), 1u);
  EXPECT_EQ(HeadlessBeeps(), 0);
}

TEST_F(LoadMessageTest, LinesAreFormattedAtTheWidthAsked) {
  std::string paragraph;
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

TEST_F(LoadMessageTest, AddressedToUserInEchomailIsMarkedReceivedInTheBase) {
  std::string path = CopySquishFixture(dir, "echo");
  ASSERT_TRUE(Open(path, MSGTYPE_SQUISH));
  Area area = MakeArea(path, MSGTYPE_SQUISH, AREA_ECHOMAIL);
  StartUpSettings().names[0].name = "Other Name";
  StartUpSettings().names[1].name = "sysop name";  // any of the names, ignoring case

  Loaded first(LoadMessageForReading(6, handle, &area));
  ASSERT_TRUE(first.message);
  EXPECT_TRUE(first->textFlags & TEXT_TOUSER);
  EXPECT_FALSE(first->header.attr & MSGREAD) << "shown as not yet received";
  XMSG stored = StoredHeader(handle, 6);
  EXPECT_TRUE(stored.attr & MSGREAD);
  EXPECT_STREQ(stored.subj, "Re: Local message");

  Loaded again(LoadMessageForReading(6, handle, &area));
  ASSERT_TRUE(again.message);
  EXPECT_TRUE(again->header.attr & MSGREAD);
  EXPECT_STREQ(AttributeText(again->header.attr), "Rvd ");
  ASSERT_TRUE(again->body);
  EXPECT_EQ(std::strncmp(again->body, "Reply to the local message.", 27), 0)
      << "the header rewrite left the body alone";

  Loaded notUser(LoadMessageForReading(1, handle, &area));
  ASSERT_TRUE(notUser.message);
  EXPECT_FALSE(notUser->textFlags & TEXT_TOUSER);
  EXPECT_FALSE(StoredHeader(handle, 1).attr & MSGREAD);
}

TEST_F(LoadMessageTest, NetmailNeedsTheDestinationToBeOneOfTheAddresses) {
  struct Case {
    const char* what;
    std::vector<NETADDR> akas;
    word kind;
    bool toUser;
  };
  const Case cases[] = {
      {"netmail, second address matches", {{2, 5020, 99, 0}, {2, 5020, 1, 0}}, AREA_NETMAIL, true},
      {"netmail, no address matches", {{2, 5020, 99, 0}}, AREA_NETMAIL, false},
      {"netmail, point differs", {{2, 5020, 1, 1}}, AREA_NETMAIL, false},
      {"echomail, any address", {{1, 1, 1, 0}}, AREA_ECHOMAIL, true},
      {"no address configured", {}, AREA_ECHOMAIL, false},
      {"the list ends at zone 0", {{0, 1, 1, 0}, {2, 5020, 1, 0}}, AREA_NETMAIL, false},
  };
  for (const Case& c : cases) {
    TempDir caseDir;
    std::string path = CopySquishFixture(caseDir, "echo");
    MSGA* h = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    ASSERT_TRUE(h);
    for (NETADDR& a : StartUpSettings().akas) a = NETADDR{};
    for (size_t i = 0; i < c.akas.size(); ++i) StartUpSettings().akas[i] = c.akas[i];
    Area area = MakeArea(path, MSGTYPE_SQUISH, c.kind);
    {
      Loaded m(LoadMessageForReading(6, h, &area));
      ASSERT_TRUE(m.message);
      EXPECT_EQ((m->textFlags & TEXT_TOUSER) != 0, c.toUser) << c.what;
      EXPECT_EQ((StoredHeader(h, 6).attr & MSGREAD) != 0, c.toUser) << c.what;
    }
    MsgCloseArea(h);
  }
}

TEST_F(LoadMessageTest, NetmailKeepsItsOriginAndReadsFlagsDir) {
  std::string path = CopySquishFixture(dir, "echo");
  ASSERT_TRUE(Open(path, MSGTYPE_SQUISH));
  Area area = MakeArea(path, MSGTYPE_SQUISH, AREA_NETMAIL);
  Loaded m(LoadMessage(9, handle, true, &area, 80));
  ASSERT_TRUE(m.message);
  EXPECT_EQ(m->header.orig, (NETADDR{2, 5020, 1, 5}));
  EXPECT_EQ(m->header.attr & (MSGCRASH | MSGHOLD), MSGCRASH | MSGHOLD);
  EXPECT_EQ(std::string(AttributeText(m->header.attr)).substr(0, 8), "Dir Pvt ");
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
  EXPECT_GT(loaded, 0);
}

}  // namespace
