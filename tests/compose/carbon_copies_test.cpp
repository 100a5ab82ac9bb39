// Carbon copies written into real Squish netmail bases and read back with our
// library: the CC: block, the recipients by nodelist name, by address and by
// list file, the routing kludges, the zonegate, and the bad list files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "compose/compose.h"
#include "screen/screen.h"
#include "support/load_support.h"
#include "support/test_support.h"

namespace {

// Writes carbon copies for one message into a fresh netmail base and compares what is stored,
// recipient by recipient. The fixture supplies the settings, the nodelist and the header of the
// main message; Run passes the body to CarbonCopies, closes the base and reads the copies back in
// stored order. Error boxes are collected at the key reads, so a test with bad input must queue
// keys to answer them. One test body serves both Squish and JAM.
struct Copy {
  XMSG header;
  std::string body;
  std::string control;
};

// Skips messages that don't open and returns an empty list if the base doesn't. Text and kludges
// are read into buffers of their stored lengths and then cut at the first NUL.
std::vector<Copy> ReadAll(const std::string& path, word type) {
  std::vector<Copy> out;
  MSGA* area = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, type);
  if (!area) return out;
  for (dword n = 1; n <= area->num_msg; ++n) {
    MSGH* msg = MsgOpenMsg(area, MOPEN_READ, n);
    if (!msg) continue;
    Copy c;
    c.body.assign((size_t)MsgGetTextLen(msg), '\0');
    c.control.assign((size_t)MsgGetCtrlLen(msg), '\0');
    MsgReadMsg(msg, &c.header, 0, (dword)c.body.size(), c.body.data(), (dword)c.control.size(), c.control.data());
    MsgCloseMsg(msg);
    c.body.resize(strnlen(c.body.c_str(), c.body.size()));
    c.control.resize(strnlen(c.control.c_str(), c.control.size()));
    out.push_back(c);
  }
  MsgCloseArea(area);
  return out;
}

// Matches a whole kludge, not a prefix: "TOPT 1" isn't found in "TOPT 12". The added \x01 closes
// the last kludge, so it is matched like the others.
bool Has(const std::string& control, const std::string& kludge) {
  return (control + "\x01").find("\x01" + kludge + "\x01") != std::string::npos;
}

struct CarbonTest : ::testing::Test {
  word type = MSGTYPE_SQUISH;
  TempDir dir;
  Area area;
  MSGA* handle = nullptr;
  XMSG header{};
  std::string boxes;
  void SetUp() override {
    ResetHeadless();
    MINF minf;
    minf.def_zone = 2;
    MsgOpenApi(&minf);
    StartUpSettings().names[0].name = "Kelp Sysop";
    // The point in this address is what makes the copies carry FMPT 3.
    StartUpSettings().akas[0] = NETADDR{2, 250, 100, 3};
    StartUpSettings().nodelistDir = TestData("nodelist/v7");
    area = MakeArea(dir / "net", type, AREA_NETMAIL);
    handle = MsgOpenArea(area.path.c_str(), MSGAREA_CRIFNEC, type);
    ASSERT_NE(handle, nullptr);
    header.attr = MSGPRIVATE | MSGLOCAL;
    strcpy(header.from, "Kelp Sysop");
    strcpy(header.to, "Main Addressee");
    strcpy(header.subj, "Meeting");
    header.orig = settings.akas[0];
    header.dest = NETADDR{2, 280, 5, 0};
    HeadlessOnKeyRead([this] { boxes += ScreenText(); });
  }
  void TearDown() override {
    if (handle) MsgCloseArea(handle);
  }
  // The body is both the source of the CC: lines and the text of the copies. The base is closed
  // before it is read, and the cleared handle keeps TearDown from closing it twice, so a test can
  // call this once.
  std::vector<Copy> Run(const std::string& body) {
    CarbonCopies(&area, handle, &header, body, LocalChrsKludge());
    MsgCloseArea(handle);
    handle = nullptr;
    return ReadAll(area.path, type);
  }
  void NameAddressAndListFileEachGetACopy();
};

// The same copies into a JAM netmail area, whose addresses live in subfields.
struct CarbonJamTest : CarbonTest {
  CarbonJamTest() { type = MSGTYPE_JAM; }
};

// Empty lines and indentation before CC: are allowed and its case doesn't matter, but the first
// other line of text ends the block. The rest of the line is returned as it stands: the blank in "
// One" is kept and "Two, Three" is not split.
TEST(CarbonCopyLines, OnlyTheBlockAtTheTop) {
  struct Case {
    const char* body;
    std::vector<std::string> lines;
  } cases[] = {
      {"Hello\rCC: Someone\r", {}},
      {"CC: One\r  cc:Two, Three\rText\rCC: Later\r", {" One", "Two, Three"}},
      {"\r  CC: After an empty line\r", {" After an empty line"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(CarbonCopyLines(c.body), c.lines) << c.body;
}

TEST_F(CarbonTest, NameAddressAndListFileEachGetACopy) { NameAddressAndListFileEachGetACopy(); }
TEST_F(CarbonJamTest, NameAddressAndListFileEachGetACopy) { NameAddressAndListFileEachGetACopy(); }

void CarbonTest::NameAddressAndListFileEachGetACopy() {
  // The comment, the empty line and the blanks around Alice's entry must not turn into recipients
  // or parts of names.
  WriteFile(dir / "list", "; the board\n\n  Alice Point #2:280/5.1  \nBob Gated #3:4/5\n");
  StartUpSettings().zonegate = 2;  // ask: copies go through the gate without a question
  const std::string body = "CC: John Public, Someone Else #1:2/3, <" + dir / "list" + "\rHello all\r";
  std::vector<Copy> copies = Run(body);
  // Two recipients on the CC: line and two from the list file, which take the place of the file's
  // entry in the order.
  ASSERT_EQ(copies.size(), 4u) << boxes;
  EXPECT_EQ(boxes.find("zonegate"), std::string::npos) << boxes;

  // Through the zonegate, dest becomes own zone:own zone/foreign zone, while INTL keeps the real
  // address: 1:2/3 goes to 2:2/1 and 3:4/5 to 2:2/3.
  struct Expect {
    const char* to;
    NETADDR dest;
    const char* intl;
  } expects[] = {
      {"John Public", {2, 280, 5, 0}, "INTL 2:280/5 2:250/100"},
      // the blank before '#' is no part of a name
      {"Someone Else", {2, 2, 1, 0}, "INTL 1:2/3 2:250/100"},
      {"Alice Point", {2, 280, 5, 1}, "INTL 2:280/5 2:250/100"},
      {"Bob Gated", {2, 2, 3, 0}, "INTL 3:4/5 2:250/100"},
  };
  for (size_t i = 0; i < copies.size(); ++i) {
    const Copy& c = copies[i];
    const Expect& e = expects[i];
    EXPECT_STREQ(c.header.to, e.to);
    // JAM keeps no INTL: its copies are addressed to the INTL's destination.
    NETADDR dest = e.dest;
    // Replaces zone, net and node but not the point, which INTL lacks; Alice keeps point 1, and
    // Bob's 2:2/3 becomes 3:4/5.
    if (type == MSGTYPE_JAM) sscanf(e.intl, "INTL %hu:%hu/%hu", &dest.zone, &dest.net, &dest.node);
    EXPECT_EQ(c.header.dest, dest) << e.to;
    // The main header has no MSGKILL; the copies get it in addition to the private flag.
    EXPECT_EQ(c.header.attr & (MSGKILL | MSGPRIVATE), MSGKILL | MSGPRIVATE) << e.to;
    EXPECT_STREQ(c.header.from, "Kelp Sysop");
    EXPECT_STREQ(c.header.subj, "Meeting");
    EXPECT_EQ(c.header.orig, header.orig);
    EXPECT_EQ(c.header.replyto, 0u);
    EXPECT_EQ(c.body, "--> Note: Original was to: Main Addressee\r\r" + body) << e.to;
    EXPECT_TRUE(Has(c.control, e.intl)) << e.to << ": " << c.control;
    EXPECT_TRUE(Has(c.control, "FMPT 3")) << c.control;
    // TOPT is expected just for Alice, the one recipient at a point.
    EXPECT_EQ(Has(c.control, "TOPT 1"), e.dest.point == 1) << c.control;
    // The MSGID first in Squish; after the addresses in JAM's view.
    size_t msgid = c.control.find("\x01MSGID: 2:250/100.3 ");
    EXPECT_EQ(msgid, type == MSGTYPE_JAM ? c.control.find("\x01MSGID") : 0u) << c.control;
    // Needed besides the check above, which for JAM would also hold if both searches found
    // nothing.
    EXPECT_NE(msgid, std::string::npos) << c.control;
  }
  EXPECT_NE(copies[0].control, copies[1].control) << "each copy has its own MSGID";
  // One for the whole run, not one per copy.
  EXPECT_EQ(area.mailEntered, 1);
}

// A single line of text before CC: makes it ordinary text, so neither the base nor the counter
// changes.
TEST_F(CarbonTest, NoCopiesWithoutABlockAtTheTop) {
  EXPECT_TRUE(Run("Dear all,\rCC: John Public\r").empty());
  EXPECT_EQ(area.mailEntered, 0);
}

TEST_F(CarbonTest, BadListFilesAndUnknownNamesSkipOnlyThemselves) {
  const std::string binary = dir / "binary", empty = dir / "empty", longLine = dir / "long";
  // The length is given because the text holds a NUL: 17 characters up to the line end plus 4
  // bytes make 21. The first line is a valid recipient, yet gets no copy, as the file is refused
  // as a whole.
  WriteFile(binary, std::string("Alice #2:280/5.1\n\x00\x01\x02\xff", 21));
  WriteFile(empty, "");
  WriteFile(longLine, std::string(100000, 'x') + "\n");
  // An ordinary open of a FIFO for reading waits for a writer, which would hang the test; the list
  // reader has to turn it down instead.
  mkfifo((dir / "fifo").c_str(), 0600);
  // Six boxes are expected, one for each bad entry; the two further keys are spare.
  for (int i = 0; i < 8; ++i) HeadlessPushKey(K_ENTER);
  std::vector<Copy> copies = Run("CC: <" + dir / "missing" + ", <" + binary + ", <" + empty + ", <" + longLine +
                                 ", <" + dir / "fifo" + ", Nobody Known, Last One #2:280/8\rText\r");
  // Last One stands behind the bad entries, so its copy shows that they didn't end the run.
  ASSERT_EQ(copies.size(), 1u) << boxes;
  EXPECT_STREQ(copies[0].header.to, "Last One");
  for (const char* text : {"missing!", "binary is not a text file!", "No recipients in", "Lines over 255",
                           "not a regular file: ", "Nobody Known not found in nodelist!"})
    EXPECT_NE(boxes.find(text), std::string::npos) << text << "\n" << boxes;
}

TEST_F(CarbonTest, TwoHundredRecipientsAreAllWritten) {
  std::string list;
  // The number appears in both name and node, so the last copy shows that order and addresses held
  // through 200 entries.
  for (int i = 1; i <= 200; ++i) list += "Reader " + std::to_string(i) + " #2:280/" + std::to_string(i) + "\n";
  WriteFile(dir / "many", list);
  std::vector<Copy> copies = Run("CC: <" + dir / "many" + "\rText\r");
  ASSERT_EQ(copies.size(), 200u);
  EXPECT_STREQ(copies[199].header.to, "Reader 200");
  EXPECT_EQ(copies[199].header.dest, (NETADDR{2, 280, 200, 0}));
}

TEST_F(CarbonTest, MacroGivesNameAddressAndSubject) {
  Macro boss;
  boss.name = "boss";
  boss.toName = "The Boss";
  boss.address = NETADDR{2, 280, 5, 0};
  boss.subject = "Report";
  StartUpSettings().macros.push_back(boss);
  // The macro is stored as "boss", so its name is matched without regard to case. Its subject
  // replaces "Meeting" from the main header.
  std::vector<Copy> copies = Run("CC: BOSS\rText\r");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_STREQ(copies[0].header.to, "The Boss");
  EXPECT_STREQ(copies[0].header.subj, "Report");
  EXPECT_EQ(copies[0].header.dest, (NETADDR{2, 280, 5, 0}));
}

}  // namespace
