// Every lookup of the fixture manifests on the files real tools (and, for FD,
// the project's generator) wrote, with the results the manifests give.
#include <gtest/gtest.h>

#include "model/model.h"
#include "nodelist/nodelist.h"
#include "nodelist_test_util.h"

namespace {

// Runs the queries listed in each fixture's manifest through the Version 7, FD and user-list
// lookups and compares whole chains as text, so the order and number of matches count too. The
// fixture resets the settings; each check then points them at one fixture folder or file, loads
// its manifest and walks the address and name queries. Version 7 and FD checks also require that
// no lookup reported anything.
struct FixtureLookupTest : ::testing::Test {
  void SetUp() override {
    ResetSettings();
    ParseAddress("2:280/999", &StartUpSettings().akas[0], -1);
  }
};

void CheckV7Set(const char* folder) {
  StartUpSettings().nodelistDir = TestData(std::string("nodelist/") + folder);
  Json m = LoadManifest(std::string("nodelist/") + folder + "/manifest.json");
  ReportWatcher boxes;
  // A manifest with few or no queries would let the loop pass with almost nothing checked.
  ASSERT_GT(m["lookups"]["by_address"].arr.size(), 20u);
  for (const Json& l : m["lookups"]["by_address"].arr) {
    SCOPED_TRACE(l["query"].str);
    EXPECT_EQ(TakeChain(FindNodeV7(Address(l["query"].str.c_str()))), Expected(l, nullptr));
  }
  ASSERT_GT(m["lookups"]["by_name"].arr.size(), 20u);
  for (const Json& l : m["lookups"]["by_name"].arr) {
    SCOPED_TRACE(l["query"].str);
    EXPECT_EQ(TakeChain(FindSysopV7(l["query"].str.c_str())), Expected(l, nullptr));
  }
  // One watcher covers both loops, so queries that find nothing must be silent too.
  EXPECT_TRUE(boxes.reports.empty()) << boxes.All();
}

TEST_F(FixtureLookupTest, Version7) { CheckV7Set("v7"); }

TEST_F(FixtureLookupTest, Version7PlusReadsTheSame) { CheckV7Set("v7plus"); }

// Address words compare unsigned (net 40000 is found); the count byte is
// taken as stored.
void CheckFdSet(const char* folder) {
  StartUpSettings().fdNodelistDir = TestData(std::string("nodelist/") + folder);
  Json m = LoadManifest(std::string("nodelist/") + folder + "/manifest.json");
  ReportWatcher boxes;
  for (const Json& l : m["lookups"]["by_address"].arr) {
    SCOPED_TRACE(l["query"].str);
    // The unsigned list wins where the entry has one. The other name is passed even if the entry
    // lacks it, as Expected then falls back to the plain "expect" list.
    const char* alt = l.has("expect_with_unsigned_compare") ? "expect_with_unsigned_compare"
                                                            : "expect_if_count_taken_as_stored";
    EXPECT_EQ(TakeChain(FindNodeFd(Address(l["query"].str.c_str()))), Expected(l, alt));
  }
  for (const Json& l : m["lookups"]["by_name"].arr) {
    SCOPED_TRACE(l["query"].str);
    EXPECT_EQ(TakeChain(FindNameFd(l["query"].str.c_str())),
              Expected(l, "expect_if_count_taken_as_stored"));
  }
  EXPECT_TRUE(boxes.reports.empty()) << boxes.All();
}

TEST_F(FixtureLookupTest, Fd) { CheckFdSet("fd"); }

TEST_F(FixtureLookupTest, FdCountByteTakenAsStored) { CheckFdSet("fd-count16"); }

TEST_F(FixtureLookupTest, UserLists) {
  Json m = LoadManifest("nodelist/userlist/manifest.json");
  ASSERT_EQ(m["sets"].arr.size(), 2u);
  for (const Json& set : m["sets"].arr) {
    SCOPED_TRACE(set["file"].str);
    StartUpSettings().fidoUserFile = TestData("nodelist/userlist/" + set["file"].str);
    for (const Json& l : set["lookups"]["by_name"].arr) {
      SCOPED_TRACE(l["query"].str);
      // Without system names, in step with the false passed to TakeChain below.
      std::vector<std::string> want = Expected(l, nullptr, false);
      // fastlst prints net 40000 as -25536; read back in 16 bits it is the
      // net the node has.
      for (std::string& w : want)
        if (w.rfind("null|", 0) == 0) {
          // Drops the five characters of "null|" and puts the address in front: "null|Priscilla
          // Private" becomes "99:40000/1.0|Priscilla Private". The other names with a null address
          // get 99:40000/2.0.
          std::string name = w.substr(5);
          w = (name == "Priscilla Private" ? "99:40000/1.0|" : "99:40000/2.0|") + name;
        }
      EXPECT_EQ(TakeChain(FindUserList(l["query"].str.c_str()), false), want);
    }
  }
}

}  // namespace
