// Loading for the reader: the boxes of a load that fails or is cut, a
// message to the user marked received in the base, and the header texts of
// what was loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "message/message.h"
#include "reader/reader.h"
#include "screen/screen.h"
#include "support/load_support.h"
#include "support/loaded_message.h"

namespace {

// The reader's loads show their boxes on the headless screen.
class LoadForReadingTest : public LoadMessageTest {
 protected:
  void SetUp() override {
    // The row and column numbers checked in these tests count on this size: row 11, for instance,
    // is a middle row of 25.
    ResetHeadless(25, 80);
    SetUser();
  }
};

// Each of the three messages tests one limit: message 1 has a body far above it, message 2 too
// much control information, and message 3 a body of exactly 64000 bytes.
TEST_F(LoadForReadingTest, BodyLimitAndTheMissingTerminator) {
  std::string path = dir / "limits";
  std::string huge(100000, 'x');
  std::string control(1500, 'c');
  control[0] = '\x01';
  ASSERT_TRUE(WriteBase(path, {Stored("All", huge, "\x01MSGID: 2:1/1 1"),
                               Stored("All", "abc", control),
                               Stored("All", std::string(64000, 'y'))}));
  ASSERT_TRUE(Open(path, MSGTYPE_SQUISH));

  // The key has to be queued before the load, because the box reads it inside
  // LoadMessageForReading. The count of 0 afterwards shows that the box took it.
  HeadlessPushKey('x');  // the box waits for a key
  Loaded big(LoadMessageForReading(1, handle, nullptr));
  ASSERT_TRUE(big.message);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
  // An oversized body is dropped, but the message still comes back with its header and its control
  // information. The line list is then the MSGID kludge followed by one empty line.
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
  // The stored text has no terminator, so the last byte makes room for one: "abc" is read back as
  // "ab".
  EXPECT_STREQ(small->body, "ab");

  Loaded limit(LoadMessage(3, handle, false, nullptr, 80));
  ASSERT_TRUE(limit.message);
  EXPECT_EQ(limit->bodyLength, 64000u) << "64000 bytes is still within the limit";
  // The terminator takes the last of the 64000 bytes here too, so strlen gives 63999 while
  // bodyLength still counts 64000.
  EXPECT_EQ(std::strlen(limit->body), 63999u);
}

TEST_F(LoadForReadingTest, MissingMessageGivesNoneWithoutWaiting) {
  std::string path = CopySquishFixture(dir, "echo");
  ASSERT_TRUE(Open(path, MSGTYPE_SQUISH));
  // This key is bait: a box that waited would take it, and the count below would drop to 0.
  HeadlessPushKey('q');
  EXPECT_EQ(LoadMessageForReading(99, handle, nullptr), nullptr);
  EXPECT_EQ(HeadlessKeysLeft(), 1u) << "the box does not wait for a key";
  EXPECT_EQ(ScreenRowText(11).find("Can't open"), std::string::npos) << "and is gone again";
}

// LoadMessage reports through its LoadReport what LoadMessageForReading shows in a box. The screen
// text, the queued key and the beep count are compared after all three loads, so a side effect of
// any of them shows up.
TEST_F(LoadForReadingTest, ProblemsComeBackAsValuesWithoutTouchingScreenOrBase) {
  std::string path = dir / "limits";
  ASSERT_TRUE(WriteBase(path, {Stored("All", std::string(100000, 'x')), Stored("Sysop Name", "Hello\r")}));
  ASSERT_TRUE(Open(path, MSGTYPE_SQUISH));
  Area area = MakeArea(path, MSGTYPE_SQUISH, AREA_ECHOMAIL);
  PrintAt(3, 3, 7, "before");
  const std::string before = ScreenText();
  HeadlessPushKey('q');

  // One report serves all the loads. Message 1 sets oversized and message 2 must find it false
  // again, so a load may not leave old values standing.
  LoadReport report;
  EXPECT_EQ(LoadMessage(99, handle, true, &area, 80, &report), nullptr);
  EXPECT_EQ(report.status, LoadStatus::CannotOpen);
  EXPECT_EQ(LoadFailureText(report, 99), "Can't open message (99)!");

  Loaded big(LoadMessage(1, handle, true, &area, 80, &report));
  ASSERT_TRUE(big.message);
  // Oversized is not a failure: the status is Loaded and a message is returned, with the separate
  // flag telling that the body was too large.
  EXPECT_EQ(report.status, LoadStatus::Loaded);
  EXPECT_TRUE(report.oversized);
  EXPECT_EQ(OversizedText(), "Extra large msg detected!!!");

  Loaded mine(LoadMessage(2, handle, true, &area, 80, &report));
  ASSERT_TRUE(mine.message);
  EXPECT_FALSE(report.oversized);
  // The flag exists in the loaded copy alone. Setting MSGREAD in the base is left to
  // LoadMessageForReading, as the next test shows.
  EXPECT_TRUE(mine->textFlags & TEXT_TOUSER);
  EXPECT_FALSE(StoredHeader(handle, 2).attr & MSGREAD) << "loading writes nothing";

  EXPECT_EQ(ScreenText(), before);
  EXPECT_EQ(HeadlessKeysLeft(), 1u);
  EXPECT_EQ(HeadlessBeeps(), 0);
}

TEST_F(LoadForReadingTest, AddressedToUserInEchomailIsMarkedReceivedInTheBase) {
  std::string path = CopySquishFixture(dir, "echo");
  ASSERT_TRUE(Open(path, MSGTYPE_SQUISH));
  Area area = MakeArea(path, MSGTYPE_SQUISH, AREA_ECHOMAIL);
  settings.names[0].name = "Other Name";
  settings.names[1].name = "sysop name";  // any of the names, ignoring case

  Loaded first(LoadMessageForReading(6, handle, &area));
  ASSERT_TRUE(first.message);
  EXPECT_TRUE(first->textFlags & TEXT_TOUSER);
  // The returned header keeps the attributes from before the mark, while the base already holds
  // the new ones. The second load below is the first to see MSGREAD in its own header.
  EXPECT_FALSE(first->header.attr & MSGREAD) << "shown as not yet received";
  XMSG stored = StoredHeader(handle, 6);
  EXPECT_TRUE(stored.attr & MSGREAD);
  // Marking rewrites the stored header, so a field other than attr is checked to have survived.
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

// Message 6 is addressed to the user by name in every case. Netmail also needs an address equal in
// zone, net, node and point, so 2:5020/1.1 fails against 2:5020/1. Echomail takes any address, but
// the list may not be empty.
TEST_F(LoadForReadingTest, NetmailNeedsTheDestinationToBeOneOfTheAddresses) {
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
    // Each case needs its own copy of the base, since a mark written to message 6 by one case
    // would still be there in the next.
    TempDir caseDir;
    std::string path = CopySquishFixture(caseDir, "echo");
    MSGA* h = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    ASSERT_TRUE(h);
    // Clearing every slot first matters because an entry with zone 0 ends the list: the slots
    // after the case's own addresses must not hold earlier ones.
    for (NETADDR& a : settings.akas) a = NETADDR{};
    for (size_t i = 0; i < c.akas.size(); ++i) settings.akas[i] = c.akas[i];
    Area area = MakeArea(path, MSGTYPE_SQUISH, c.kind);
    {
      // The inner block ends the life of m before MsgCloseArea closes the area it was loaded from.
      Loaded m(LoadMessageForReading(6, h, &area));
      ASSERT_TRUE(m.message);
      EXPECT_EQ((m->textFlags & TEXT_TOUSER) != 0, c.toUser) << c.what;
      EXPECT_EQ((StoredHeader(h, 6).attr & MSGREAD) != 0, c.toUser) << c.what;
    }
    MsgCloseArea(h);
  }
}

TEST_F(LoadForReadingTest, NetmailKeepsItsOriginAndReadsFlagsDir) {
  std::string path = CopySquishFixture(dir, "echo");
  ASSERT_TRUE(Open(path, MSGTYPE_SQUISH));
  Area area = MakeArea(path, MSGTYPE_SQUISH, AREA_NETMAIL);
  Loaded m(LoadMessage(9, handle, true, &area, 80));
  ASSERT_TRUE(m.message);
  // The extra parentheses keep the preprocessor from splitting the braced address into several
  // macro arguments at its commas.
  EXPECT_EQ(m->header.orig, (NETADDR{2, 5020, 1, 5}));
  EXPECT_EQ(m->header.attr & (MSGCRASH | MSGHOLD), MSGCRASH | MSGHOLD);
  // Crash and hold set together are shown as the one word "Dir", not as two separate marks.
  EXPECT_EQ(std::string(AttributeText(m->header.attr)).substr(0, 8), "Dir Pvt ");
}

}  // namespace
