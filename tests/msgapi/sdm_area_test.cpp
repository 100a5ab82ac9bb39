// *.MSG areas: listing, damaged files, writing new messages, header
// rewrites, replacing, killing, and a write that runs out of disk.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "msgapi/msgapi.h"
#include "support/test_support.h"

namespace {

// Netmail is the plain type without the echo flag. The difference shows in new files: netmail gets
// INTL and TOPT lines from the header's addresses, echomail does not.
constexpr word kNetmail = MSGTYPE_SDM;
constexpr word kEcho = MSGTYPE_SDM | MSGTYPE_ECHO;

// Sets the zone that an address gets when the message itself gives no usable one. Tests that check
// addresses call it first, as the setting lives in the API and not in an area.
void SetZone(word zone) {
  MINF minf;
  minf.def_zone = zone;
  MsgOpenApi(&minf);
}

// A valid message file: header with the given sender, then text and a NUL.
std::string MsgFile(const std::string& from, const std::string& text = "Hello\r") {
  // The header is 190 bytes. The sender field is 36 bytes long, so at most 35 are copied and a NUL
  // always ends it.
  std::string h(190, '\0');
  std::memcpy(h.data(), from.data(), std::min<size_t>(from.size(), 35));
  std::memcpy(h.data() + 144, "15 Jan 24  11:58:02", 19);
  return h + text + std::string(1, '\0');
}

// Sorted, because a directory iterator returns names in no fixed order and the tests compare whole
// lists.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

struct Loaded {
  XMSG x;
  std::string ctrl, body;
};

// Sizes both buffers from the open message, reads header, body and control text in one call, and
// closes the handle before looking at the result, so a failed read does not keep the area from
// closing.
bool Load(MSGA* area, dword n, Loaded* out) {
  MSGH* h = MsgOpenMsg(area, MOPEN_READ, n);
  if (!h) return false;
  int32_t tl = MsgGetTextLen(h), cl = MsgGetCtrlLen(h);
  std::string body(tl > 0 ? tl : 0, '\0'), ctrl(cl > 0 ? cl : 0, '\0');
  int32_t got = MsgReadMsg(h, &out->x, 0, body.size(), body.data(), ctrl.size(), ctrl.data());
  MsgCloseMsg(h);
  if (got < 0) return false;
  // Taking the text through c_str() cuts it at the first NUL. The reported text length counts that
  // NUL, so without this each comparison would need it too.
  out->body = body.c_str();
  out->ctrl = ctrl.c_str();
  return true;
}

// The two addresses differ in zone and both have a point, so a netmail message needs address lines
// beside the header's net and node fields.
XMSG NewHeader() {
  XMSG x;
  std::strcpy(x.from, "Kelp Sysop");
  std::strcpy(x.to, "Remote Person");
  std::strcpy(x.subj, "Hi there");
  x.orig = NETADDR{2, 250, 100, 3};
  x.dest = NETADDR{1, 123, 456, 7};
  x.attr = MSGLOCAL | MSGPRIVATE | MSGSCANNED;
  // The date word holds the year since 1980 in its top seven bits, then month and day: 0x5841
  // gives 44, 2 and 1. In the time word 0x5000 >> 11 is 10, and the low five bits count steps of
  // two seconds, so 0x5001 is two seconds later.
  x.date_written = SCOMBO{0x5841, 0x5000};  // 2024-02-01 10:00:00
  x.date_arrived = SCOMBO{0x5841, 0x5001};  // 10:00:02
  return x;
}

// Number 0 with MOPEN_CREATE asks for the next free number. Lengths include the NUL, and empty
// control text goes in as null with length 0. The header is passed by value, so the caller's copy
// stays as it was.
int WriteNew(MSGA* area, XMSG x, const std::string& ctrl, const std::string& body) {
  MSGH* h = MsgOpenMsg(area, MOPEN_CREATE, 0);
  if (!h) return -1;
  int rc = MsgWriteMsg(h, 0, &x, body.c_str(), body.size() + 1, body.size() + 1,
                       ctrl.empty() ? 0 : ctrl.size() + 1, ctrl.empty() ? nullptr : ctrl.c_str());
  MsgCloseMsg(h);
  return rc;
}

// Low byte first, as the file stores its words: 456 is 0x01C8 and becomes C8 01. Both bytes must
// already exist in the string.
void Put16(std::string& s, size_t ofs, unsigned v) {
  s[ofs] = (char)(v & 0xFF);
  s[ofs + 1] = (char)(v >> 8);
}

TEST(SdmArea, OpenMissingAndCreate) {
  TempDir dir;
  // Cleared first, so the error code seen below comes from this open and not from an earlier test.
  msgapierr = MERR_NONE;
  EXPECT_EQ(MsgOpenArea((dir / "none").c_str(), MSGAREA_NORMAL, kNetmail), nullptr);
  EXPECT_EQ(msgapierr, MERR_NOENT);
  // Only the area's own directory is created, never missing parents.
  EXPECT_EQ(MsgOpenArea((dir / "a/b/c").c_str(), MSGAREA_CRIFNEC, kNetmail), nullptr);
  EXPECT_EQ(msgapierr, MERR_NOENT);
  EXPECT_FALSE(std::filesystem::exists(dir / "a"));
  // With the parents in place the same call succeeds and creates just the last directory.
  std::filesystem::create_directories(dir / "a/b");
  MSGA* area = MsgOpenArea((dir / "a/b/c").c_str(), MSGAREA_CRIFNEC, kNetmail);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->num_msg, 0u);
  EXPECT_EQ(area->high_msg, 0u);
  EXPECT_EQ(MsgOpenMsg(area, MOPEN_READ, MSGNUM_NEXT), nullptr);
  EXPECT_EQ(MsgCloseArea(area), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
  // A plain file stands where the directory should be, so even the create flag cannot open an area
  // there.
  WriteFile(dir / "plain", "x");
  EXPECT_EQ(MsgOpenArea((dir / "plain").c_str(), MSGAREA_CRIFNEC, kNetmail), nullptr);
}

TEST(SdmArea, ListsOnlyMessageFiles) {
  TempDir dir;
  // A listed file has a name of digits only, a value from 1 to 65535, the extension in either
  // case, and at least the 190 header bytes. Leading zeros are accepted, so 0012.msg is 12, while
  // 9.msg with 189 bytes is one byte short.
  struct File {
    const char* name;
    std::string bytes;
  } files[] = {
      {"3.msg", MsgFile("three")},    {"5.MSG", MsgFile("five upper")},
      {"7.MSG", MsgFile("seven up")}, {"7.msg", MsgFile("seven low")},
      {"0012.msg", MsgFile("twelve")}, {"abc.msg", MsgFile("x")},
      {"12a.msg", MsgFile("x")},      {"0.msg", MsgFile("zero")},
      {"65536.msg", MsgFile("big")},  {"65535.msg", MsgFile("top")},
      {"9.msg", std::string(189, 'x')}, {"lastread", "\x03\x00"},
      {"4.msg.bak", MsgFile("x")},    {"1.msg", MsgFile("A real first message")},
  };
  for (const File& f : files) WriteFile(dir / f.name, f.bytes);
  // A directory can carry a valid message name; it must not be listed or counted.
  std::filesystem::create_directory(dir / "10.msg");
  MSGA* area = MsgOpenArea(dir.path.c_str(), MSGAREA_NORMAL, kEcho);
  ASSERT_NE(area, nullptr);
  // 7.MSG and 7.msg share one number and count once, which leaves six messages out of the fourteen
  // files.
  EXPECT_EQ(MsgListNumbers(area), (std::vector<dword>{1, 3, 5, 7, 12, 65535}));
  EXPECT_EQ(area->num_msg, 6u);
  EXPECT_EQ(area->high_msg, 65535u);
  Loaded m;
  ASSERT_TRUE(Load(area, 7, &m));
  EXPECT_STREQ(m.x.from, "seven low");  // the tosser reads the lower-case file
  // 5.MSG has no lower-case rival, so the upper-case file is the one read.
  ASSERT_TRUE(Load(area, 5, &m));
  EXPECT_STREQ(m.x.from, "five upper");
  EXPECT_EQ(MsgCloseArea(area), 0);
}

TEST(SdmArea, HighWaterRecordIsHidden) {
  // With either of these senders, message 1 is a tosser's record and not mail. It is missing from
  // the list, cannot be looked up, and must survive a kill, or the tosser would lose its position.
  for (const char* sender : {"CrashMail II", "-=|smapi internal|=-"}) {
    TempDir dir;
    WriteFile(dir / "1.msg", MsgFile(sender, ""));
    WriteFile(dir / "2.msg", MsgFile("Real"));
    MSGA* area = MsgOpenArea(dir.path.c_str(), MSGAREA_NORMAL, kNetmail);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(MsgListNumbers(area), (std::vector<dword>{2})) << sender;
    EXPECT_EQ(MsgUidToMsgn(area, 1, UID_EXACT), 0u);
    EXPECT_EQ(MsgKillMsg(area, 1), -1);
    EXPECT_TRUE(std::filesystem::exists(dir / "1.msg"));
    MsgCloseArea(area);
  }
}

// A tosser adds and removes files while the area is open.
TEST(SdmArea, SeesChangesByOtherPrograms) {
  TempDir dir;
  WriteFile(dir / "2.msg", MsgFile("a"));
  WriteFile(dir / "3.msg", MsgFile("b"));
  MSGA* area = MsgOpenArea(dir.path.c_str(), MSGAREA_NORMAL, kEcho);
  ASSERT_NE(area, nullptr);
  // One file is added and one removed, so the count stays at two. Comparing the number of files
  // alone would miss this change.
  WriteFile(dir / "4.msg", MsgFile("c"));
  unlink((dir / "2.msg").c_str());
  // num_msg and high_msg are plain fields, so they are checked after a call that has noticed the
  // new files.
  EXPECT_EQ(MsgUidToMsgn(area, 4, UID_EXACT), 4u);
  EXPECT_EQ(area->num_msg, 2u);
  EXPECT_EQ(area->high_msg, 4u);
  EXPECT_EQ(MsgListNumbers(area), (std::vector<dword>{3, 4}));
  // A file that was still being written when the area was listed.
  WriteFile(dir / "5.msg", "");
  EXPECT_EQ(MsgUidToMsgn(area, 5, UID_EXACT), 0u);
  {
    // Mode r+b fills the existing file without creating or renaming anything. That leaves the
    // directory's own time unchanged, so a check of that time alone would not notice that the
    // message is now complete.
    FILE* f = std::fopen((dir / "5.msg").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::string full = MsgFile("late");
    std::fwrite(full.data(), 1, full.size(), f);
    std::fclose(f);
  }
  EXPECT_EQ(MsgUidToMsgn(area, 5, UID_EXACT), 5u);
  MsgCloseArea(area);
}

TEST(SdmArea, DamagedFilesLeaveTheRestReadable) {
  SetZone(2);
  TempDir dir;
  CopyTestData("damaged-msg/area", dir / "area");
  MSGA* area = MsgOpenArea((dir / "area").c_str(), MSGAREA_NORMAL, kNetmail);
  ASSERT_NE(area, nullptr);
  // 3.msg is too short for a header, 7a.msg and 9.msg (a directory) are no
  // message names; 08.MSG is message 8.
  EXPECT_EQ(MsgListNumbers(area), (std::vector<dword>{2, 4, 5, 6, 8}));
  Loaded m;
  for (dword n : {2u, 6u, 8u}) {
    ASSERT_TRUE(Load(area, n, &m)) << n;
    EXPECT_STREQ(m.x.from, "Good Sender");
    EXPECT_EQ(m.body, "Hello " + std::to_string(n) + "\r");
  }
  // Nothing but 0xFF: fields cut to their usable length, no date, no text.
  ASSERT_TRUE(Load(area, 4, &m));
  // The last byte of each field is given up for the NUL, so 36 bytes yield 35 characters and 72
  // yield 71.
  EXPECT_EQ(std::string(m.x.from), std::string(35, '\xFF'));
  EXPECT_EQ(std::string(m.x.subj), std::string(71, '\xFF'));
  EXPECT_EQ(m.x.date_written.date, 0);
  EXPECT_EQ(m.body, "");
  EXPECT_EQ(m.ctrl, "");
  // Control bytes in names, LF-ended kludges, numbers that do not fit, no
  // final NUL.
  ASSERT_TRUE(Load(area, 5, &m));
  EXPECT_STREQ(m.x.from, "Evil\x1b[2JName");
  EXPECT_STREQ(m.x.to, "To\aBell");
  EXPECT_STREQ(m.x.subj, "Subj\rLine");
  // Line ends are gone and each control line starts with its \x01. The literal is split before
  // FMPT because F is a hex digit and would be read as part of the escape.
  EXPECT_EQ(m.ctrl, "\x01INTL 99999999:1/1 x\x01" "FMPT 70000");
  EXPECT_EQ(m.body, "Body without NUL\r");
  // The oversized numbers are not used: the zone is the default 2 set above, not 99999999, and the
  // point is 0, not 70000.
  EXPECT_EQ(m.x.orig, (NETADDR{2, 250, 1, 0}));
  EXPECT_EQ(m.x.date_written.date, 0);
  MsgCloseArea(area);
}

TEST(SdmArea, MessageThatVanishesIsAnErrorForThatMessageOnly) {
  TempDir dir;
  CopyTestData("fixtures/msg/gaps", dir / "gaps");
  MSGA* area = MsgOpenArea((dir / "gaps").c_str(), MSGAREA_NORMAL, kEcho);
  ASSERT_NE(area, nullptr);
  // Opening message 2 gives MSGNUM_NEXT a place to go on from. With 4 gone, the next one after it
  // is 6.
  MSGH* first = MsgOpenMsg(area, MOPEN_READ, 2);
  ASSERT_NE(first, nullptr);
  MsgCloseMsg(first);
  // Removed behind the listing's back, in the same second: the directory
  // change is noticed, and a message that is gone is no such message.
  unlink((dir / "gaps/4.msg").c_str());
  msgapierr = MERR_NONE;
  EXPECT_EQ(MsgOpenMsg(area, MOPEN_READ, 4), nullptr);
  EXPECT_EQ(msgapierr, MERR_NOENT);
  MSGH* next = MsgOpenMsg(area, MOPEN_READ, MSGNUM_NEXT);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->msgn, 6u);
  MsgCloseMsg(next);
  // Cut short between listing and reading.
  ASSERT_EQ(truncate((dir / "gaps/7.msg").c_str(), 50), 0);
  EXPECT_EQ(MsgOpenMsg(area, MOPEN_READ, 7), nullptr);
  Loaded m;
  EXPECT_TRUE(Load(area, 8, &m));
  MsgCloseArea(area);
}

TEST(SdmArea, NewNetmailMessageBytes) {
  SetZone(2);
  TempDir dir;
  MSGA* area = MsgOpenArea(dir.path.c_str(), MSGAREA_NORMAL, kNetmail);
  ASSERT_NE(area, nullptr);
  // Control text goes in with a \x01 before each line and no line ends. The file gets a carriage
  // return after each one.
  ASSERT_EQ(WriteNew(area, NewHeader(), "\x01MSGID: 2:250/100.3 12345678\x01" "FMPT 3",
                     "Line one\rLine two\r"),
            0);
  // An empty area starts at 2: 1.msg belongs to the tossers' bookkeeping.
  EXPECT_EQ(Entries(dir.path), (std::vector<std::string>{"2.msg"}));
  EXPECT_EQ(area->high_msg, 2u);
  EXPECT_EQ(area->num_msg, 1u);
  EXPECT_EQ(MsgMsgnToUid(area, area->high_msg), 2u);

  std::string want(190, '\0');
  std::memcpy(want.data(), "Kelp Sysop", 10);
  std::memcpy(want.data() + 36, "Remote Person", 13);
  std::memcpy(want.data() + 72, "Hi there", 8);
  std::memcpy(want.data() + 144, "01 Feb 24  10:00:00", 19);
  // The words are destination node, origin node, origin net and destination net, at 166, 168, 172
  // and 174. Zones and points have no place among them.
  Put16(want, 166, 456);
  Put16(want, 168, 100);
  Put16(want, 172, 250);
  Put16(want, 174, 123);
  Put16(want, 176, 0x5841);
  Put16(want, 178, 0x5000);
  Put16(want, 180, 0x5841);
  Put16(want, 182, 0x5001);
  Put16(want, 186, 0x0101);  // the scanned bit has no room in the file
  // INTL names the destination first and the origin second. TOPT carries the destination point.
  // Both come before the caller's own lines, and FMPT appears once, as the caller supplied it.
  want += "\x01INTL 1:123/456 2:250/100\r\x01TOPT 7\r\x01MSGID: 2:250/100.3 12345678\r"
          "\x01" "FMPT 3\rLine one\rLine two\r";
  // Added as a single character, because a NUL inside the literal would end the string there.
  want += '\0';
  EXPECT_EQ(ReadFile(dir / "2.msg"), want);

  Loaded m;
  ASSERT_TRUE(Load(area, 2, &m));
  // The zones and points survive the round trip through the INTL, FMPT and TOPT lines.
  EXPECT_EQ(m.x.orig, (NETADDR{2, 250, 100, 3}));
  EXPECT_EQ(m.x.dest, (NETADDR{1, 123, 456, 7}));
  EXPECT_EQ(m.body, "Line one\rLine two\r");
  EXPECT_EQ(m.x.date_arrived.time, 0x5001);
  MsgCloseArea(area);
}

TEST(SdmArea, NewEchoMessagesTakeTheNextFreeNumber) {
  SetZone(2);
  TempDir dir;
  WriteFile(dir / "2.msg", MsgFile("old"));
  WriteFile(dir / "7.msg", MsgFile("old"));
  MSGA* area = MsgOpenArea(dir.path.c_str(), MSGAREA_NORMAL, kEcho);
  ASSERT_NE(area, nullptr);
  // Another program took 8 since the listing, and 9 exists in upper case.
  WriteFile(dir / "8.msg", MsgFile("tosser"));
  WriteFile(dir / "9.MSG", MsgFile("tosser"));
  ASSERT_EQ(WriteNew(area, NewHeader(), "\x01MSGID: 2:250/100.3 1", "Echo body\r"), 0);
  // The listing ended at 7, but 8 and 9 are taken by now, the latter only in upper case, so the
  // message lands on 10. The write also moves cur_msg to it.
  EXPECT_EQ(area->high_msg, 10u);
  EXPECT_EQ(area->cur_msg, 10u);
  std::string file = ReadFile(dir / "10.msg");
  // Byte 190 is where the text starts. No INTL or TOPT line appears, although the header holds the
  // same addresses as in the netmail test.
  EXPECT_EQ(file.substr(190), std::string("\x01MSGID: 2:250/100.3 1\rEcho body\r") + '\0');
  ASSERT_EQ(WriteNew(area, NewHeader(), "", ""), 0);
  EXPECT_EQ(ReadFile(dir / "11.msg").size(), 191u);  // header and the one NUL
  EXPECT_EQ(MsgListNumbers(area), (std::vector<dword>{2, 7, 8, 9, 10, 11}));
  // Names that are taken without being messages: a file still being
  // written and a dangling link. The exclusive create moves past both.
  WriteFile(dir / "12.msg", "partial");
  // A normal existence check follows the link and finds nothing, whereas an exclusive create fails
  // on the link itself. With 12 and 13 taken, the message becomes 14.
  ASSERT_EQ(symlink("nowhere", (dir / "13.msg").c_str()), 0);
  ASSERT_EQ(WriteNew(area, NewHeader(), "", "x\r"), 0);
  EXPECT_EQ(area->high_msg, 14u);
  EXPECT_EQ(ReadFile(dir / "12.msg"), "partial");
  MsgCloseArea(area);
}

// The body can be read in pieces; its length counts its NUL.
TEST(SdmArea, ReadsTheBodyFromAnOffset) {
  TempDir dir;
  WriteFile(dir / "2.msg", MsgFile("a", "\x01PID: x\rABCDEFGHIJ"));
  MSGA* area = MsgOpenArea(dir.path.c_str(), MSGAREA_NORMAL, kEcho);
  ASSERT_NE(area, nullptr);
  MSGH* h = MsgOpenMsg(area, MOPEN_READ, 2);
  ASSERT_NE(h, nullptr);
  // Ten letters and the NUL.
  EXPECT_EQ(MsgGetTextLen(h), 11);
  EXPECT_EQ(MsgGetCtrlLen(h), 8);
  char part[8] = {};
  EXPECT_EQ(MsgReadMsg(h, nullptr, 0, 4, part, 0, nullptr), 4);
  EXPECT_EQ(std::string(part, 4), "ABCD");
  // Eight bytes are wanted from offset 8, but only 11 - 8 = 3 are left, the NUL included. Reading
  // at offset 11 is no error and returns 0.
  EXPECT_EQ(MsgReadMsg(h, nullptr, 8, 8, part, 0, nullptr), 3);
  EXPECT_EQ(std::string(part, 3), std::string("IJ") + '\0');
  EXPECT_EQ(MsgReadMsg(h, nullptr, 11, 8, part, 0, nullptr), 0);
  char ctrl[4] = {};
  // The result counts body bytes only, so reading nothing but control text returns 0 on success.
  EXPECT_EQ(MsgReadMsg(h, nullptr, 0, 0, nullptr, 3, ctrl), 0);
  EXPECT_EQ(std::string(ctrl, 3), "\x01PI");  // no more than asked for
  MsgCloseMsg(h);
  MsgCloseArea(area);
}

TEST(SdmArea, HeaderRewriteKeepsEverythingElse) {
  SetZone(2);
  TempDir dir;
  CopyTestData("fixtures/msg/netmail", dir / "net");
  const std::string path = dir / "net/2.msg";
  const std::string before = ReadFile(path);
  MSGA* area = MsgOpenArea((dir / "net").c_str(), MSGAREA_NORMAL, kNetmail);
  ASSERT_NE(area, nullptr);
  MSGH* h = MsgOpenMsg(area, MOPEN_RW, 2);
  ASSERT_NE(h, nullptr);
  XMSG x;
  ASSERT_EQ(MsgReadMsg(h, &x, 0, 0, nullptr, 0, nullptr), 0);
  x.attr |= MSGREAD;
  x.replies[0] = 5;
  // Null text with zero lengths rewrites the header alone.
  ASSERT_EQ(MsgWriteMsg(h, 0, &x, nullptr, 0, 0, 0, nullptr), 0);
  MsgCloseMsg(h);
  std::string want = before;
  // The attribute field has 16 bits in the file but more in memory, so the upper part is cut off
  // before comparing.
  Put16(want, 186, (unsigned)(x.attr & 0xFFFF));
  Put16(want, 188, 5);
  // Zone/point words at 176, the garbage after the names' NULs and the text
  // all stay as the tosser left them.
  EXPECT_EQ(ReadFile(path), want);

  // Changing the date writes stamps and a matching date text.
  h = MsgOpenMsg(area, MOPEN_WRITE, 2);
  ASSERT_NE(h, nullptr);
  // The first rewrite left the dates alone, and the bytes at 176 with them. A changed date is what
  // causes the stamps to be written there.
  x.date_written = SCOMBO{0x5841, 0x5000};
  x.date_arrived = x.date_written;
  ASSERT_EQ(MsgWriteMsg(h, 0, &x, nullptr, 0, 0, 0, nullptr), 0);
  MsgCloseMsg(h);
  std::string after = ReadFile(path);
  EXPECT_EQ(after.substr(144, 20), std::string("01 Feb 24  10:00:00") + '\0');
  // The length is given because the bytes contain NULs, which would otherwise end the string
  // early. 0x5841 is stored as 41 58.
  EXPECT_EQ(after.substr(176, 8), std::string("\x41\x58\x00\x50\x41\x58\x00\x50", 8));
  EXPECT_EQ(after.substr(190), before.substr(190));
  // A message opened for reading is not written.
  h = MsgOpenMsg(area, MOPEN_READ, 2);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(MsgWriteMsg(h, 0, &x, nullptr, 0, 0, 0, nullptr), -1);
  MsgCloseMsg(h);
  MsgCloseArea(area);
}

TEST(SdmArea, NamesAndSubjectReadAsStored) {
  TempDir dir;
  std::string file = MsgFile(std::string("Tab\tand\x1b[2J"));
  std::memcpy(file.data() + 72, "Bell\x07\x01x", 7);
  WriteFile(dir / "3.msg", file);
  MSGA* area = MsgOpenArea(dir.path.c_str(), MSGAREA_NORMAL, kEcho);
  ASSERT_NE(area, nullptr);
  Loaded m;
  ASSERT_TRUE(Load(area, 3, &m));
  // A copy or move writes these fields back: every byte is kept.
  EXPECT_EQ(std::string(m.x.from), std::string("Tab\tand\x1b[2J"));
  EXPECT_EQ(std::string(m.x.subj), std::string("Bell\x07\x01x", 7));
  ASSERT_EQ(WriteNew(area, m.x, "", "text"), 0);
  std::string copy = ReadFile(dir / "4.msg");
  // The whole fields are compared, including the padding after the NUL, and not just the visible
  // text.
  EXPECT_EQ(copy.substr(0, 36), file.substr(0, 36));
  EXPECT_EQ(copy.substr(72, 72), file.substr(72, 72));
  MsgCloseArea(area);
}

TEST(SdmArea, CreateOnAnExistingNumberReplacesIt) {
  SetZone(2);
  TempDir dir;
  WriteFile(dir / "2.msg", MsgFile("old"));
  WriteFile(dir / "3.msg", MsgFile("old", "old text\r"));
  MSGA* area = MsgOpenArea(dir.path.c_str(), MSGAREA_NORMAL, kEcho);
  ASSERT_NE(area, nullptr);
  // An existing number instead of 0 means replace. The directory must afterwards hold the same two
  // names, with no helper file left beside them.
  MSGH* h = MsgOpenMsg(area, MOPEN_CREATE, 3);
  ASSERT_NE(h, nullptr);
  XMSG x = NewHeader();
  std::string body = "changed text\r";
  ASSERT_EQ(MsgWriteMsg(h, 0, &x, body.c_str(), body.size() + 1, body.size() + 1, 0, nullptr), 0);
  MsgCloseMsg(h);
  EXPECT_EQ(Entries(dir.path), (std::vector<std::string>{"2.msg", "3.msg"}));
  Loaded m;
  ASSERT_TRUE(Load(area, 3, &m));
  EXPECT_EQ(m.body, body);
  EXPECT_STREQ(m.x.from, "Kelp Sysop");
  MsgCloseArea(area);
}

TEST(SdmArea, KillAndLock) {
  TempDir dir;
  CopyTestData("fixtures/msg/gaps", dir / "gaps");
  MSGA* area = MsgOpenArea((dir / "gaps").c_str(), MSGAREA_NORMAL, kEcho);
  ASSERT_NE(area, nullptr);
  // No lock exists among *.MSG tools: taking it always works, twice too.
  EXPECT_EQ(MsgLock(area), 0);
  EXPECT_EQ(MsgLock(area), 0);
  EXPECT_EQ(MsgKillMsg(area, 6), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "gaps/6.msg"));
  EXPECT_EQ(MsgUidToMsgn(area, 6, UID_EXACT), 0u);
  // With 6 gone, an exact lookup finds nothing and UID_NEXT moves up to 7. A second kill of 6
  // fails and changes nothing.
  EXPECT_EQ(MsgUidToMsgn(area, 6, UID_NEXT), 7u);
  EXPECT_EQ(area->num_msg, 4u);
  EXPECT_EQ(MsgKillMsg(area, 6), -1);
  EXPECT_EQ(MsgUnlock(area), 0);
  EXPECT_EQ(MsgCloseArea(area), 0);
}

TEST(SdmArea, CloseWithOpenMessageFails) {
  TempDir dir;
  WriteFile(dir / "2.msg", MsgFile("a"));
  MSGA* area = MsgOpenArea(dir.path.c_str(), MSGAREA_NORMAL, kEcho);
  ASSERT_NE(area, nullptr);
  MSGH* h = MsgOpenMsg(area, MOPEN_READ, 2);
  ASSERT_NE(h, nullptr);
  // An area with an open message refuses to close and stays usable, so the message must be closed
  // first and the area closed again.
  EXPECT_EQ(MsgCloseArea(area), -1);
  MsgCloseMsg(h);
  EXPECT_EQ(MsgCloseArea(area), 0);
}

// The disk fills up in the middle of a new message: the write fails, and no
// partial file stays behind for the tosser to send.
TEST(SdmArea, FullDiskLeavesNoPartialFile) {
  TempDir dir;
  WriteFile(dir / "2.msg", MsgFile("a"));
  // The size limit set below holds for a whole process and cannot simply be raised again, so a
  // child takes it and the test program keeps writing normally.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // By default this signal ends the process. Ignored, it lets the write return an error, which
    // is the path under test.
    signal(SIGXFSZ, SIG_IGN);
    // 1000 bytes have room for the 190-byte header but not for the 5000 characters of text, so the
    // write breaks off after the file exists.
    struct rlimit lim = {1000, 1000};
    setrlimit(RLIMIT_FSIZE, &lim);
    MSGA* area = MsgOpenArea(dir.path.c_str(), MSGAREA_NORMAL, kEcho);
    if (!area) _exit(10);
    int rc = WriteNew(area, NewHeader(), "", std::string(5000, 'x'));
    // Saved before the close, which could change it.
    int err = msgapierr;
    MsgCloseArea(area);
    // _exit skips destructors, so the child does not remove the temporary directory that the
    // parent still inspects. Code 10 means the area did not open, 11 a wrong result or error code.
    _exit(rc == -1 && err == MERR_NODS ? 0 : 11);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Entries(dir.path), (std::vector<std::string>{"2.msg"}));
}

}  // namespace
