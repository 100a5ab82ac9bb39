// Writing JAM bases: new messages, replies and their links, header edits,
// kills, lastread records; all under the lock the other tools take, with the
// base the independent checker accepts and the tools' bytes left alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "msgapi/jam_format.h"
#include "msgapi/msgapi.h"
#include "support/test_support.h"

// Writes to new bases and copies of fixture bases through the message API, then checks the outcome
// both through that API and in the raw file bytes. Write and ReadBack work on an open area,
// whereas HeaderAt, Stored and BaseHeader decode what is on disk at the moment of the call.
// CheckBase asks a separate reader once the area is closed. Two tests add a rival, one a child
// process holding the lock, the other a second handle followed by replaced files. The last two
// cover lastread records and counting without an open area.
extern long jamLockWaitMs;

namespace {

const word kEcho = MSGTYPE_JAM | MSGTYPE_ECHO;

// Returns an empty string for a good base and the checker's output otherwise, so comparing with ""
// prints the complaint when a test fails. A popen that fails counts as a failed check.
std::string CheckBase(const std::string& base) {
  std::string cmd = "python3 " + std::string(KELPO_SOURCE_DIR) + "/tests/tools/jamread.py " + base +
                    " --check --strict 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  int rc = p ? pclose(p) : -1;
  return rc == 0 ? "" : "check failed: " + out;
}

// The names are copied without a length check and must fit the XMSG arrays. The date is fixed at
// 2024-01-15 10:20:30 so that tests can compare stored stamps with constants; its even seconds
// survive the two-second steps of the DOS stamp.
XMSG Header(const char* from, const char* to, const char* subj) {
  XMSG x;
  strcpy(x.from, from);
  strcpy(x.to, to);
  strcpy(x.subj, subj);
  x.orig = {2, 5020, 100, 0};
  x.attr = MSGLOCAL;
  struct tm tm = {};
  tm.tm_year = 124, tm.tm_mon = 0, tm.tm_mday = 15, tm.tm_hour = 10, tm.tm_min = 20, tm.tm_sec = 30;
  x.date_written = TmDate_to_DosDate(&tm);
  return x;
}

// Writes one message the way compose does (lengths count the NUL).
dword Write(MSGA* area, XMSG x, const std::string& ctrl, const std::string& body) {
  MSGH* h = MsgOpenMsg(area, MOPEN_CREATE, 0);
  if (!h) return 0;
  int rc = MsgWriteMsg(h, 0, &x, body.c_str(), (dword)body.size() + 1, (dword)body.size() + 1,
                       (dword)ctrl.size() + 1, ctrl.c_str());
  // Read before the close, after which the handle must not be used. Messages count from 1, which
  // leaves 0 free to mean failure.
  dword n = h->msgn;
  MsgCloseMsg(h);
  return rc == 0 ? n : 0;
}

// ok stays false both when the message cannot be opened and when fewer text bytes arrive than its
// length announced.
struct Read {
  XMSG x;
  std::string ctrl, body;
  bool ok = false;
};

Read ReadBack(MSGA* area, dword n) {
  Read r;
  MSGH* h = MsgOpenMsg(area, MOPEN_READ, n);
  if (!h) return r;
  int32_t tlen = MsgGetTextLen(h), clen = MsgGetCtrlLen(h);
  // The extra byte leaves room for a terminator and keeps the buffers non-empty for a message
  // without text or control information.
  std::vector<char> body(tlen + 1), ctrl(clen + 1);
  r.ok = MsgReadMsg(h, &r.x, 0, tlen, body.data(), clen, ctrl.data()) == tlen;
  r.ctrl.assign(ctrl.data(), clen);
  r.body.assign(body.data(), tlen);
  MsgCloseMsg(h);
  return r;
}

// There is no bounds check: a complete fixed header must lie at ofs.
JamHdr HeaderAt(const std::string& jhr, dword ofs) {
  JamHdr h;
  DecodeJamHdr(reinterpret_cast<const unsigned char*>(jhr.data()) + ofs, &h);
  return h;
}

// The fixed header of message number uid, through the index.
JamHdr Stored(const std::string& base, dword uid, dword base_num = 1) {
  // Index records are 8 bytes and start at the base's first number: uid 6 with base 1 is read at
  // offset 40. A killed message's record is all ones and holds no usable offset, so uid must be
  // live.
  std::string jdx = ReadFile(base + ".jdx"), jhr = ReadFile(base + ".jhr");
  JamIdx ix;
  DecodeJamIdx(reinterpret_cast<const unsigned char*>(jdx.data()) + (uid - base_num) * 8, &ix);
  return HeaderAt(jhr, ix.hdr_offset);
}

JamBase BaseHeader(const std::string& base) {
  JamBase b;
  // The temporary string lives until the end of this full expression, so the pointer into it is
  // valid throughout the decoding.
  DecodeJamBase(reinterpret_cast<const unsigned char*>(ReadFile(base + ".jhr").data()), &b);
  return b;
}

// The literal is split before CHRS because C is a hex digit and would otherwise become part of the
// \x01 escape.
const char kCtrl[] = "\x01MSGID: 2:5020/100 6a000001\x01PID: Kelpo\x01" "CHRS: CP866 2\x01TZUTC: 0300";
const char kBody[] = "Hello there.\r\r--- Kelpo\r * Origin: Home (2:5020/100)\rSEEN-BY: 5020/1 100\r"
                     "\x01PATH: 5020/100\r";

}  // namespace

TEST(JamWrite, NewBaseHasFourFilesAndMessagesReadBackAsWritten) {
  TempDir dir;
  std::string base = dir / "new";
  MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_CRIFNEC, kEcho);
  ASSERT_NE(area, nullptr) << msgapierr;
  for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) EXPECT_EQ(access((base + ext).c_str(), F_OK), 0) << ext;
  // The base header alone, which is why the first message header is looked for at offset 1024
  // below.
  EXPECT_EQ(ReadFile(base + ".jhr").size(), 1024u);
  ASSERT_EQ(Write(area, Header("Test Sysop", "All", "First"), kCtrl, kBody), 1u);
  Read r = ReadBack(area, 1);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.ctrl, kCtrl);
  EXPECT_EQ(r.body, kBody);
  EXPECT_STREQ(r.x.from, "Test Sysop");
  EXPECT_STREQ(r.x.subj, "First");
  EXPECT_EQ(r.x.attr, MSGLOCAL);
  EXPECT_STREQ(r.x.ftsc_date, "15 Jan 24  10:20:30");
  EXPECT_EQ(MsgMsgnToUid(area, 1), 1u);
  EXPECT_EQ(MsgCloseArea(area), 0);

  // On disk as hpt stores it: kludges and SEEN-BY/PATH in subfields, the
  // text without them, TYPEECHO, the CRCs of the receiver and the MSGID.
  std::string jhr = ReadFile(base + ".jhr");
  JamHdr h = HeaderAt(jhr, 1024);
  EXPECT_EQ(h.msg_num, 1u);
  EXPECT_EQ(h.attribute, JAM_LOCAL | JAM_TYPEECHO);
  EXPECT_EQ(h.msgid_crc, JamCrc(std::string("2:5020/100 6a000001")));
  EXPECT_EQ(h.date_written, 1705314030u);
  std::vector<JamSubfield> sf;
  // Subfields begin right after the 76-byte fixed header and run for subfield_len bytes.
  ASSERT_TRUE(DecodeJamSubfields(reinterpret_cast<const unsigned char*>(jhr.data()) + 1024 + 76, h.subfield_len, &sf));
  std::vector<word> ids;
  for (const JamSubfield& s : sf) ids.push_back(s.id);
  // Compares the order as well as the set; the check after it relies on that, taking the origin
  // address from the fourth entry, id 0.
  EXPECT_EQ(ids, (std::vector<word>{2, 3, 6, 0, 4, 7, 2000, 2004, 2001, 2002}));
  EXPECT_EQ(sf[3].data, "2:5020/100");
  EXPECT_EQ(ReadFile(base + ".jdt"), "Hello there.\r\r--- Kelpo\r * Origin: Home (2:5020/100)\r");
  std::string jdx = ReadFile(base + ".jdx");
  // An index record opens with the CRC of the receiver's lower-cased name; the header offset fills
  // its other four bytes.
  EXPECT_EQ(GetLe32(reinterpret_cast<const unsigned char*>(jdx.data())), 0xC4E78E22u);  // "all"
  JamBase b = BaseHeader(base);
  EXPECT_EQ(b.active_msgs, 1u);
  EXPECT_EQ(b.mod_counter, 2u);
  EXPECT_EQ(CheckBase(base), "");
}

TEST(JamWrite, NetmailAddressesTravelInSubfieldsAndComeBackAsKludges) {
  TempDir dir;
  std::string base = dir / "net";
  MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_CRIFNEC, MSGTYPE_JAM);
  ASSERT_NE(area, nullptr);
  XMSG x = Header("Test Sysop", "Ivan Petrov", "Netmail");
  x.orig = {2, 5020, 100, 7};
  x.dest = {1, 234, 5, 3};
  x.attr = MSGPRIVATE | MSGLOCAL | MSGCRASH;
  // These kludges repeat the header's addresses: INTL names the destination before the origin,
  // FMPT is the origin's point 7 and TOPT the destination's point 3. The text must come back
  // identical, order included.
  const std::string ctrl = "\x01INTL 1:234/5 2:5020/100\x01" "FMPT 7\x01TOPT 3\x01MSGID: 2:5020/100.7 6a000002";
  ASSERT_EQ(Write(area, x, ctrl, "Body\r"), 1u);
  Read r = ReadBack(area, 1);
  EXPECT_EQ(r.ctrl, ctrl);
  EXPECT_EQ(r.body, "Body\r");
  EXPECT_EQ(r.x.orig, x.orig);
  EXPECT_EQ(r.x.dest, x.dest);
  EXPECT_EQ(r.x.attr, x.attr);
  MsgCloseArea(area);
  // The area was opened without MSGTYPE_ECHO, hence TYPENET here where the echo test has TYPEECHO.
  EXPECT_EQ(Stored(base, 1).attribute, JAM_PRIVATE | JAM_LOCAL | JAM_CRASH | JAM_TYPENET);
  EXPECT_EQ(CheckBase(base), "");
}

TEST(JamWrite, RepliesAreChainedKillsCloseTheChainAndEditsTouchOnlyTheFixedHeader) {
  TempDir dir;
  CopyJamBase("echo", dir.path);
  std::string base = dir / "echo";
  const std::string before_jdt = ReadFile(base + ".jdt"), before_jhr = ReadFile(base + ".jhr");
  MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, kEcho);
  ASSERT_NE(area, nullptr);
  // A reply to message 3 (no answers yet), then a second one.
  for (int i = 0; i < 2; ++i) {
    XMSG x = Header("Test Sysop", "Ivan Petrov", "Re: third");
    x.replyto = 3;
    dword n = Write(area, x, "\x01MSGID: 2:5020/100 6a00000" + std::to_string(i) + "\x01REPLY: 2:5020/1 65a50003", "Reply\r");
    ASSERT_EQ(n, 6u + i);
    MSGKEY key;
    // Read again on each round, so that the key is made from the parent as it stands after the
    // previous link.
    Read parent = ReadBack(area, 3);
    MsgMakeKey(area, 3, &parent.x, parent.ctrl.c_str(), (dword)parent.ctrl.size(), &key);
    MSGEDIT link;
    // The link takes the answer's lasting number, not its position in the area.
    link.add_reply = MsgMsgnToUid(area, n);
    ASSERT_EQ(MsgEditKey(area, &key, &link), 0);
  }
  // The parent names only its first answer and further ones hang on reply_next, so the chain runs
  // 3 to 6 to 7, with each answer pointing back to 3.
  EXPECT_EQ(Stored(base, 3).reply_1st, 6u);
  EXPECT_EQ(Stored(base, 6).reply_next, 7u);
  EXPECT_EQ(Stored(base, 7).reply_to, 3u);
  std::vector<UMSGID> answers;
  for (UMSGID u : ReadBack(area, 3).x.replies)
    if (u) answers.push_back(u);
  EXPECT_EQ(answers, (std::vector<UMSGID>{6, 7}));

  // Marking received changes the fixed header and nothing else of it.
  std::string jhr = ReadFile(base + ".jhr");
  MSGKEY key;
  Read third = ReadBack(area, 3);
  MsgMakeKey(area, 3, &third.x, third.ctrl.c_str(), (dword)third.ctrl.size(), &key);
  MSGEDIT mark;
  mark.set_attr = MSGREAD;
  ASSERT_EQ(MsgEditKey(area, &key, &mark), 0);
  EXPECT_TRUE(ReadBack(area, 3).x.attr & MSGREAD);
  std::string after = ReadFile(base + ".jhr");
  ASSERT_EQ(after.size(), jhr.size());
  // Starts past the 1024-byte base header, which an update may change. Within the rest, only the
  // 76 bytes from 1518 to 1593 may differ.
  for (size_t i = 1024; i < jhr.size(); ++i)
    if (i < 1518 || i >= 1518 + 76) {
      ASSERT_EQ(after[i], jhr[i]) << i;  // header 3 is at 1518
    }
  JamHdr h3 = Stored(base, 3);
  EXPECT_EQ(h3.attribute, JAM_TYPEECHO | JAM_READ);
  EXPECT_NE(h3.date_received, 0u);

  // Killing the first answer: deleted mark, no text, all-ones index record,
  // the parent's chain goes on with the second answer.
  const dword ofs6 = GetLe32(reinterpret_cast<const unsigned char*>(ReadFile(base + ".jdx").data()) + 5 * 8 + 4);
  // Killing goes by position, so the number is converted first.
  ASSERT_EQ(MsgKillMsg(area, MsgUidToMsgn(area, 6, UID_EXACT)), 0);
  EXPECT_EQ(area->num_msg, 6u);
  JamHdr h6 = HeaderAt(ReadFile(base + ".jhr"), ofs6);
  EXPECT_TRUE(h6.attribute & JAM_DELETED);
  EXPECT_EQ(h6.txt_len, 0u);
  std::string jdx = ReadFile(base + ".jdx");
  EXPECT_EQ(jdx.substr(5 * 8, 8), std::string(8, '\xff'));
  EXPECT_EQ(Stored(base, 3).reply_1st, 7u);
  EXPECT_EQ(MsgCloseArea(area), 0);
  EXPECT_EQ(BaseHeader(base).active_msgs, 6u);
  // What the tools wrote stays as it was, bar the fixed headers changed.
  std::string jdt = ReadFile(base + ".jdt");
  // New texts are appended and a kill leaves the old bytes in place, so the original .jdt must
  // still be a prefix.
  EXPECT_EQ(jdt.substr(0, before_jdt.size()), before_jdt);
  EXPECT_EQ(CheckBase(base), "");
}

TEST(JamWrite, AStaleCountIsWrittenRightAndEveryMessageStays) {
  TempDir dir;
  CopyJamBase("echo-stale-count", dir.path);
  std::string base = dir / "echo-stale-count";
  MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, kEcho);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->num_msg, 8u);
  ASSERT_EQ(Write(area, Header("Test Sysop", "All", "Ninth"), "\x01MSGID: 2:5020/100 6a000009", "Nine\r"), 9u);
  MsgCloseArea(area);
  // The count follows the live index records: 8 plus the new one, not the stale header count plus
  // one.
  EXPECT_EQ(BaseHeader(base).active_msgs, 9u);
  EXPECT_EQ(BaseHeader(base).mod_counter, 4u);
  EXPECT_EQ(CheckBase(base), "");
}

TEST(JamWrite, ALockHeldByAnotherToolMakesWritesWaitThenFailChangingNothing) {
  TempDir dir;
  CopyJamBase("echo", dir.path);
  std::string base = dir / "echo";
  // Opened before the child takes its lock, so only the later operations meet it.
  MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, kEcho);
  ASSERT_NE(area, nullptr);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    // The tools' classic record lock on byte 0 of .jhr.
    int fd = open((base + ".jhr").c_str(), O_RDWR);
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    if (fd < 0 || fcntl(fd, F_SETLK, &fl) != 0) _exit(1);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  const std::string jhr = ReadFile(base + ".jhr"), jdx = ReadFile(base + ".jdx");
  // The wait is global to the test program and has to be restored for later tests. Only EXPECTs
  // stand between here and the restore, because a failing ASSERT would return with the short wait
  // still set.
  long saved = jamLockWaitMs;
  jamLockWaitMs = 200;
  EXPECT_EQ(MsgLock(area), -1);  // never waits
  EXPECT_EQ(msgapierr, MERR_SHARE);
  EXPECT_EQ(Write(area, Header("Test Sysop", "All", "Blocked"), "", "Text\r"), 0u);
  EXPECT_EQ(msgapierr, MERR_SHARE);
  EXPECT_EQ(MsgKillMsg(area, 1), -1);
  EXPECT_EQ(ReadFile(base + ".jhr"), jhr);
  EXPECT_EQ(ReadFile(base + ".jdx"), jdx);
  kill(child, SIGTERM);
  // Waiting for the child's end ensures its lock is gone before the next write.
  waitpid(child, nullptr, 0);
  // Five messages were there, so getting 6 shows that the blocked attempt used up no number.
  EXPECT_EQ(Write(area, Header("Test Sysop", "All", "Free"), "", "Text\r"), 6u);
  jamLockWaitMs = saved;
  MsgCloseArea(area);
}

TEST(JamWrite, AnotherProgramsTossAndPackAreSeenAndTheKeyFindsTheMessage) {
  TempDir dir;
  CopyJamBase("echo-deleted", dir.path);
  std::string base = dir / "echo-deleted";
  MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, kEcho);
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(area->num_msg, 3u);
  Read shown = ReadBack(area, 3);  // JAM number 5
  MSGKEY key;
  MsgMakeKey(area, 3, &shown.x, shown.ctrl.c_str(), (dword)shown.ctrl.size(), &key);
  // Position and number differ here: 2 and 4 are deleted, so the third message is number 5.
  EXPECT_EQ(key.uid, 5u);
  // A toss by another program through its own handle.
  MSGA* peer = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, kEcho);
  ASSERT_EQ(Write(peer, Header("Vasya Pupkin", "All", "Tossed"), "", "Tossed\r"), 4u);
  MsgCloseArea(peer);
  // The first handle has to notice the message its peer appended, without being reopened.
  EXPECT_EQ(MsgListNumbers(area).size(), 4u);
  EXPECT_EQ(MsgFindKey(area, &key), 3u);
  // A packer puts renumbered files in place (the sqpack result of this base).
  dword epoch = MsgEpoch(area);
  for (const char* ext : {".jdt", ".jdx", ".jhr", ".jlr"}) {
    std::string tmp = base + "_tmp" + ext;
    WriteFile(tmp, ReadFile(TestData(std::string("fixtures/jam/echo-packed") + ext)));
    // Renaming puts a new file under the old name while descriptors already open still refer to
    // the old one, so the area has to notice the exchange.
    ASSERT_EQ(rename(tmp.c_str(), (base + ext).c_str()), 0);
  }
  EXPECT_EQ(MsgFindKey(area, &key), 3u);
  // MsgFindKey also updates the key: the message that was number 5 is number 3 in the packed
  // files.
  EXPECT_EQ(key.uid, 3u);
  EXPECT_GT(MsgEpoch(area), epoch);
  // The replacement files do not hold the tossed message, so the count falls from 4 back to 3.
  EXPECT_EQ(area->num_msg, 3u);
  MsgCloseArea(area);
}

TEST(JamWrite, LastreadRecordsAreWrittenInPlaceOrAppended) {
  TempDir dir;
  CopyJamBase("echo-deleted", dir.path);
  std::string base = dir / "echo-deleted";
  const std::string before = ReadFile(base + ".jlr");
  ASSERT_EQ(JamWriteLastread(base, "Test Sysop", 1, 3), 0);
  std::string after = ReadFile(base + ".jlr");
  ASSERT_EQ(after.size(), before.size());
  // Records are 16 bytes and this user's is the first, so everything from offset 16 on must be
  // unchanged.
  EXPECT_EQ(after.substr(16), before.substr(16));  // the other users' records
  JamLastread r;
  ASSERT_TRUE(JamReadLastread(base, "Test Sysop", 1, &r));
  EXPECT_EQ(r.last_read, 3u);
  // Moving the last read message back from 5 to 3 must not lower the high mark.
  EXPECT_EQ(r.high_read, 5u);  // the highest read stays
  EXPECT_EQ(r.user_id, 1u);
  ASSERT_EQ(JamWriteLastread(base, "Somebody Else", 40, 7), 0);
  after = ReadFile(base + ".jlr");
  ASSERT_EQ(after.size(), before.size() + 16);
  // The lookup uses another letter case on purpose: the name's CRC is taken over lower-cased
  // letters.
  ASSERT_TRUE(JamReadLastread(base, "somebody else", 40, &r));
  EXPECT_EQ(r.user_crc, JamNameCrc("Somebody Else"));
  EXPECT_EQ(r.last_read, 7u);
  EXPECT_EQ(r.high_read, 7u);
  // A base the tools made without .jlr gets one.
  CopyJamBase("echo", dir.path);
  ASSERT_EQ(JamWriteLastread(dir / "echo", "Test Sysop", 1, 2), 0);
  EXPECT_EQ(ReadFile(dir / "echo.jlr").size(), 16u);
}

TEST(JamWrite, TheStartUpCountReadsTheIndexAndTheLastreadRecordOnly) {
  struct Case {
    const char* name;
    const char* user;
    // last is a position, not a number. The live numbers of echo-deleted are 1, 3 and 5, so a
    // lastread of 5 gives 3, while 2, which is deleted, falls back to message 1 and gives 1.
    int32_t count, last;
    // These are message numbers: 5 appears for a base of only three messages.
    std::vector<UMSGID> mine;
  };
  const Case cases[] = {
      {"echo-deleted", "Test Sysop", 3, 3, {}},  // lastread 5: all read
      {"echo-deleted", "Ivan Petrov", 3, 1, {5}},  // lastread 2, deleted: message 1 read
      {"echo", "Test Sysop", 5, 0, {3}},
      {"echo-stale-count", "Test Sysop", 8, 0, {3}},
      {"empty", "Test Sysop", 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.user);
    std::vector<dword> crcs = {JamNameCrc(c.user)};
    JamQuickCount q;
    // Works on the fixture itself, not on a copy, so this call must not write.
    JamCountIndex(TestData("fixtures/jam/" + std::string(c.name)), c.user, 1, &crcs, &q);
    EXPECT_EQ(q.msgCount, c.count);
    EXPECT_EQ(q.highMsg, c.count);
    EXPECT_EQ(q.lastRead, c.last);
    EXPECT_EQ(q.lowMsg, c.count > 0 ? 1 : 0);
    EXPECT_EQ(q.toNames, c.mine);
  }
}
