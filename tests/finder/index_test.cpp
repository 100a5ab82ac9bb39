// The search index over real bases: queries of every kind, and the index
// following what tossers, packers and the user do to the areas.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <map>

#include "finder_fixture.h"
#include "support/squish_packer.h"

namespace {

using Set = std::multiset<std::string>;

// Starts each test with three messages in a Squish echo, numbered 1 to 3 in the order added, and
// one in a *.MSG netmail area. The index is still closed after SetUp, so a test calls Update, or
// opens it itself, before it searches. The words overlap on purpose: "apples" stands in subjects
// and bodies, "orchard" in both areas, and the four dates differ, so each query has a distinct
// answer. The netmail directory has to exist before mail is added, while the Squish base is
// created by the first AddMail.
class FinderIndex : public FinderTest {
 protected:
  void SetUp() override {
    FinderTest::SetUp();
    squish = dir / "squish";
    sdm = dir / "netmail";
    std::filesystem::create_directory(sdm);
    Configure("FIDO.GENERAL", squish, MSGTYPE_SQUISH | MSGTYPE_ECHO);
    Configure("NETMAIL", sdm, MSGTYPE_SDM);
    ASSERT_TRUE(AddMail(squish, MSGTYPE_SQUISH, Mail{"Ivan Ivanov", "All", "Apples", "Red apples grow here.\rThe orchard is big.\r", 2023, 6, 1}));
    ASSERT_TRUE(AddMail(squish, MSGTYPE_SQUISH, Mail{"John Smith", "Ivan Ivanov", "Re: Apples", "Green apples are sour.\r", 2024, 1, 10}));
    ASSERT_TRUE(AddMail(squish, MSGTYPE_SQUISH, Mail{"Mary Major", "All", "Pears", "Pears, not apples.\r\x01" "PID: hidden kludge\rSEEN-BY: 5020/1\r", 2024, 2, 20}));
    ASSERT_TRUE(AddMail(sdm, MSGTYPE_SDM, Mail{"John Smith", "Sysop", "Orchard visit", "The orchard of red trees.\r", 2024, 3, 15}));
  }
  std::string squish, sdm;
};

TEST_F(FinderIndex, QueriesOfEveryKind) {
  Update();
  struct Case {
    const char* query;
    Set subjects;
  } cases[] = {
      {"apples", {"Apples", "Re: Apples", "Pears"}},
      {"APPLES green", {"Re: Apples"}},
      {"\"red apples\"", {"Apples"}},
      {"red", {"Apples", "Orchard visit"}},
      {"apples -sour", {"Apples", "Pears"}},
      {"from:john", {"Re: Apples", "Orchard visit"}},
      {"from:\"john smith\" orchard", {"Orchard visit"}},
      {"to:ivan", {"Re: Apples"}},
      {"subj:apples", {"Apples", "Re: Apples"}},
      {"area:netmail red", {"Orchard visit"}},
      {"area:fido.* red", {"Apples"}},
      {"date:2024 apples", {"Re: Apples", "Pears"}},
      {"date:2024-02..2024-03 pears", {"Pears"}},
      {"date:..2023", {"Apples"}},
      {"orch*", {"Apples", "Orchard visit"}},
      // Kludges and SEEN-BY lines are not what the reader shows.
      {"hidden", {}},
      {"5020", {}},
      {"nothing-like-it", {}},
  };
  // Words in a query must all be present and match whole, unless a * ends them: "orch*" finds
  // "orchard". "apples" also finds Pears, by its body, while "subj:apples" doesn't; "apples -sour"
  // drops the reply because its body has "sour".
  for (const Case& c : cases) EXPECT_EQ(Subjects(c.query), c.subjects) << c.query;
}

TEST_F(FinderIndex, HitsComeNewestFirst) {
  Update();
  std::vector<std::string> order;
  for (const IndexHit& h : FindMessages(ParseQuery("apples"), 10)) order.push_back(h.subj);
  // The dates run 2023-06-01, 2024-01-10, 2024-02-20 in stored order, so newest first is the
  // reverse.
  EXPECT_EQ(order, (std::vector<std::string>{"Pears", "Re: Apples", "Apples"}));
}

TEST_F(FinderIndex, QueriesThatCannotRunSayWhy) {
  struct Case {
    const char* query;
    const char* error;
  } cases[] = {
      {"\"open phrase", "A phrase lacks its closing quote: \"open phrase"},
      {"-apples", "Give a word to look for, not only words to leave out"},
      {"date:2024-13", "Not a date: 2024-13 (write 2024, 2024-03 or 2024-03-05, a range as 2024-01..2024-06)"},
      {"   ", "Nothing to look for"},
  };
  // ParseQuery finds these errors by itself, so the test needs no open index.
  for (const Case& c : cases) EXPECT_EQ(ParseQuery(c.query).error, c.error) << c.query;
}

TEST_F(FinderIndex, FollowsTossDeleteMovePackAndALostCache) {
  Update();
  // A toss adds a message.
  ASSERT_TRUE(AddMail(squish, MSGTYPE_SQUISH, Mail{"Tosser", "All", "Bananas", "Yellow bananas.\r", 2024, 4, 1}));
  Update();
  EXPECT_EQ(Subjects("bananas"), Set{"Bananas"});

  // A delete drops it.
  MSGA* a = MsgOpenArea(squish.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_TRUE(a);
  // The tossed message was appended, so the highest number is the one to kill.
  ASSERT_EQ(MsgKillMsg(a, a->num_msg), 0);
  MsgCloseArea(a);
  Update();
  EXPECT_EQ(Subjects("bananas"), Set{});
  // Subjects filters its hits through CheckHit and would hide a stale entry. Asking FindMessages
  // directly shows that the index itself has dropped it.
  EXPECT_TRUE(FindMessages(ParseQuery("bananas"), 10).empty());

  // A move: into the netmail area, out of the echo.
  ASSERT_TRUE(AddMail(sdm, MSGTYPE_SDM, Mail{"Mary Major", "All", "Pears", "Pears, not apples.\r", 2024, 2, 20}));
  a = MsgOpenArea(squish.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  // Message 3 is Pears, whose copy was just stored in the netmail area.
  ASSERT_EQ(MsgKillMsg(a, 3), 0);
  MsgCloseArea(a);
  Update();
  std::vector<IndexHit> hits = FindMessages(ParseQuery("pears"), 10);
  // One raw hit means that the entry for the echo went when the one for the netmail area came.
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].area->tag, "NETMAIL");

  // A renumbering pack: the first message goes, every uid changes.
  ASSERT_TRUE(PackSquishBase(squish, [](UMSGID uid) { return uid != 1; }));
  Update();
  hits = FindMessages(ParseQuery("sour"), 10);
  ASSERT_EQ(hits.size(), 1u);
  a = MsgOpenArea(squish.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  // CheckHit gives the message's present number in the base, or 0 if the hit no longer fits. This
  // shows that the entry follows the message to its new uid after the pack.
  dword n = CheckHit(hits[0], a);
  ASSERT_NE(n, 0u);
  XMSG h = StoredHeader(a, n);
  EXPECT_STREQ(h.subj, "Re: Apples");
  MsgCloseArea(a);
  // The packed-out first message also had "orchard" in its body, so only the netmail one may be
  // left.
  EXPECT_EQ(Subjects("orchard"), Set{"Orchard visit"});

  // The cache deleted: built again from the bases.
  IndexClose();
  std::filesystem::remove_all(dir / "cache");
  Update();
  // A missing index is simply built, without the notice that a damaged one causes.
  EXPECT_EQ(notice_, "");
  EXPECT_EQ(Subjects("apples"), (Set{"Re: Apples", "Pears"}));
}

TEST_F(FinderIndex, IndexingStoppedHalfwayGoesOnWhereItWas) {
  for (int i = 0; i < 60; ++i)
    ASSERT_TRUE(AddMail(squish, MSGTYPE_SQUISH, Mail{"Bulk", "All", "Bulk " + std::to_string(i), "Many melons.\r"}));
  std::string notice;
  ASSERT_TRUE(IndexOpen(&notice));
  IndexQueueAll();
  // A step of a larger update, then the program ends: what it did is kept.
  ASSERT_TRUE(IndexStep(0));
  IndexClose();
  ASSERT_TRUE(IndexOpen(&notice));
  size_t part = FindMessages(ParseQuery("melons"), 1000).size();
  // Strictly between 0 and 60: something was kept, and the step really stopped before the end, or
  // the test would prove nothing about resuming.
  EXPECT_GT(part, 0u);
  EXPECT_LT(part, 60u);
  Update();
  Set all = Subjects("melons");
  EXPECT_EQ(all.size(), 60u);
  // 60 hits with 60 different subjects rule out both a message skipped and one indexed twice where
  // the work was taken up again.
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 60u);
}

TEST_F(FinderIndex, JamAreasAreIndexedAndFollowed) {
  std::string jam = dir / "jam";
  Area* area = Configure("JAM.ECHO", jam, MSGTYPE_JAM | MSGTYPE_ECHO);
  ASSERT_TRUE(AddMail(jam, MSGTYPE_JAM, Mail{"Olaf Berg", "All", "Cherries", "Dark cherries ripen late.\r", 2024, 7, 1}));
  ASSERT_TRUE(AddMail(jam, MSGTYPE_JAM, Mail{"Anna Kovacs", "All", "Plums", "Blue plums, no cherries.\r", 2024, 7, 2}));
  Update();
  EXPECT_EQ(Subjects("cherries"), (Set{"Cherries", "Plums"}));
  EXPECT_EQ(Subjects("area:jam.echo from:olaf"), Set{"Cherries"});
  // A phrase needs its words side by side, so the plums message, with "no cherries", doesn't
  // count.
  EXPECT_EQ(Subjects("\"dark cherries\""), Set{"Cherries"});

  // A toss, a kill, then a pack (new files under the old names).
  ASSERT_TRUE(AddMail(jam, MSGTYPE_JAM, Mail{"Tosser", "All", "Figs", "Sweet figs.\r", 2024, 7, 3}));
  Update();
  EXPECT_EQ(Subjects("figs"), Set{"Figs"});
  MSGA* a = MsgOpenArea(jam.c_str(), MSGAREA_NORMAL, MSGTYPE_JAM);
  ASSERT_TRUE(a);
  ASSERT_EQ(MsgKillMsg(a, 1), 0);
  MsgCloseArea(a);
  Update();
  // Plums stays because its body mentions cherries; only the killed message may disappear.
  EXPECT_EQ(Subjects("cherries"), Set{"Plums"});
  ASSERT_GE(JamPackArea(jam.c_str(), MSGTYPE_JAM), 0);
  Update();
  std::vector<IndexHit> hits = FindMessages(ParseQuery("figs"), 10);
  ASSERT_EQ(hits.size(), 1u);
  // The hit has to lead to the configured area object itself, and the check after it to the right
  // message in the packed base.
  EXPECT_EQ(hits[0].area, area);
  a = MsgOpenArea(jam.c_str(), MSGAREA_NORMAL, MSGTYPE_JAM);
  dword n = CheckHit(hits[0], a);
  ASSERT_NE(n, 0u);
  EXPECT_STREQ(StoredHeader(a, n).subj, "Figs");
  MsgCloseArea(a);
  EXPECT_EQ(Subjects("plums"), Set{"Plums"});
}

TEST_F(FinderIndex, ARenumberedMsgAreaIsFollowed) {
  ASSERT_TRUE(AddMail(sdm, MSGTYPE_SDM, Mail{"A", "B", "Second", "Kiwi fruit.\r"}));
  ASSERT_TRUE(AddMail(sdm, MSGTYPE_SDM, Mail{"A", "B", "Third", "Mango fruit.\r"}));
  Update();
  // Another program deletes the first and renumbers: the others move down.
  MSGA* a = MsgOpenArea(sdm.c_str(), MSGAREA_NORMAL, MSGTYPE_SDM);
  ASSERT_TRUE(a);
  // Numbers in a *.MSG area are file names and may have gaps, so the first one is looked up and
  // not taken to be 1.
  std::vector<dword> numbers = MsgListNumbers(a);
  ASSERT_EQ(MsgKillMsg(a, numbers[0]), 0);
  MsgCloseArea(a);
  ASSERT_GE(MsgRenumberArea(sdm.c_str(), nullptr), 0);
  Update();
  EXPECT_EQ(Subjects("fruit"), (Set{"Second", "Third"}));
  // After renumbering, Third sits under the number that Second had. An index that trusted the
  // number alone would give the wrong subject for "mango".
  EXPECT_EQ(Subjects("mango"), Set{"Third"});
}

TEST_F(FinderIndex, AHitWhoseMessageChangedIsNotShown) {
  Update();
  // Its subject rewritten in place, behind the index's back.
  MSGA* listed = MsgOpenArea(sdm.c_str(), MSGAREA_NORMAL, MSGTYPE_SDM);
  ASSERT_TRUE(listed);
  std::string file = sdm + "/" + std::to_string(MsgListNumbers(listed)[0]) + ".msg";
  MsgCloseArea(listed);
  std::string bytes = ReadFile(file);
  // The subject field of a *.MSG header starts at byte 72, after two name fields of 36 bytes. Both
  // texts are 13 characters long, so the rest of the file keeps its place.
  bytes.replace(72, 13, "Orchard party");
  WriteFile(file, bytes);
  std::vector<IndexHit> hits = FindMessages(ParseQuery("orchard area:netmail"), 10);
  // The index hasn't been updated since the change, so the raw search still returns the old entry.
  ASSERT_EQ(hits.size(), 1u);
  MSGA* a = MsgOpenArea(sdm.c_str(), MSGAREA_NORMAL, MSGTYPE_SDM);
  // Besides returning 0, this check drops the entry and marks the message for indexing, which is
  // why IndexRunAll alone, without IndexQueueAll, is enough further down.
  EXPECT_EQ(CheckHit(hits[0], a), 0u);
  MsgCloseArea(a);
  // The stale entry is gone, and the message is indexed again as it is now.
  EXPECT_TRUE(FindMessages(ParseQuery("visit"), 10).empty());
  IndexRunAll();
  EXPECT_EQ(Subjects("party"), Set{"Orchard party"});
}

TEST_F(FinderIndex, ADamagedOrForeignIndexIsBuiltAnewWithANotice) {
  Update();
  IndexClose();
  std::string file = IndexDirectory() + "/index.sqlite";
  for (const char* content : {"this is no database at all, only some text that fills a page....", ""}) {
    // SQLite's side files belong to the database they were written for, so they must not be left
    // beside the one that replaces it.
    std::filesystem::remove(file + "-wal");
    std::filesystem::remove(file + "-shm");
    if (*content) {
      // The padding makes the file longer than 4096 bytes, so it isn't taken for a new, still
      // empty database.
      WriteFile(file, std::string(content) + std::string(4096, 'x'));
    } else {
      // A database of another program.
      IndexClose();
      std::filesystem::remove(file);
      sqlite3* other = nullptr;
      ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
      // A valid SQLite file with an unknown table: it opens without an error, so the index code
      // has to recognise it by its content.
      sqlite3_exec(other, "CREATE TABLE notes(x)", nullptr, nullptr, nullptr);
      sqlite3_close(other);
    }
    std::string notice;
    ASSERT_TRUE(IndexOpen(&notice));
    EXPECT_NE(notice.find(file), std::string::npos) << notice;
    EXPECT_NE(notice.find(*content ? "damaged" : "not an index of this program"), std::string::npos) << notice;
    IndexQueueAll();
    IndexRunAll();
    // The notice alone isn't enough; the rebuilt index must also answer from both areas.
    EXPECT_EQ(Subjects("orchard"), (Set{"Apples", "Orchard visit"}));
    IndexClose();
  }
}

TEST_F(FinderIndex, AnotherCodepageBuildsTheIndexAnew) {
  Update();
  IndexClose();
  // Changed while the index is closed, since the code page is compared on opening. TearDown sets
  // it back for the tests that follow.
  ASSERT_TRUE(SetLocalCodepage("CP866"));
  std::string notice;
  ASSERT_TRUE(IndexOpen(&notice));
  EXPECT_NE(notice.find("made for another code page"), std::string::npos) << notice;
}

}  // namespace
