// Rules of the readers on small lists made for the case: unpacking, raw
// nodelist fields, user-list lines, file names in any case, a list compiled
// anew while the reader runs, and the blocks a lookup reads.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "model/model.h"
#include "nodelist/nodelist.h"
#include "nodelist_gen.h"
#include "nodelist_test_util.h"

namespace {

namespace fs = std::filesystem;

struct EdgeCaseTest : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    ResetSettings();
    ParseAddress("3:999/1", &StartUpSettings().akas[0], -1);
  }
};

std::string Le16(unsigned v) { return std::string{(char)(v & 0xFF), (char)(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// A Version 7 list of one node whose packed text is given word by word.
void WriteOneNodeV7(const std::string& dir, const std::vector<unsigned>& words, int systemLen,
                    int sysopLen) {
  std::string control = Le16(512) + Le32(1);
  control.resize(512, '\0');
  std::string key = Le16(7) + Le16(70) + Le16(7);
  std::string leaf = Le32(0xFFFFFFFF) + Le32(0) + Le32(0) + Le16(1) + Le16(512 - 6) +
                     Le16(512 - 6) + Le16(6) + Le32(0);
  leaf.resize(512 - 6, '\0');
  leaf += key;
  WriteFile(dir + "/nodex.ndx", control + leaf);
  std::string packed;
  for (unsigned w : words) packed += Le16(w);
  std::string rec = Le16(7) + Le16(70) + Le16(7) + Le16(0) + Le16(0) + Le16(0) + Le16(0);
  rec += std::string{0, 0, 0, (char)systemLen, (char)sysopLen, 0, (char)packed.size(), 0};
  WriteFile(dir + "/nodex.dat", rec + packed);
}

TEST_F(EdgeCaseTest, PackedTextUnpacksThreeCharactersToAWord) {
  StartUpSettings().nodelistDir = dir.path;
  // 1 is two blanks and "E"; 0 three blanks; 39 is past the alphabet's end
  // and reads as a blank.
  WriteOneNodeV7(dir.path, {1, 0, 39}, 3, 6);
  std::vector<std::string> got = TakeChain(FindNodeV7({7, 70, 7, 0}));
  EXPECT_EQ(got, std::vector<std::string>{"7:70/7.0|      |  E"});
  // "JOHN Q PUBLIC" packed, proper-cased on reading.
  WriteOneNodeV7(dir.path, {0x9093 /* JOH */, 0x12DA /* N Q */, 0x02B7 /*  PU */, 0x4C70 /* BLI */, 0x3E80 /* C   */},
                 0, 13);
  fs::last_write_time(dir / "nodex.ndx", fs::file_time_type::clock::now() + std::chrono::hours(1));
  PressAKey();
  got = TakeChain(FindNodeV7({7, 70, 7, 0}));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "7:70/7.0|John Q Public|");
}

// Fields of a raw nodelist line: underscores are blanks, an empty location
// keeps the sysop in its place, long names are cut to their fields.
TEST_F(EdgeCaseTest, FdNamesFromTheRawLine) {
  GenList list;
  list.extension = "123";
  AddNodelistText(&list,
                  "Zone,7,Seven_Zone,Here,Zed_Coordinator,1-1,300,CM\r\n"
                  ",1,Joe_s_BBS,Anytown,Joe_Sysop,1-555-1234,2400,CM\r\n"
                  ",2,No_Location,,Jane_Doe,1-555-9999,2400,CM\r\n"
                  ",3,A_System_Name_Of_Forty_Characters_Long,X,Sysop_With_A_Name_Well_Over_Forty_Characters,1,2400\r\n",
                  0);
  ASSERT_TRUE(WriteFd(list, dir.path));
  StartUpSettings().fdNodelistDir = dir.path;
  EXPECT_EQ(TakeChain(FindNodeFd({7, 7, 1, 0})), std::vector<std::string>{"7:7/1.0|Joe Sysop|Joe s BBS"});
  EXPECT_EQ(TakeChain(FindNodeFd({7, 7, 2, 0})), std::vector<std::string>{"7:7/2.0|Jane Doe|No Location"});
  EXPECT_EQ(TakeChain(FindNodeFd({7, 7, 3, 0})),
            std::vector<std::string>{"7:7/3.0|Sysop With A Name Well Over Forty Chara|A System Name Of Forty Charac"});
  EXPECT_EQ(TakeChain(FindNameFd("Jane Doe")), std::vector<std::string>{"7:7/2.0|Jane Doe|No Location"});
}

TEST_F(EdgeCaseTest, UserListLines) {
  auto line = [](std::string text) {
    text.resize(39, ' ');
    return text + "\n";
  };
  // Seven lines: the halving looks at line 3 first, the last of three equal
  // names.
  std::string file = line("Adams, Carl 1:1/1") + line("Public, John 1:1/2") + line("Public, John 1:1/3") +
                     line("Public, John        1:1/4") + line("Zeta, Zed 280/5") + line("Zeta, Zora 5") +
                     line("Zz, Top 2:2/2");
  StartUpSettings().fidoUserFile = dir / "fidouser.lst";
  WriteFile(settings.fidoUserFile, file);
  EXPECT_EQ(TakeChain(FindUserList("john public"), false),
            (std::vector<std::string>{"1:1/2.0|John Public", "1:1/3.0|John Public", "1:1/4.0|John Public"}));
  // Missing parts of an address come from the first address (3:999/1).
  EXPECT_EQ(TakeChain(FindUserList("Zed Zeta"), false), std::vector<std::string>{"3:280/5.0|Zed Zeta"});
  EXPECT_EQ(TakeChain(FindUserList("Zeta"), false),
            (std::vector<std::string>{"3:280/5.0|Zed Zeta", "3:999/5.0|Zora Zeta"}));
  EXPECT_EQ(TakeChain(FindUserList("Adams"), false), std::vector<std::string>{"1:1/1.0|Carl Adams"});
  EXPECT_EQ(TakeChain(FindUserList("Top Zz"), false), std::vector<std::string>{"2:2/2.0|Top Zz"});
  EXPECT_EQ(FindUserList("Nobody"), nullptr);
}

void RenameAll(const std::string& dir, const std::map<std::string, std::string>& names) {
  for (const auto& [from, to] : names) fs::rename(dir + "/" + from, dir + "/" + to);
}

TEST_F(EdgeCaseTest, FilesFoundWhateverTheCaseOfTheirNames) {
  std::string v7 = dir / "v7", fd = dir / "fd";
  fs::copy(TestData("nodelist/v7"), v7);
  fs::copy(TestData("nodelist/fd"), fd);
  RenameAll(v7, {{"nodex.ndx", "NODEX.NDX"}, {"sysop.ndx", "Sysop.Ndx"}, {"nodex.dat", "NodeX.Dat"}});
  RenameAll(fd, {{"nodelist.fdx", "NODELIST.FDX"},
                 {"userlist.fdx", "UserList.fdx"},
                 {"fdnet.pvt", "FDNET.PVT"},
                 {"nodelist.045", "NODELIST.045"}});
  StartUpSettings().nodelistDir = v7;
  StartUpSettings().fdNodelistDir = fd;
  ReportWatcher boxes;
  EXPECT_EQ(TakeChain(FindNodeV7({2, 280, 5, 0})).size(), 1u);
  EXPECT_EQ(TakeChain(FindSysopV7("Mary Public")).size(), 1u);
  EXPECT_EQ(TakeChain(FindNodeFd({99, 100, 7, 0})).size(), 1u);  // from FDNET.PVT
  EXPECT_EQ(TakeChain(FindNameFd("Mary Public")).size(), 1u);
  // The lower-case name wins over another spelling of the same name.
  fs::copy_file(v7 + "/NODEX.NDX", v7 + "/nodex.ndx");
  WriteFile(v7 + "/NODEX.NDX", "not an index");
  EXPECT_EQ(TakeChain(FindNodeV7({2, 280, 5, 0})).size(), 1u);
  EXPECT_TRUE(boxes.reports.empty()) << boxes.All();
}

// A list compiled anew while Kelpo runs has a new root: it is read again
// instead of walking the new tree from the old one.
TEST_F(EdgeCaseTest, ListCompiledAnewIsReadAgain) {
  StartUpSettings().nodelistDir = StartUpSettings().fdNodelistDir = dir.path;
  GenList small;
  AddNodelistText(&small, ReadFile(TestData("nodelist/source/nodelist.045")), 0);
  ASSERT_TRUE(WriteVersion7(small, dir.path));
  ASSERT_TRUE(WriteFd(small, dir.path));
  EXPECT_EQ(TakeChain(FindNodeV7({2, 280, 5, 0})).size(), 1u);
  EXPECT_EQ(TakeChain(FindNodeFd({2, 280, 5, 0})).size(), 1u);
  GenList big;
  AddNodelistText(&big, MakeNodelistText(3000, 7), 0);
  const GenEntry& last = big.entries.back();
  ASSERT_TRUE(WriteVersion7(big, dir.path));
  ASSERT_TRUE(WriteFd(big, dir.path));
  // Lookups look at the files again after a key, as the user's next one.
  PressAKey();
  ReportWatcher boxes;
  EXPECT_EQ(TakeChain(FindNodeV7(last.address)).size(), 1u);
  EXPECT_EQ(TakeChain(FindNodeFd(last.address)).size(), 1u);
  EXPECT_TRUE(boxes.reports.empty()) << boxes.All();
}

// An address lookup reads the blocks of one path down the tree; the root's
// number is read once.
TEST_F(EdgeCaseTest, AddressLookupsReadOnePath) {
  StartUpSettings().nodelistDir = StartUpSettings().fdNodelistDir = dir.path;
  GenList list;
  AddNodelistText(&list, MakeNodelistText(6000, 3), 0);
  ASSERT_TRUE(WriteVersion7(list, dir.path));
  ASSERT_TRUE(WriteFd(list, dir.path));
  GenDepths depth = LastDepths();
  ASSERT_GE(depth.v7Node, 2);
  ASSERT_GE(depth.fdNode, 3);
  FreeNodeEntries(FindNodeV7(list.entries[0].address));  // reads the control block
  FreeNodeEntries(FindNodeFd(list.entries[0].address));
  for (size_t i = 0; i < list.entries.size(); i += 97) {
    const NETADDR& a = list.entries[i].address;
    long before = NodelistBlocksRead();
    EXPECT_EQ(TakeChain(FindNodeV7(a)).size(), list.entries[i].keyword == "Down" ? 0u : 1u);
    EXPECT_LE(NodelistBlocksRead() - before, depth.v7Node);
    before = NodelistBlocksRead();
    EXPECT_EQ(TakeChain(FindNodeFd(a)).size(), 1u);
    EXPECT_LE(NodelistBlocksRead() - before, depth.fdNode);
  }
  long before = NodelistBlocksRead();
  EXPECT_EQ(FindNodeV7({9, 9, 9, 9}), nullptr);
  EXPECT_EQ(NodelistBlocksRead() - before, depth.v7Node);
}

}  // namespace
