// Every error of the three readers, on fixture lists damaged in one place:
// the message the user sees, the result, and that nothing is lost or hangs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "model/model.h"
#include "nodelist/nodelist.h"
#include "nodelist_test_util.h"

namespace {

namespace fs = std::filesystem;

// Breaks temporary copies of nodelists, indexes and user lists, runs lookups on them and compares
// what a ReportWatcher collected with the expected message. The fixture holds the temporary
// directory and the helpers that damage files in it. The order matters: first the damage, then a
// key and, in tests that rewrite a file several times, a new file time from Touch, and only then
// the lookup. The table-driven tests rewrite their files before each case, so that one damage does
// not add to another.
struct FailureTest : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    ResetSettings();
    ParseAddress("2:280/999", &StartUpSettings().akas[0], -1);
  }
  // A writable copy of a fixture set.
  std::string Copy(const char* set) {
    std::string to = dir / set;
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(TestData(std::string("nodelist/") + set))) {
      fs::copy_file(e.path(), to + "/" + e.path().filename().string());
      // copy_file can carry a read-only mode over from the fixture tree; without the owner's write
      // bit WriteFile and truncate could fail on the copy.
      fs::permissions(to + "/" + e.path().filename().string(), fs::perms::owner_write,
                      fs::perm_options::add);
    }
    return to;
  }
  // Each change to a list is followed by a key of the user's: lookups look
  // at the files again only after one.
  static void Patch(const std::string& path, long offset, const void* bytes, size_t len) {
    // The file keeps its length and only len bytes change, so offset + len must lie inside it.
    std::string s = ReadFile(path);
    memcpy(&s[(size_t)offset], bytes, len);
    WriteFile(path, s);
    PressAKey();
  }
  // ASSERT_EQ needs a function returning void, and on failure it leaves only this helper: no key
  // is pressed and the calling test goes on.
  static void Truncate(const std::string& path, long len) {
    ASSERT_EQ(truncate(path.c_str(), len), 0);
    PressAKey();
  }
  static void Unlink(const std::string& path) {
    unlink(path.c_str());
    PressAKey();
  }
  // Files rewritten within one clock tick keep their time: give every file
  // of the directory a time of its own so that each change is seen as one.
  static void Touch(const std::string& dir) {
    // Static, so the count runs on through all tests of the process: the first call stamps its
    // start time + 10 s, the next + 11 s. Starting ahead of the clock keeps the stamp apart from
    // the time a fresh write gives.
    static time_t next = time(nullptr) + 10;
    for (const auto& e : fs::directory_iterator(dir)) {
      timespec times[2] = {{next, 0}, {next, 0}};
      utimensat(AT_FDCWD, e.path().c_str(), times, 0);
    }
    next++;
    PressAKey();
  }
  // Gives the number of the root block, which callers multiply by the block length: root 3 of a
  // 512-byte Version 7 index starts at byte 1536. The field is at byte 2 there and at byte 8 in
  // the FD name index.
  static uint32_t Root(const std::string& path, long at) {
    std::string s = ReadFile(path);
    uint32_t r;
    memcpy(&r, &s[(size_t)at], 4);
    return r;
  }
};

const NETADDR kNode = {2, 280, 5, 0};

TEST_F(FailureTest, NothingConfiguredFindsNothingSilently) {
  ReportWatcher boxes;
  EXPECT_EQ(FindNodeV7(kNode), nullptr);
  EXPECT_EQ(FindSysopV7("John Public"), nullptr);
  EXPECT_EQ(FindNodeFd(kNode), nullptr);
  EXPECT_EQ(FindNameFd("John Public"), nullptr);
  // A user list that is configured but absent is as silent as none at all, while a missing
  // sysop.ndx or FD index gives a message.
  StartUpSettings().fidoUserFile = dir / "missing.lst";
  EXPECT_EQ(FindUserList("John Public"), nullptr);
  EXPECT_EQ(FindUserList(""), nullptr);
  EXPECT_TRUE(boxes.reports.empty()) << boxes.All();
}

TEST_F(FailureTest, Version7MissingSysopIndexLeavesAddressLookups) {
  StartUpSettings().nodelistDir = Copy("v7");
  Unlink(settings.nodelistDir + "/sysop.ndx");
  ReportWatcher boxes;
  EXPECT_EQ(FindSysopV7("John Public"), nullptr);
  EXPECT_TRUE(boxes.Saw("Can't open " + settings.nodelistDir + "/sysop.ndx!")) << boxes.All();
  EXPECT_EQ(TakeChain(FindNodeV7(kNode)),
            std::vector<std::string>{"2:280/5.0|John Public|Public Domain Bbs"});
  // Counted after the address lookup as well, so it also shows that this lookup reported nothing.
  EXPECT_EQ(boxes.reports.size(), 1u);
}

TEST_F(FailureTest, Version7DataFileErrors) {
  StartUpSettings().nodelistDir = Copy("v7");
  std::string dat = settings.nodelistDir + "/nodex.dat";
  std::string saved = ReadFile(dat);
  struct Case {
    const char* why;
    std::function<void()> damage;
    const char* message;
  };
  // The fixed part of a record is 22 bytes, so a file of 10 bytes holds no whole one. Seeking
  // fails on a FIFO by definition, which brings out the seek error without a special file system.
  const Case cases[] = {
      {"missing", [&] { unlink(dat.c_str()); }, "Can't open nodex.dat!"},
      {"fixed part cut", [&] { Truncate(dat, 10); }, "Error reading nodelist record!"},
      {"a FIFO cannot seek", [&] { unlink(dat.c_str()), mkfifo(dat.c_str(), 0600); },
       "Error seeking nodex.dat!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    WriteFile(dat, saved);
    c.damage();
    PressAKey();
    // Comes after the damage, because writing or cutting the file would replace the stamp.
    Touch(settings.nodelistDir);
    ReportWatcher boxes;
    EXPECT_EQ(FindNodeV7(kNode), nullptr);
    EXPECT_TRUE(boxes.Saw(c.message)) << boxes.All();
    EXPECT_EQ(boxes.reports.size(), 1u) << boxes.All();
    // Clears away what the damage left, so that a following WriteFile creates a regular file;
    // opening a leftover FIFO for writing would wait for a reader.
    unlink(dat.c_str());
  }
}

// The record of the point 2:280/5.2 is whole but its packed names are cut
// off: the matches found before it stay.
TEST_F(FailureTest, Version7PackedTextCutKeepsEarlierMatches) {
  StartUpSettings().nodelistDir = Copy("v7");
  std::string dat = settings.nodelistDir + "/nodex.dat";
  std::string s = ReadFile(dat);
  long point = -1;
  // Walks the data file record by record: 22 fixed bytes, then variable parts whose lengths are
  // the bytes at 15, 16 and 20. Lengths of 5, 8 and 20 make a record of 55 bytes. The loop
  // condition keeps all reads inside the fixed part.
  for (size_t off = 0; off + 22 <= s.size();) {
    // Reads a little-endian word: the bytes 18 01 (hex) give 0x0118 = 280. The casts to uint8_t
    // stop bytes from 0x80 up from being sign-extended.
    auto w = [&](size_t at) { return (unsigned)(uint8_t)s[off + at] | (uint8_t)s[off + at + 1] << 8; };
    if (w(0) == 2 && w(2) == 280 && w(4) == 5 && w(6) == 2 && (w(12) & 0x1000)) point = (long)off;
    off += 22 + (uint8_t)s[off + 15] + (uint8_t)s[off + 16] + (uint8_t)s[off + 20];
  }
  ASSERT_GT(point, 0);
  // Leaves the 22 fixed bytes and one byte of the packed text. All records behind it in the file
  // go too, so the two expected matches must be stored before the point.
  Truncate(dat, point + 23);
  ReportWatcher boxes;
  EXPECT_EQ(TakeChain(FindSysopV7("Public")),
            (std::vector<std::string>{"3:633/7.0|Joanna Public|Shadow Mailbox",
                                      "2:280/5.0|John Public|Public Domain Bbs"}));
  EXPECT_EQ(boxes.reports.size(), 1u);
  EXPECT_TRUE(boxes.Saw("Error reading nodelist!")) << boxes.All();
}

TEST_F(FailureTest, Version7DamagedIndexes) {
  StartUpSettings().nodelistDir = Copy("v7");
  std::string ndx = settings.nodelistDir + "/nodex.ndx";
  std::string sysop = settings.nodelistDir + "/sysop.ndx";
  std::string savedNdx = ReadFile(ndx), savedSysop = ReadFile(sysop);
  // Read while the indexes are whole; the cases below use these numbers to find the root blocks to
  // patch.
  uint32_t nodeRoot = Root(ndx, 2), sysopRoot = Root(sysop, 2);
  struct Case {
    const char* why;
    std::function<void()> damage;
  };
  // The first cut leaves blocks 0 to 4 whole and 100 bytes of block 5; the second does not even
  // leave a whole block 0. A root naming itself as its subtree would send an unguarded walk round
  // for ever.
  const Case cases[] = {
      {"index cut inside a leaf", [&] { Truncate(ndx, 5 * 512 + 100), Truncate(sysop, 5 * 512 + 100); }},
      {"control block cut", [&] { Truncate(ndx, 100), Truncate(sysop, 100); }},
      {"root past the end",
       [&] {
         // Block 1000000 would start at byte 512000000, far behind the end of the fixture.
         uint32_t far = 1000000;
         Patch(ndx, 2, &far, 4), Patch(sysop, 2, &far, 4);
       }},
      {"root's first subtree is the root",
       [&] { Patch(ndx, nodeRoot * 512, &nodeRoot, 4), Patch(sysop, sysopRoot * 512, &sysopRoot, 4); }},
      {"absurd key count",
       [&] {
         uint16_t n = 30000;
         Patch(ndx, nodeRoot * 512 + 12, &n, 2), Patch(sysop, sysopRoot * 512 + 12, &n, 2);
       }},
      {"key text past the block",
       [&] {
         // 65520, where a whole block has only 512 bytes.
         uint16_t len = 0xFFF0;
         Patch(ndx, nodeRoot * 512 + 18, &len, 2), Patch(sysop, sysopRoot * 512 + 18, &len, 2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    WriteFile(ndx, savedNdx);
    WriteFile(sysop, savedSysop);
    c.damage();
    PressAKey();
    Touch(settings.nodelistDir);
    ReportWatcher boxes;
    // The first and the last address, to go down both edges of the tree.
    FreeNodeEntries(FindNodeV7({1, 1, 0, 0}));
    // The chains are freed without a check of their content, as a damaged index may still give
    // some matches; what counts is that the lookups return and report.
    FreeNodeEntries(FindNodeV7({99, 100, 7, 0}));
    FreeNodeEntries(FindSysopV7("Smith"));
    // No exact number: three lookups run over two indexes that are damaged separately.
    EXPECT_GE(boxes.reports.size(), 1u);
    for (const std::string& b : boxes.reports) EXPECT_NE(b.find("Error reading nodelist!"), std::string::npos) << b;
  }
  // Whole again: found again.
  WriteFile(ndx, savedNdx);
  // Only nodex.ndx is whole again, which is enough for an address lookup. Touch also presses the
  // key that makes the reader look again.
  Touch(settings.nodelistDir);
  EXPECT_EQ(TakeChain(FindNodeV7({99, 100, 7, 0})).size(), 1u);
}

TEST_F(FailureTest, FdIndexErrors) {
  std::string d = StartUpSettings().fdNodelistDir = Copy("fd");
  std::string node = d + "/nodelist.fdx", user = d + "/userlist.fdx";
  std::string savedNode = ReadFile(node), savedUser = ReadFile(user);
  // Neither of the real block lengths, which are 741 for the node index and 1061 for the name
  // index.
  uint32_t wrong = 742;
  struct Case {
    const char* why;
    std::function<void()> damage;
    bool byName;
    std::string message;
  };
  // Both cuts inside a block leave five whole blocks and 10 bytes: 3715 bytes of the node index,
  // 5315 of the name index. In a name block the key count is byte 0 and the first subtree number
  // follows at byte 1, so the last two cases patch the root there.
  const Case cases[] = {
      {"node index missing", [&] { unlink(node.c_str()); }, false, "Can't open " + node + "!"},
      {"name lookup needs the node index", [&] { unlink(node.c_str()); }, true, "Can't open " + node + "!"},
      {"name index missing", [&] { unlink(user.c_str()); }, true, "Can't open " + user + "!"},
      {"node header short", [&] { Truncate(node, 200); }, false, "Error reading FD nodelist index!"},
      {"name header short", [&] { Truncate(user, 259); }, true, "Error reading FD name index!"},
      {"node block length", [&] { Patch(node, 12, &wrong, 4); }, false, "Unexpected blocklen in FD node index!"},
      {"name block length", [&] { Patch(user, 12, &wrong, 4); }, true,
       "Unexpected blocklen in FD nodelist index!"},
      {"node block cut", [&] { Truncate(node, 741 * 5 + 10); }, false, "Error reading nodelist!"},
      {"name block cut", [&] { Truncate(user, 1061 * 5 + 10); }, true, "Error reading nodelist!"},
      {"count past the block", [&] { uint8_t n = 200; Patch(user, Root(user, 8) * 1061, &n, 1); }, true,
       "Error reading nodelist!"},
      {"root's first subtree is the root",
       [&] { uint32_t r = Root(user, 8); Patch(user, r * 1061 + 1, &r, 4); }, true, "Error reading nodelist!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    WriteFile(node, savedNode);
    WriteFile(user, savedUser);
    c.damage();
    PressAKey();
    Touch(d);
    ReportWatcher boxes;
    // Both keys lie at the low end of their order, which leads the walk towards the first subtree,
    // the one the last case bends back to the root.
    NodeEntry* got = c.byName ? FindNameFd("Adams") : FindNodeFd({1, 1, 0, 0});
    // Errors in opening or in the header come before any match, so the result must be null; a read
    // error in the tree may leave earlier matches, and then only the message is checked.
    if (c.message != "Error reading nodelist!") {
      EXPECT_EQ(got, nullptr);
    }
    FreeNodeEntries(got);
    EXPECT_TRUE(boxes.Saw(c.message)) << boxes.All();
    EXPECT_EQ(boxes.reports.size(), 1u) << boxes.All();
  }
}

// A wrong block length makes the index unusable without asking again, until
// the list is compiled anew.
TEST_F(FailureTest, FdWrongBlockLengthStaysUntilTheIndexChanges) {
  std::string d = StartUpSettings().fdNodelistDir = Copy("fd");
  std::string node = d + "/nodelist.fdx";
  std::string saved = ReadFile(node);
  // The right length for the name index but not for this file, so a plausible number is refused as
  // well.
  uint32_t wrong = 1061;
  Patch(node, 12, &wrong, 4);
  ReportWatcher boxes;
  EXPECT_EQ(FindNodeFd(kNode), nullptr);
  EXPECT_EQ(FindNodeFd(kNode), nullptr);
  // Must stop the test on failure, since the next lines index into the collected faults.
  ASSERT_EQ(boxes.reports.size(), 1u) << boxes.All();
  EXPECT_EQ(boxes.faults[0].path, node);
  EXPECT_NE(boxes.faults[0].cause.find("is damaged"), std::string::npos);
  WriteFile(node, saved);
  Touch(d);
  EXPECT_EQ(TakeChain(FindNodeFd(kNode)).size(), 1u);
}

TEST_F(FailureTest, FdRecordFileErrors) {
  // The three blocks build on one another in one copy: the nodelist must be cut before it is
  // removed, as truncate fails on a missing file. Each block has its own watcher and so sees only
  // its own messages.
  std::string d = StartUpSettings().fdNodelistDir = Copy("fd");
  {
    Unlink(d + "/fdnet.pvt");
    ReportWatcher boxes;
    EXPECT_EQ(FindNodeFd({99, 100, 7, 0}), nullptr);
    EXPECT_TRUE(boxes.Saw("Can't open " + d + "/fdnet.pvt!")) << boxes.All();
  }
  {
    Truncate(d + "/nodelist.045", 100);
    ReportWatcher boxes;
    EXPECT_EQ(FindNodeFd(kNode), nullptr);
    EXPECT_TRUE(boxes.Saw("Error reading raw nodelist!")) << boxes.All();
  }
  {
    Unlink(d + "/nodelist.045");
    ReportWatcher boxes;
    EXPECT_EQ(FindNodeFd(kNode), nullptr);
    EXPECT_TRUE(boxes.Saw("Can't open " + d + "/nodelist.045!")) << boxes.All();
  }
}

// A list whose lines do not have one length cannot be halved: said once, with
// its path, until the file changes; lists that are merely odd find nothing
// silently.
TEST_F(FailureTest, UserListThatIsNoList) {
  StartUpSettings().fidoUserFile = dir / "fidouser.lst";
  struct Case {
    const char* why;
    std::string bytes;
    bool damaged;
  };
  // In the cut list the last line has 10 bytes and the first one more, so the lines differ in
  // length. The silent cases do have one length: four lines of 1 byte, two lines of 3 bytes, or no
  // line at all.
  const Case cases[] = {
      {"a line longer than a line can be", std::string("Public, John ") + std::string(5000, 'x') + " 2:280/5\n", true},
      {"no line end", "Public, John 2:280/5", true},
      {"a cut last line", "Other, Name           2:280/5\nPublic, Jo", true},
      {"empty", "", false},
      {"empty lines", "\n\n\n\n", false},
      {"bytes that are no names", "\xff\xfe\n\xff\xfe\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    WriteFile(settings.fidoUserFile, c.bytes);
    PressAKey();
    Touch(dir.path);
    ReportWatcher boxes;
    EXPECT_EQ(FindUserList("John Public"), nullptr);
    // The second lookup must add no further fault.
    EXPECT_EQ(FindUserList("John Public"), nullptr);
    if (!c.damaged) {
      EXPECT_TRUE(boxes.reports.empty()) << boxes.All();
      continue;
    }
    ASSERT_EQ(boxes.faults.size(), 1u) << "once, not at every lookup: " << boxes.All();
    EXPECT_EQ(boxes.faults[0].path, settings.fidoUserFile);
    EXPECT_NE(boxes.faults[0].cause.find("is damaged"), std::string::npos) << boxes.faults[0].cause;
  }
  // A key longer than a line.
  WriteFile(settings.fidoUserFile, "Public, John 2:280/5\n");
  PressAKey();
  Touch(dir.path);
  ReportWatcher boxes;
  EXPECT_EQ(FindUserList("John Jacob Jingleheimer Schmidt Public"), nullptr);
  EXPECT_TRUE(boxes.reports.empty()) << boxes.All();
}

// A damaged index is said once, with the file's path; later lookups pass it
// by without a box until it changes.
TEST_F(FailureTest, DamagedIndexIsSaidOnceWithItsPath) {
  std::string d = StartUpSettings().fdNodelistDir = Copy("fd");
  std::string user = d + "/userlist.fdx";
  Truncate(user, 1061 * 5 + 10);
  Touch(d);
  ReportWatcher boxes;
  // No key is pressed between the three lookups, and the chains are freed because matches found
  // before the cut may come back.
  for (int i = 0; i < 3; ++i) FreeNodeEntries(FindNameFd("Adams"));
  ASSERT_EQ(boxes.faults.size(), 1u) << boxes.All();
  EXPECT_EQ(boxes.faults[0].text, "Error reading nodelist!");
  EXPECT_EQ(boxes.faults[0].path, user);
  EXPECT_NE(boxes.faults[0].cause.find("is damaged"), std::string::npos);
}

}  // namespace
