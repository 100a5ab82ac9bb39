// The list generator of the benchmark, run on the sources of the fixture
// lists: its Version 7, FD and user-list files give the same lookups as the
// files fastlst and ulc wrote (and the FD fixture set).
#include <gtest/gtest.h>

#include "model/model.h"
#include "nodelist/nodelist.h"
#include "nodelist_gen.h"
#include "nodelist_test_util.h"

namespace {

struct GeneratorTest : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    ResetSettings();
    ParseAddress("2:280/999", &StartUpSettings().akas[0], -1);
    GenList list;
    list.extension = "045";
    AddNodelistText(&list, ReadFile(TestData("nodelist/source/nodelist.045")), 0);
    AddNodelistText(&list, ReadFile(TestData("nodelist/source/points.lst")), 2);
    AddNodelistText(&list, ReadFile(TestData("nodelist/source/fdnet.pvt")), 1);
    ASSERT_TRUE(WriteVersion7(list, dir.path));
    ASSERT_TRUE(WriteFd(list, dir.path));
    ASSERT_TRUE(WriteUserList(list, dir / "fidouser.lst"));
    // Trees of several levels, so that the walk goes down index blocks.
    GenDepths d = LastDepths();
    EXPECT_GE(d.v7Node, 2);
    EXPECT_GE(d.v7Sysop, 2);
    EXPECT_GE(d.fdNode, 3);
    EXPECT_GE(d.fdName, 3);
  }
};

TEST_F(GeneratorTest, GivesTheLookupsOfTheRealLists) {
  StartUpSettings().nodelistDir = dir.path;
  StartUpSettings().fdNodelistDir = dir.path;
  StartUpSettings().fidoUserFile = dir / "fidouser.lst";
  ReportWatcher boxes;
  Json v7 = LoadManifest("nodelist/v7/manifest.json");
  for (const Json& l : v7["lookups"]["by_address"].arr) {
    SCOPED_TRACE("V7 " + l["query"].str);
    EXPECT_EQ(TakeChain(FindNodeV7(Address(l["query"].str.c_str()))), Expected(l, nullptr));
  }
  for (const Json& l : v7["lookups"]["by_name"].arr) {
    SCOPED_TRACE("V7 " + l["query"].str);
    EXPECT_EQ(TakeChain(FindSysopV7(l["query"].str.c_str())), Expected(l, nullptr));
  }
  Json fd = LoadManifest("nodelist/fd/manifest.json");
  for (const Json& l : fd["lookups"]["by_address"].arr) {
    SCOPED_TRACE("FD " + l["query"].str);
    EXPECT_EQ(TakeChain(FindNodeFd(Address(l["query"].str.c_str()))),
              Expected(l, "expect_with_unsigned_compare"));
  }
  for (const Json& l : fd["lookups"]["by_name"].arr) {
    SCOPED_TRACE("FD " + l["query"].str);
    EXPECT_EQ(TakeChain(FindNameFd(l["query"].str.c_str())), Expected(l, nullptr));
  }
  Json users = LoadManifest("nodelist/userlist/manifest.json");
  for (const Json& l : users["sets"][0]["lookups"]["by_name"].arr) {
    SCOPED_TRACE("user list " + l["query"].str);
    EXPECT_EQ(TakeChain(FindUserList(l["query"].str.c_str()), false), Expected(l, nullptr, false));
  }
  EXPECT_TRUE(boxes.reports.empty()) << boxes.All();
}

}  // namespace
