// Counting Squish areas from their index and lastread files.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "areas/area_fixture.h"
#include "areas/areas.h"
#include "support/test_support.h"

namespace {

// Builds Squish index and lastread files byte by byte, counts the area from them and compares the
// numbers left in the Area. The helpers turn lists of ids into file contents, which the tests
// write under a temporary directory as a base name plus extension. Lastread slots hold uids while
// the expected counts are positions in the index, so uid 9 in {5, 9, 12} is expected as lastRead
// 2. The slot is chosen by squishOffset in the start-up settings, which therefore has to be set
// before the count. Later tests use fixture files and the list of personal messages.
std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = (char)(v >> (8 * i));
  return s;
}

struct Rec {
  uint32_t uid;
  uint32_t hash = 0;
};

// A record is three little-endian words: offset, uid, hash. Offsets are made up and grow by 400
// for empty records too, so {{0}, {3}} gets 0 and 656. Uid 0 takes offset 0, which makes the whole
// record zero when the hash is left out.
std::string Index(const std::vector<Rec>& recs) {
  std::string out;
  uint32_t ofs = 256;
  for (const Rec& r : recs) {
    out += Le32(r.uid ? ofs : 0) + Le32(r.uid) + Le32(r.hash);
    ofs += 400;
  }
  return out;
}

// The place in the list is the slot number: Slots({3, 2, 1}) puts 2 in bytes 4 to 7, where slot 1
// is read.
std::string Slots(const std::vector<uint32_t>& ids) {
  std::string out;
  for (uint32_t id : ids) out += Le32(id);
  return out;
}

// The field order matters for the brace lists in the cases: {2, 3, 3, 0} would mean a low message
// of 0, not a lastread of 0.
struct Counts {
  int32_t lastRead, highMsg, msgCount, lowMsg;
};

void ExpectCounts(const Area& a, const Counts& want) {
  EXPECT_TRUE(a.scanned);
  EXPECT_EQ(a.lastRead, want.lastRead);
  EXPECT_EQ(a.highMsg, want.highMsg);
  EXPECT_EQ(a.msgCount, want.msgCount);
  EXPECT_EQ(a.lowMsg, want.lowMsg);
}

class CountSquish : public ::testing::Test {
 protected:
  void SetUp() override { ResetHeadless(); }
  TempDir dir;
};

TEST_F(CountSquish, IndexAndLastreadCases) {
  // Compared as unsigned this uid is above the real ones, so the check for rising ids alone would
  // not stop at the first vacated record.
  const uint32_t kVacated = 0xFFFFFFFF;
  // Where ids stop rising, as in 5, 9, 4, the high message stays at 2. A lastread of 5 was passed
  // before the break and gives {1, 2, 2, 1}; a lastread of 20 was not, and count and low message
  // are then 0.
  struct Case {
    const char* name;
    std::string index;  // contents of base.sqi; "-" for no file
    std::string lastread;  // contents of base.sql; "-" for no file
    word slot;
    Counts want;
  } cases[] = {
      {"lastread on an existing id", Index({{5}, {9}, {12}}), Slots({9}), 0, {2, 3, 3, 1}},
      {"lastread on a deleted id", Index({{5}, {9}, {12}}), Slots({7}), 0, {1, 3, 3, 1}},
      {"nothing read", Index({{5}, {9}, {12}}), Slots({0}), 0, {0, 3, 3, 1}},
      {"all read", Index({{5}, {9}, {12}}), Slots({12}), 0, {3, 3, 3, 1}},
      {"lastread beyond every id", Index({{5}, {9}, {12}}), Slots({99}), 0, {3, 3, 3, 1}},
      {"no lastread file", Index({{1}, {2}}), "-", 0, {0, 2, 2, 1}},
      {"our slot beyond the file", Index({{1}, {2}}), Slots({2}), 1, {0, 2, 2, 1}},
      {"short slot", Index({{1}, {2}}), Slots({1}) + "\x02\x00", 1, {0, 2, 2, 1}},
      {"our own slot, not the first", Index({{1}, {2}, {3}}), Slots({3, 2, 1}), 1, {2, 3, 3, 1}},
      {"index length not a multiple of 12", Index({{5}, {9}, {12}}) + "x", Slots({9}), 0, {0, 0, 0, 0}},
      {"empty index", "", Slots({9}), 0, {0, 0, 0, 0}},
      {"no index", "-", Slots({9}), 0, {0, 0, 0, 0}},
      {"ids stop rising before the lastread", Index({{5}, {9}, {4}}), Slots({20}), 0, {2, 2, 0, 0}},
      {"ids stop rising after the lastread", Index({{5}, {9}, {4}, {12}}), Slots({5}), 0, {1, 2, 2, 1}},
      {"first record empty", Index({{0}, {3}}), Slots({1}), 0, {0, 0, 0, 1}},
      {"zeroed tail", Index({{1}, {2}, {3}, {0}, {0}}), Slots({1}), 0, {1, 3, 3, 1}},
      {"vacated tail after kills", Index({{1}, {2}, {3}, {kVacated, kVacated}, {kVacated, kVacated}}),
       Slots({1}), 0, {1, 3, 3, 1}},
      {"vacated tail, lastread beyond", Index({{1}, {2}, {kVacated, kVacated}}), Slots({50}), 0,
       {2, 2, 2, 1}},
      {"ids above 2^31 compare unsigned", Index({{0x7FFFFFFF}, {0x80000000}, {0xF0000000}}),
       Slots({0x80000000}), 0, {2, 3, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string base = dir / "base";
    // The cases share one base name, so the files of the case before must go, or a "-" case would
    // find them.
    unlink((base + ".sqi").c_str());
    unlink((base + ".sql").c_str());
    if (c.index != "-") WriteFile(base + ".sqi", c.index);
    if (c.lastread != "-") WriteFile(base + ".sql", c.lastread);
    StartUpSettings().squishOffset = c.slot;
    Area a;
    a.path = base;
    // No case expects 77, so a field that the count leaves unset is noticed even where zeros are
    // wanted.
    a.highMsg = a.lastRead = a.msgCount = a.lowMsg = 77;
    EXPECT_FALSE(CountSquishArea(&a, false));
    ExpectCounts(a, c.want);
  }
}

TEST_F(CountSquish, UpperCaseExtensions) {
  std::string base = dir / "OLDBASE";
  WriteFile(base + ".SQI", Index({{1}, {2}, {3}, {4}}));
  WriteFile(base + ".SQL", Slots({2}));
  Area a;
  a.path = base;
  CountSquishArea(&a, false);
  ExpectCounts(a, {2, 4, 4, 1});
}

// A base that another Squish tool wrote and killed two messages in: ten messages, two vacated
// records at the end, a lastread file with six slots (3, 4, 0, 12, 1000, 1).
TEST_F(CountSquish, KilledFixtureCountsItsTenMessages) {
  CopyTestData("fixtures/squish/echo-killed.sqi", dir / "echo-killed.sqi");
  CopyTestData("fixtures/squish/echo-killed.sql", dir / "echo-killed.sql");
  // The position is the number of ids up to the pointer. Uid 4 is gone from the index and gives 3,
  // just as uid 3 does. Slot 6 lies past the end of the file and gives 0.
  struct Case {
    word slot;
    int32_t lastRead;
  } cases[] = {{0, 3}, {1, 3}, {2, 0}, {3, 10}, {4, 10}, {5, 1}, {6, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    StartUpSettings().squishOffset = c.slot;
    Area a;
    a.path = dir / "echo-killed";
    CountSquishArea(&a, false);
    ExpectCounts(a, {c.lastRead, 10, 10, 1});
  }
}

TEST_F(CountSquish, PersonalListByNameHash) {
  StartUpSettings().names[0] = {"Sysop Name", SquishHash("Sysop Name")};
  StartUpSettings().names[1] = {"Second Name", SquishHash("Second Name")};
  // names[2] stays unset: the list of names ends at the first gap, so this one must not match
  // message 7.
  StartUpSettings().names[3] = {"After The Gap", SquishHash("After The Gap")};
  const uint32_t first = settings.names[0].hash, second = settings.names[1].hash;
  std::string base = dir / "base";
  WriteFile(base + ".sqi", Index({{1, first},
                                  {2, second},
                                  {3, first},  // read: before the lastread id
                                  {4, first | 0x80000000u},  // received
                                  {5, SquishHash("Somebody Else")},
                                  {6, second},
                                  {7, SquishHash("After The Gap")},
                                  {8, first}}));
  WriteFile(base + ".sql", Slots({3}));
  Area a;
  a.path = base;
  std::vector<UMSGID> mine;
  CountSquishIndex(&a, true, &mine);
  EXPECT_EQ(mine, (std::vector<UMSGID>{6, 8}));
  ExpectCounts(a, {3, 8, 8, 1});

  // The list still holds 6 and 8 from the call before, so this shows that it is emptied when no
  // personal messages are asked for.
  CountSquishIndex(&a, false, &mine);
  EXPECT_TRUE(mine.empty());
}

TEST_F(CountSquish, RealBaseHashesMatchConfiguredNames) {
  // Every 10th message of `big` is to "Sysop Name"; every 7th is received.
  CopyTestData("fixtures/squish/big.sqi", dir / "big.sqi");
  WriteFile(dir / "big.sql", Slots({4900}));
  StartUpSettings().names[0] = {"Nobody", SquishHash("Nobody")};
  // Spelled in lower case to show that the hash does not depend on case.
  StartUpSettings().names[1] = {"sysop name", SquishHash("sysop name")};
  Area a;
  a.path = dir / "big";
  std::vector<UMSGID> mine;
  CountSquishIndex(&a, true, &mine);
  std::vector<UMSGID> want;
  // Ten ids, less 4970, which is a multiple of 7 and so received: nine are expected.
  for (UMSGID id = 4910; id <= 5000; id += 10)
    if (id % 7 != 0) want.push_back(id);
  EXPECT_EQ(mine, want);
  ExpectCounts(a, {4900, 5000, 5000, 1});
}

}  // namespace
