// Copies and moves between Squish and *.MSG areas: what the copy carries,
// what it drops, and that a source goes only after its copy is safely
// written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>

#include "compose/compose.h"
#include "screen/screen.h"
#include "startup/startup.h"
#include "support/load_support.h"
#include "support/squish_packer.h"
#include "tools/tools.h"

namespace {

// The forward's header entry, as the dispatcher hands it in.
XMSG* NewHeader(MSGA* handle, Area* area) { return BuildHeader(handle, nullptr, MODE_NEW, area, 0); }

// SetUp puts two messages into the Squish area only: "Bob" as number 1 with every feature the
// tests look for, and "Carol" as number 2, the bystander who must survive. The *.MSG and JAM areas
// are merely described there; their bases come into being when Open is first called on them. Tests
// read messages back through Texts and compare them with body and ctrl.
struct CopyTest : ::testing::Test {
  TempDir dir;
  Area sq, msg, jam;
  // Holds a soft return (0x8D), a bare 0x01, two high bytes, an empty line, a tear line and an
  // origin, so a copy that filters, rewraps or converts text fails the comparison.
  const std::string body = "First line\r\x8D" "soft \x01 bytes \xE1\xFE kept\r\r--- x\r * Origin: here (2:250/1)\r";
  const std::string ctrl = "\x01MSGID: 2:250/1 12345678\x01PID: test";
  void SetUp() override {
    ResetHeadless();
    MINF minf;
    MsgOpenApi(&minf);
    settings.names[0].name = "Kelpo User";
    sq = MakeArea(dir / "sq", MSGTYPE_SQUISH, AREA_ECHOMAIL);
    sq.tag = "SQ";
    msg = MakeArea(dir / "msg", MSGTYPE_SDM | MSGTYPE_ECHO, AREA_ECHOMAIL);
    msg.tag = "MSG";
    msg.defaultAttr = MSGPRIVATE | MSGLOCAL;
    jam = MakeArea(dir / "jam", MSGTYPE_JAM | MSGTYPE_ECHO, AREA_ECHOMAIL);
    jam.tag = "JAM";
    // The SEEN-BY and PATH lines are added here and are not part of body, so comparing a copy with
    // body also proves that they were dropped.
    StoredMessage m = Stored("Bob", body + "SEEN-BY: 250/1\r\x01PATH: 250/1\r", ctrl);
    // The read and crash bits and the reply links 7 and 9 are there to be lost: the move test
    // expects none of them in the copy.
    m.header.attr = MSGREAD | MSGSENT | MSGCRASH;
    m.header.replyto = 7;
    m.header.replies[0] = 9;
    StoredMessage second = Stored("Carol", "second\r");
    ASSERT_TRUE(WriteBase(sq.path, {m, second}));
  }
  // MSGAREA_CRIFNEC creates the base if it does not exist yet, so a test can open an empty
  // destination without preparing it.
  MSGA* Open(Area& a) { return MsgOpenArea(a.path.c_str(), MSGAREA_CRIFNEC, a.baseType); }
  // The key of message n, as the reader holds the message it shows.
  static MSGKEY KeyOf(MSGA* h, dword n) {
    MSGKEY key;
    MSGH* m = MsgOpenMsg(h, MOPEN_READ, n);
    // A message that cannot be opened gives the key as it was constructed, with nothing filled in.
    if (!m) return key;
    std::string c(MsgGetCtrlLen(m), '\0');
    XMSG x;
    MsgReadMsg(m, &x, 0, 0, nullptr, (dword)c.size(), c.data());
    MsgCloseMsg(m);
    // The key is made from the header and the control text, so both must have been read by now.
    // The message is already closed; only the area handle is still needed.
    MsgMakeKey(h, n, &x, c.data(), (dword)c.size(), &key);
    return key;
  }
  // Body and control information of message n, as stored.
  std::pair<std::string, std::string> Texts(MSGA* h, dword n, XMSG* x) {
    MSGH* m = MsgOpenMsg(h, MOPEN_READ, n);
    if (!m) return {"<none>", ""};
    // The buffers take their sizes from the open message, so the lengths must be asked for before
    // it is closed.
    std::string b(MsgGetTextLen(m), '\0'), c(MsgGetCtrlLen(m), '\0');
    MsgReadMsg(m, x, 0, (dword)b.size(), b.data(), (dword)c.size(), c.data());
    MsgCloseMsg(m);
    // Cut at the first NUL, so that a terminator counted in the stored length does not spoil a
    // comparison with a plain string. strnlen keeps the scan inside the buffer when there is none.
    b.resize(strnlen(b.data(), b.size()));
    c.resize(strnlen(c.data(), c.size()));
    return {b, c};
  }
};

TEST_F(CopyTest, MoveToMsgAndBackKeepsEveryByteOfTheText) {
  MSGA* a = Open(sq);
  MSGA* b = Open(msg);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(CopyMessage(a, b, &msg, 1, true));
  EXPECT_EQ(a->num_msg, 1u);
  EXPECT_EQ(msg.mailEntered, 1);
  XMSG x;
  // The number comes from the list and is not assumed to be 1, because *.MSG numbers are file
  // names and may have gaps.
  auto [mb, mc] = Texts(b, MsgListNumbers(b).front(), &x);
  EXPECT_EQ(mb, body);  // the routing lines went, the text stayed
  EXPECT_EQ(mc, ctrl);
  // Filed as sent: no tosser exports it again.
  EXPECT_EQ(x.attr & 0xFFFF, MSGPRIVATE | MSGLOCAL | MSGSENT);
  // The source had 7 here and 9 in replies[0]. Such links name messages of the base they were
  // written in and would point at strangers in another one.
  EXPECT_EQ(x.replyto, 0u);
  EXPECT_EQ(x.replies[0], 0u);
  EXPECT_STREQ(x.to, "Bob");

  ASSERT_TRUE(CopyMessage(b, a, &sq, MsgListNumbers(b).front(), true));
  EXPECT_TRUE(MsgListNumbers(b).empty());
  // Carol moved up to number 1 when Bob left, so on his return he is appended as number 2.
  auto [sb, sc] = Texts(a, 2, &x);
  EXPECT_EQ(sb, body);
  EXPECT_EQ(sc, ctrl);
  // The private bit he was given in the *.MSG area does not come back with him. The mask names
  // MSGSCANNED separately because that bit lies above the low 16.
  EXPECT_EQ(x.attr & (0xFFFF | MSGSCANNED), MSGLOCAL | MSGSENT | MSGSCANNED);
  MsgCloseArea(a);
  MsgCloseArea(b);
}

TEST_F(CopyTest, MovesAndCopiesBetweenAllThreeFormatsKeepEveryByte) {
  MSGA* s = Open(sq);
  MSGA* m = Open(msg);
  MSGA* j = Open(jam);
  ASSERT_TRUE(s && m && j);
  struct Step {
    MSGA *from, *to;
    Area* dest;
    bool move;
  };
  // Squish -> JAM -> *.MSG -> JAM -> Squish, moving, then a copy JAM -> JAM.
  const Step steps[] = {{s, j, &jam, true}, {j, m, &msg, true}, {m, j, &jam, true}, {j, s, &sq, true}, {s, j, &jam, false}};
  for (const Step& st : steps) {
    SCOPED_TRACE(st.dest->tag);
    std::vector<dword> before = MsgListNumbers(st.from);
    ASSERT_FALSE(before.empty());
    dword n = 0;
    // Bob is looked up by name before each step, because his number depends on what else the area
    // holds: he starts as 1 in the Squish area but comes back behind Carol.
    for (dword k : before) {
      XMSG y;
      Texts(st.from, k, &y);
      if (std::string(y.to) == "Bob") n = k;
    }
    ASSERT_NE(n, 0u);
    ASSERT_TRUE(CopyMessage(st.from, st.to, st.dest, n, st.move));
    // A move must take exactly one message from the source and a copy none. The last step has move
    // false, so there the count stays the same.
    EXPECT_EQ(MsgListNumbers(st.from).size(), before.size() - (st.move ? 1 : 0));
    XMSG x;
    // The new message is appended, so it is the last number in the destination, also when the area
    // already held others.
    auto [b, c] = Texts(st.to, MsgListNumbers(st.to).back(), &x);
    EXPECT_EQ(b, body);
    EXPECT_EQ(c, ctrl);
    EXPECT_STREQ(x.from, "Tester");
    EXPECT_STREQ(x.to, "Bob");
    EXPECT_STREQ(x.subj, "Subject");
  }
  MsgCloseArea(s);
  MsgCloseArea(m);
  MsgCloseArea(j);
}

TEST_F(CopyTest, AFullDiskKeepsTheSourceAndSaysSo) {
  // A big message that cannot fit under the file size limit.
  ASSERT_TRUE(WriteBase(dir / "big", {Stored("All", std::string(200000, 'x') + "\r")}));
  Area big = MakeArea(dir / "big", MSGTYPE_SQUISH, AREA_ECHOMAIL);
  MSGA* from = Open(big);
  MSGA* to = Open(msg);
  ASSERT_TRUE(from && to);
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  // Going over RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the signal
  // ignored the write fails with an error instead, and that is the path under test.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered, so the old value can be restored without privileges. The
  // message needs 200001 bytes and so cannot fit into 100000.
  small.rlim_cur = 100000;
  setrlimit(RLIMIT_FSIZE, &small);
  std::string error;
  bool ok = CopyMessage(from, to, &msg, 1, true, &error);
  // Restored before the first check, because the limit holds for the whole process and would also
  // hit the test's own output and later writes.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "Error writing message!");
  EXPECT_EQ(from->num_msg, 1u);
  EXPECT_EQ(msg.mailEntered, 0);
  // Without the limit the copy carries all of it: bigger than the reader
  // shows, not one byte less.
  ASSERT_TRUE(CopyMessage(from, to, &msg, 1, true));
  XMSG x;
  // That is 200000 letters and the closing return.
  EXPECT_EQ(Texts(to, MsgListNumbers(to).back(), &x).first.size(), 200001u);
  EXPECT_EQ(from->num_msg, 0u);
  MsgCloseArea(from);
  MsgCloseArea(to);
}

TEST_F(CopyTest, AReadOnlyDestinationKeepsTheSourceAndSaysWhy) {
  MSGA* from = Open(sq);
  MSGA* to = Open(msg);
  ASSERT_TRUE(from && to);
  // Applied after both areas are open, so that the failure falls on writing the message and not on
  // opening the area.
  ReadOnlyFiles readOnly({msg.path});
  if (!readOnly.ok) GTEST_SKIP() << readOnly.why;
  std::string error;
  EXPECT_FALSE(CopyMessage(from, to, &msg, 1, true, &error));
  // rfind with position 0 tests for a prefix. The text inside the parentheses is left open.
  EXPECT_EQ(error.rfind("Error writing message! " + msg.path + " is read-only (", 0), 0u) << error;
  EXPECT_EQ(from->num_msg, 2u);
  EXPECT_EQ(msg.mailEntered, 0);
  MsgCloseArea(from);
  MsgCloseArea(to);
}

TEST_F(CopyTest, TheReaderCommandMovesCopiesWithNotesAndEscLeavesAll) {
  MSGA* a = Open(sq);
  ASSERT_NE(a, nullptr);
  MSGH* shown = MsgOpenMsg(a, MOPEN_READ, 1);  // the shown message
  ASSERT_NE(shown, nullptr);
  MsgCloseMsg(shown);
  Area* picked = &msg;
  // The lambda holds picked by reference, so assigning to picked later changes what the next
  // command is given.
  AreaPicker pick = [&](const char*) { return picked; };

  HeadlessPushKey('c');
  MoveCopyForward(a, &sq, KeyOf(a, 1), pick, NewHeader);
  EXPECT_EQ(a->num_msg, 2u);
  MSGA* b = Open(msg);
  XMSG x;
  EXPECT_EQ(Texts(b, MsgListNumbers(b).front(), &x).first,
            "--> Note:\rCopied (from: SQ) by Kelpo User using Kelpo.\r\r" + body);

  // Into its own area, without notes: a move leaves one copy at the end.
  settings.flags &= ~MOVE_NOTES;
  picked = &sq;
  MsgCloseMsg(MsgOpenMsg(a, MOPEN_READ, 1));
  HeadlessPushKey('M');
  // The copy is appended as number 3 and the original then removed, so Carol becomes 1, Bob 2, and
  // the count is 2 again.
  MoveCopyForward(a, &sq, KeyOf(a, 1), pick, NewHeader);
  EXPECT_EQ(a->num_msg, 2u);
  EXPECT_EQ(Texts(a, 1, &x).first, "second\r");
  EXPECT_EQ(Texts(a, 2, &x).first, body);

  for (int esc : {0, 1}) {
    // Two ways to give up: first ESC at the menu with a valid area ready, then 'm' at the menu
    // with a picker that returns no area.
    picked = esc ? nullptr : &msg;
    HeadlessPushKey(esc ? 'm' : K_ESC);
    MoveCopyForward(a, &sq, KeyOf(a, 1), pick, NewHeader);
  }
  EXPECT_EQ(a->num_msg, 2u);
  EXPECT_EQ(MsgListNumbers(b).size(), 1u);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
  MsgCloseArea(a);
  MsgCloseArea(b);
}

TEST_F(CopyTest, ADestinationThatCannotBeOpenedLosesNothing) {
  MSGA* a = Open(sq);
  MsgCloseMsg(MsgOpenMsg(a, MOPEN_READ, 1));
  // An ordinary file stands where the path needs a directory, so "file/sub" can be neither opened
  // nor created.
  WriteFile(dir / "file", "x");
  Area bad = MakeArea(dir / "file/sub", MSGTYPE_SDM, AREA_ECHOMAIL);
  std::string seen;
  // The screen is collected at every key read, because the error box is gone again by the time the
  // command returns.
  HeadlessOnKeyRead([&] { seen += ScreenText(); });
  HeadlessPushKey('m');
  HeadlessPushKey(K_ENTER);
  MoveCopyForward(a, &sq, KeyOf(a, 1), [&](const char*) { return &bad; }, NewHeader);
  EXPECT_NE(seen.find("Error opening area!"), std::string::npos);
  EXPECT_EQ(a->num_msg, 2u);
  MsgCloseArea(a);
}

TEST_F(CopyTest, AForwardIsANewMessageWithItsNoteAndNewTearAndOriginInAnotherEcho) {
  // The new MSGID and origin line are built from this address.
  settings.akas[0] = {2, 250, 1, 0};
  Area echo = MakeArea(dir / "echo2", MSGTYPE_SQUISH, AREA_ECHOMAIL);
  echo.tag = "ECHO2";
  MSGA* a = Open(sq);
  MsgCloseMsg(MsgOpenMsg(a, MOPEN_READ, 1));
  HeadlessPushKey('f');
  // The keys are queued in the order they are asked for: the menu letter, the addressee, the
  // subject, and a last Enter. One too many would show in the check of the keys left.
  HeadlessPushText("Dave");
  HeadlessPushKey(K_ENTER);
  HeadlessPushText("Have a look");
  HeadlessPushKey(K_ENTER);
  HeadlessPushKey(K_ENTER);
  MoveCopyForward(a, &sq, KeyOf(a, 1), [&](const char*) { return &echo; }, NewHeader);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
  EXPECT_EQ(a->num_msg, 2u);  // a forward keeps the original
  MSGA* e = Open(echo);
  ASSERT_EQ(e->num_msg, 1u);
  XMSG x;
  auto [text, control] = Texts(e, 1, &x);
  EXPECT_STREQ(x.to, "Dave");
  EXPECT_STREQ(x.subj, "Have a look");
  EXPECT_STREQ(x.from, "Kelpo User");
  EXPECT_EQ(x.attr & (MSGSENT | MSGSCANNED), 0u) << "a forward is new mail, to be sent";
  EXPECT_EQ(text.rfind("--> Note:\rForwarded (from: SQ) by Kelpo User using Kelpo.\rOriginal was from Tester to Bob.\r\r"
                       "First line\r",
                       0),
            0u);
  // A control byte of the original's sender does not travel on.
  EXPECT_NE(text.find("\r\x8D" "soft ? bytes \xE1\xFE kept\r"), std::string::npos) << text;
  // The old lines are disarmed, the new ones follow.
  EXPECT_NE(text.find("\r___ x\r - Origin: here (2:250/1)\r\r--- Kelpo"), std::string::npos) << text;
  EXPECT_NE(text.find("\r * Origin:  (2:250/1)\r"), std::string::npos) << text;
  // The original's MSGID has "2:250/1 12345678" without a point, so the ".0" shows that this one
  // was newly made.
  EXPECT_EQ(control.rfind("\x01MSGID: 2:250/1.0 ", 0), 0u);
  EXPECT_EQ(control.find("PID"), std::string::npos);
  EXPECT_EQ(echo.mailEntered, 1);
  MsgCloseArea(e);
  MsgCloseArea(a);
}

}  // namespace

namespace {

TEST_F(CopyTest, CopiesAndMovesAreFiledAsSentWhereATosserWouldExportThem) {
  struct Case {
    word kind;
    word type;
    int action;
    dword expect;  // of MSGSENT | MSGSCANNED
  } cases[] = {
      {AREA_ECHOMAIL, MSGTYPE_SQUISH, 'c', MSGSENT | MSGSCANNED},
      {AREA_NETMAIL, MSGTYPE_SQUISH, 'm', MSGSENT | MSGSCANNED},
      {AREA_ECHOMAIL, MSGTYPE_SDM | MSGTYPE_ECHO, 'm', MSGSENT},  // *.MSG keeps no scanned bit
      {AREA_NETMAIL, MSGTYPE_SDM, 'c', MSGSENT},
      {AREA_LOCAL, MSGTYPE_SQUISH, 'c', 0},
  };
  int i = 0;
  // Every case gets its own directory and source, so a move in one cannot change the counts of the
  // next. In the local area neither bit is expected, as nothing is exported from there.
  for (const Case& c : cases) {
    SCOPED_TRACE(i);
    TempDir here;
    Area src = MakeArea(here / "src", MSGTYPE_SQUISH, AREA_ECHOMAIL);
    ASSERT_TRUE(WriteBase(src.path, {Stored("Bob", "first\r"), Stored("Carol", "second\r")}));
    Area dest = MakeArea(here / ("dest" + std::to_string(i++)), c.type, c.kind);
    dest.defaultAttr = MSGLOCAL;
    MSGA* a = Open(src);
    ASSERT_NE(a, nullptr);
    MsgCloseMsg(MsgOpenMsg(a, MOPEN_READ, 2));
    HeadlessPushKey(c.action);
    MoveCopyForward(a, &src, KeyOf(a, 2), [&](const char*) { return &dest; }, NewHeader);
    EXPECT_EQ(a->num_msg, c.action == 'm' ? 1u : 2u);
    MsgCloseArea(a);
    MSGA* d = Open(dest);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(MsgListNumbers(d).size(), 1u);
    XMSG x;
    // Searched for and not compared as a whole, since a note may stand before the text.
    EXPECT_NE(Texts(d, MsgListNumbers(d).front(), &x).first.find("second\r"), std::string::npos);
    EXPECT_EQ(x.attr & (MSGSENT | MSGSCANNED), c.expect);
    EXPECT_NE(x.attr & MSGLOCAL, 0u);
    MsgCloseArea(d);
  }
}

TEST_F(CopyTest, TheReaderCommandActsOnTheShownMessageAfterARenumbering) {
  // "Bob" (uid 1) is shown; while the menu is up another program removes
  // him, then "Carol" is shown and a packer renumbers her to uid 1.
  struct Case {
    bool purgeShown;  // Bob shown and purged; else Carol shown and renumbered
  };
  for (const Case& c : {Case{true}, Case{false}}) {
    SCOPED_TRACE(c.purgeShown);
    TempDir here;
    Area src = MakeArea(here / "src", MSGTYPE_SQUISH, AREA_ECHOMAIL);
    ASSERT_TRUE(WriteBase(src.path, {Stored("Bob", "first\r", "\x01MSGID: 1:1/1 1"),
                                     Stored("Carol", "second\r", "\x01MSGID: 1:1/1 2"),
                                     Stored("Dave", "third\r", "\x01MSGID: 1:1/1 3")}));
    Area dest = MakeArea(here / "dest", MSGTYPE_SQUISH, AREA_LOCAL);
    MSGA* a = Open(src);
    ASSERT_NE(a, nullptr);
    dword shown = c.purgeShown ? 1 : 2;
    // Taken before the packer runs, as the reader would hold it. The number in shown is out of
    // date once the base is packed.
    MSGKEY key = KeyOf(a, shown);
    std::string seen;
    bool packed = false;
    std::string path = src.path;
    HeadlessOnKeyRead([&] {
      seen += ScreenText();
      // Packs once, at the first key read, which is the menu's. Everything but uid 1 is kept, so
      // Carol goes from 2 to 1 and Dave from 3 to 2; going by the old number 2 would move Dave.
      if (!packed) packed = PackSquishBase(path, [&](UMSGID u) { return u != 1; });
    });
    HeadlessPushKey('m');
    MoveCopyForward(a, &src, key, [&](const char*) { return &dest; }, NewHeader);
    // Without the renumbering the checks below would prove nothing.
    ASSERT_TRUE(packed);
    std::vector<std::string> left;
    for (dword n = 1; n <= a->num_msg; ++n) left.push_back(StoredHeader(a, n).to);
    MSGA* d = Open(dest);
    ASSERT_NE(d, nullptr);
    if (c.purgeShown) {
      EXPECT_NE(seen.find("Message not found: it was removed from the area!"), std::string::npos) << seen;
      EXPECT_EQ(left, (std::vector<std::string>{"Carol", "Dave"}));
      EXPECT_EQ(d->num_msg, 0u);
    } else {
      EXPECT_EQ(left, (std::vector<std::string>{"Dave"}));
      ASSERT_EQ(d->num_msg, 1u);
      EXPECT_STREQ(StoredHeader(d, 1).to, "Carol");
    }
    MsgCloseArea(d);
    MsgCloseArea(a);
  }
}

}  // namespace
