// The reader end to end: the real binary in tmux on the demo node and on a
// fixture base, keys in, pane text and files out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "e2e/tmux_session.h"
#include "msgapi/msgapi.h"
#include "support/load_support.h"
#include "support/test_support.h"

namespace {

// Rows of the demo's area list, in the order of its configuration.
enum DemoArea { NETMAIL, LOCAL, GENERAL, LINUX_TALK, TOSSER_HELP, FIDO_NEWS, RETRO_BBS, SYSOP_CHAT };

// Both numbers are padded to five places as on the status line, so 3 of 12 gives "Current:     3,
// high:    12". The padding keeps a wait for message 3 from being met by message 13 or 30.
std::string StatusFor(long current, long high) {
  char buf[64];
  snprintf(buf, sizeof buf, "Current: %5ld, high: %5ld", current, high);
  return buf;
}

// What the test needs to know of a base: its size and the first message
// whose subject starts with a text or that has several replies.
struct BaseFacts {
  // Stays 0 for an empty base and also when the base cannot be opened.
  dword high = 0;
  // Message numbers start at 1, so 0 means that no message matched.
  dword withSubject = 0;
  dword withReplies = 0;
  // Message numbers, not UIDs, so that a test can type them or look for them on the screen.
  std::vector<dword> replies;
};

// Reads the base through the message library, apart from the Kelpo running in tmux, so it sees
// what is in the files at that moment. One pass over the headers fills both searches, and the
// first hit of each is kept. A null subjectStart turns the subject search off.
BaseFacts Inspect(const std::string& path, const char* subjectStart) {
  BaseFacts facts;
  MINF minf;
  MsgOpenApi(&minf);
  MSGA* h = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  if (!h) return facts;
  facts.high = h->high_msg;
  for (dword n = 1; n <= h->high_msg; ++n) {
    MSGH* m = MsgOpenMsg(h, MOPEN_READ, n);
    // A message that cannot be opened is passed over; the scan goes on with the next number.
    if (!m) continue;
    XMSG x;
    // No text and no control buffer is asked for: the header alone holds the subject and the reply
    // links.
    if (MsgReadMsg(m, &x, 0, 0, nullptr, 0, nullptr) >= 0) {
      if (!facts.withSubject && subjectStart && strncmp(x.subj, subjectStart, strlen(subjectStart)) == 0)
        facts.withSubject = n;
      // The links are filled from slot 0 up, so a second slot in use means at least two replies. A
      // message with a single reply is not taken, because the reply test needs a choice to be
      // offered.
      if (!facts.withReplies && x.replies[1] != 0) {
        facts.withReplies = n;
        // The header links replies by UID, while the reader shows message numbers, so each link is
        // converted while the area is still open. The list ends at the first zero or after ten
        // entries.
        for (int i = 0; i < 10 && x.replies[i]; ++i) facts.replies.push_back(MsgUidToMsgn(h, x.replies[i], UID_EXACT));
      }
    }
    MsgCloseMsg(m);
  }
  MsgCloseArea(h);
  return facts;
}

// Each test gets its own freshly written demo node and its own Kelpo, standing in the area list
// when the test body starts. Tests may therefore delete mail or move lastreads without touching
// one another.
struct DemoNode : ::testing::Test {
  TempDir home;
  std::string mail;
  TmuxSession s;
  void SetUp() override {
    ASSERT_TRUE(WriteDemoNode(home.path));
    mail = home.path + "/mail/";
    ASSERT_FALSE(ReadFile(home.path + "/kelpo.hlp").empty()) << "the demo copies the help file in";
    s = TmuxStartOnNode(home.path);
    ASSERT_FALSE(s.name.empty());
  }
  // Home comes first because the bar may stand on any row after an earlier visit; from the top,
  // the enum value is the number of Downs, so GENERAL needs two. A failed ASSERT ends only this
  // helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void Enter(DemoArea area, const std::string& tag) {
    TmuxSendKey(s, "Home");
    for (int i = 0; i < area; ++i) TmuxSendKey(s, "Down");
    TmuxSendKey(s, "Enter");
    ASSERT_TRUE(TmuxWaitFor(s, "Area: " + tag, kTmuxWait)) << TmuxCapture(s);
  }
  // The wait is met at once by text that is already on the screen. To prove that the key did
  // something, pass text that appears only afterwards, or follow with TmuxWaitGone on the old
  // text.
  void Key(const std::string& name, const std::string& thenShown) {
    TmuxSendKey(s, name);
    ASSERT_TRUE(TmuxWaitFor(s, thenShown, kTmuxWait)) << name << "\n" << TmuxCapture(s);
  }
  void Quit() {
    TmuxSendKey(s, "M-x");
    EXPECT_EQ(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);
  }
  std::string Row(int row) { return TmuxCaptureLines(s)[row]; }
  // Compares the whole row, trailing blanks included, and looks up to 100 times with 50 ms
  // between, so it gives up after five seconds or a little more.
  bool WaitRow(int row, const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (Row(row) == text) return true;
      usleep(50 * 1000);
    }
    return false;
  }
  // The reading percentage of the status line.
  int Percent() { return atoi(TmuxTextAt(TmuxCaptureLines(s), 24, 45, 3).c_str()); }
};

TEST_F(DemoNode, ReadingPagingAndLeavingStoresTheLastread) {
  std::string base = mail + "fido.general";
  // Read before the area is entered, since leaving the area writes this slot again.
  UMSGID lastread = SquishLastreadSlot(base);
  BaseFacts facts = Inspect(base, nullptr);
  ASSERT_GT(lastread, 1u);
  ASSERT_NO_FATAL_FAILURE(Enter(GENERAL, "FIDO.GENERAL"));
  // The slot holds a UID and the status line a message number. Comparing them directly relies on
  // the two being equal in the demo base, so a change to the demo that leaves gaps in the UIDs
  // breaks this test.
  EXPECT_TRUE(TmuxWaitFor(s, StatusFor(lastread, facts.high), kTmuxWait)) << TmuxCapture(s);
  std::vector<std::string> lines = TmuxCaptureLines(s);
  EXPECT_EQ(TmuxTextAt(lines, 0, 0, 7), "Date : ");
  EXPECT_EQ(TmuxTextAt(lines, 4, 0, 3), "───");

  ASSERT_NO_FATAL_FAILURE(Key("Enter", StatusFor(lastread + 1, facts.high)));
  ASSERT_NO_FATAL_FAILURE(Key("Left", StatusFor(lastread, facts.high)));
  ASSERT_NO_FATAL_FAILURE(Key("Right", StatusFor(lastread + 1, facts.high)));

  // The long FAQ: paging moves the percentage and the text.
  BaseFacts faq = Inspect(base, "Echo FAQ");
  ASSERT_GT(faq.withSubject, 0u);
  TmuxSend(s, std::to_string(faq.withSubject));
  ASSERT_NO_FATAL_FAILURE(Key("Enter", StatusFor(faq.withSubject, facts.high)));
  // Rows 0 to 3 are the header and row 4 the rule below it, so the text starts at row 5.
  std::string firstBodyRow = Row(5);
  int first = Percent();
  ASSERT_GT(first, 0);
  // A first page below half of the text leaves PageDown and Down room to scroll.
  ASSERT_LT(first, 50);
  TmuxSendKey(s, "PageDown");
  ASSERT_TRUE(TmuxWaitGone(s, firstBodyRow, kTmuxWait)) << TmuxCapture(s);
  int paged = Percent();
  EXPECT_GT(paged, first);
  // Taken before the key is sent: after scrolling by one line, what stood on row 6 must stand on
  // row 5.
  std::string nextRow = Row(6);
  TmuxSendKey(s, "Down");
  ASSERT_TRUE(WaitRow(5, nextRow)) << TmuxCapture(s);
  // Not strictly greater: one line of a long text can be less than one percent, and the display
  // shows whole numbers.
  EXPECT_GE(Percent(), paged);
  ASSERT_NO_FATAL_FAILURE(Key("End", "100%  Current"));
  TmuxSendKey(s, "Home");
  ASSERT_TRUE(TmuxWaitFor(s, firstBodyRow, kTmuxWait)) << TmuxCapture(s);
  EXPECT_EQ(Percent(), first);

  ASSERT_NO_FATAL_FAILURE(Key("Escape", "Area description:"));
  Quit();
  // The last message shown is stored, although it was reached by number and not by reading on.
  EXPECT_EQ(SquishLastreadSlot(base), (UMSGID)faq.withSubject);
}

TEST_F(DemoNode, EndOfAreaBoxAndNextAreaWithMail) {
  std::string base = mail + "fido.general";
  BaseFacts facts = Inspect(base, nullptr);
  ASSERT_NO_FATAL_FAILURE(Enter(GENERAL, "FIDO.GENERAL"));
  ASSERT_NO_FATAL_FAILURE(Key("C-End", StatusFor(facts.high, facts.high)));
  ASSERT_NO_FATAL_FAILURE(Key("Enter", "End of messages in this area!"));
  ASSERT_TRUE(TmuxWaitFor(s, "Other keys              : remove this text", kTmuxWait)) << TmuxCapture(s);
  // The status line reads the same with and without the box, so it is the wait for the box text to
  // vanish that shows x closed it.
  ASSERT_NO_FATAL_FAILURE(Key("x", StatusFor(facts.high, facts.high)));
  EXPECT_TRUE(TmuxWaitGone(s, "End of messages", kTmuxWait));
  ASSERT_NO_FATAL_FAILURE(Key("Enter", "<right>, <enter> or '+' : next area with new mail"));
  // + from the box goes on to LINUX.TALK, the next area with unread mail.
  ASSERT_NO_FATAL_FAILURE(Key("+", "Area: LINUX.TALK"));
  // Kelpo is still running here: moving on to another area already stores the place in the one
  // left behind.
  EXPECT_EQ(SquishLastreadSlot(base), (UMSGID)facts.high);
  ASSERT_NO_FATAL_FAILURE(Key("Escape", "Area description:"));
  Quit();
}

// Here + is pressed in the middle of reading, with unread mail left in FIDO.GENERAL and no
// end-of-area box open.
TEST_F(DemoNode, PlusMovesToTheNextAreaWithNewMail) {
  ASSERT_NO_FATAL_FAILURE(Enter(GENERAL, "FIDO.GENERAL"));
  ASSERT_NO_FATAL_FAILURE(Key("+", "Area: LINUX.TALK"));
  ASSERT_NO_FATAL_FAILURE(Key("Escape", "Area description:"));
  Quit();
}

TEST_F(DemoNode, GotoAndReplyLinks) {
  std::string base = mail + "fido.general";
  BaseFacts facts = Inspect(base, nullptr);
  ASSERT_GT(facts.withReplies, 0u);
  // The steps below pick the second reply, replies[1].
  ASSERT_GE(facts.replies.size(), 2u);
  ASSERT_NO_FATAL_FAILURE(Enter(GENERAL, "FIDO.GENERAL"));
  TmuxSend(s, std::to_string(facts.withReplies));
  ASSERT_TRUE(TmuxWaitFor(s, "Goto message #", kTmuxWait)) << TmuxCapture(s);
  ASSERT_NO_FATAL_FAILURE(Key("Enter", StatusFor(facts.withReplies, facts.high)));
  // Several replies: a pick list of number and sender.
  char item[16];
  // The number is filled with zeros to four digits, so reply 7 is looked for as " 0007 ".
  snprintf(item, sizeof item, " %-4.4lu ", (unsigned long)facts.replies[1]);
  ASSERT_NO_FATAL_FAILURE(Key("C-Right", item));
  // The item is already in the list, so this wait returns at once; the Enter below proves that the
  // bar moved to the second reply.
  ASSERT_NO_FATAL_FAILURE(Key("Down", item));
  ASSERT_NO_FATAL_FAILURE(Key("Enter", StatusFor(facts.replies[1], facts.high)));
  ASSERT_NO_FATAL_FAILURE(Key("C-Left", StatusFor(facts.withReplies, facts.high)));
  ASSERT_NO_FATAL_FAILURE(Key("Escape", "Area description:"));
  Quit();
}

TEST_F(DemoNode, DeletingTheLastAndTheOnlyMessage) {
  std::string news = mail + "fido.news";
  BaseFacts facts = Inspect(news, nullptr);
  ASSERT_NO_FATAL_FAILURE(Enter(FIDO_NEWS, "FIDO.NEWS"));
  ASSERT_NO_FATAL_FAILURE(Key("C-End", StatusFor(facts.high, facts.high)));
  ASSERT_NO_FATAL_FAILURE(Key("d", "Really delete this work of art? (y/N)"));
  // With the last message gone the one before it is shown, and both numbers drop by one: 6 of 6
  // becomes 5 of 5.
  ASSERT_NO_FATAL_FAILURE(Key("y", StatusFor(facts.high - 1, facts.high - 1)));
  ASSERT_NO_FATAL_FAILURE(Key("Escape", "Area description:"));
  EXPECT_EQ(Inspect(news, nullptr).high, facts.high - 1);

  ASSERT_NO_FATAL_FAILURE(Enter(LOCAL, "Local notes"));
  ASSERT_NO_FATAL_FAILURE(Key("Delete", "Really delete this work of art? (y/N)"));
  // Once the only message is deleted there is nothing left to show, and Kelpo returns to the area
  // list without an Escape.
  ASSERT_NO_FATAL_FAILURE(Key("y", "Area description:"));
  EXPECT_EQ(Inspect(mail + "local", nullptr).high, 0u);
  Quit();
}

// A tosser holding the area: the delete waits its few seconds, then says
// why nothing happened, and the message stays.
TEST_F(DemoNode, DeletingWhileAnotherProgramHoldsTheAreaSaysSo) {
  std::string news = mail + "fido.news";
  BaseFacts facts = Inspect(news, nullptr);
  ASSERT_NO_FATAL_FAILURE(Enter(FIDO_NEWS, "FIDO.NEWS"));
  ASSERT_NO_FATAL_FAILURE(Key("C-End", StatusFor(facts.high, facts.high)));
  // Locked only now, so that entering the area and going to its last message happen before the
  // lock.
  LockHolder tosser(news + ".sqd", 60000);
  ASSERT_GT(tosser.pid, 0);
  ASSERT_NO_FATAL_FAILURE(Key("d", "Really delete this work of art? (y/N)"));
  TmuxSendKey(s, "y");
  // Three times the usual wait, because the message comes only after the delete has spent its own
  // seconds waiting for the lock.
  ASSERT_TRUE(TmuxWaitFor(s, "The area is locked by another program: nothing was changed.", 3 * kTmuxWait))
      << TmuxCapture(s);
  EXPECT_TRUE(TmuxWaitFor(s, "Error deleting message", kTmuxWait)) << TmuxCapture(s);
  ASSERT_NO_FATAL_FAILURE(Key("Enter", StatusFor(facts.high, facts.high)));
  EXPECT_EQ(Inspect(news, nullptr).high, facts.high);
  ASSERT_NO_FATAL_FAILURE(Key("Escape", "Area description:"));
  Quit();
}

TEST_F(DemoNode, KludgesInfoHelpAndMarkUnreceived) {
  ASSERT_NO_FATAL_FAILURE(Enter(NETMAIL, "Netmail"));
  // Netmail to the sysop is marked received when it is read.
  ASSERT_TRUE(TmuxWaitFor(s, "Rvd", kTmuxWait)) << TmuxCapture(s);
  // "Pvt " may stand in the header before the key as well; the wait for "Rvd" to go is the real
  // check.
  ASSERT_NO_FATAL_FAILURE(Key("C-u", "Pvt "));
  EXPECT_TRUE(TmuxWaitGone(s, "Rvd", kTmuxWait)) << TmuxCapture(s);

  ASSERT_NO_FATAL_FAILURE(Key("k", "\u263AMSGID:"));  // kludges shown, 0x01 as its glyph
  // The subject line is there all along, so the vanished MSGID line is what shows that the kludges
  // are hidden again.
  ASSERT_NO_FATAL_FAILURE(Key("v", "Subj :"));
  EXPECT_TRUE(TmuxWaitGone(s, "MSGID:", kTmuxWait)) << TmuxCapture(s);

  ASSERT_NO_FATAL_FAILURE(Key("i", "Message info:"));
  ASSERT_NO_FATAL_FAILURE(Key("x", "Subj :"));
  EXPECT_TRUE(TmuxWaitGone(s, "Message info:", kTmuxWait)) << TmuxCapture(s);

  ASSERT_NO_FATAL_FAILURE(Key("F1", "Kelpo - reading messages"));
  ASSERT_NO_FATAL_FAILURE(Key("x", "Subj :"));
  EXPECT_TRUE(TmuxWaitGone(s, "Kelpo - reading messages", kTmuxWait)) << TmuxCapture(s);

  ASSERT_NO_FATAL_FAILURE(Key("Escape", "Area description:"));
  Quit();
}

TEST_F(DemoNode, PersonalScanShowsMailToTheUser) {
  ASSERT_NO_FATAL_FAILURE(Key("M-p", "To   : Sysop Name"));
  ASSERT_NO_FATAL_FAILURE(Key("Escape", "Area description:"));
  Quit();
}

// The message holds real control bytes: ESC must appear as a left arrow and BEL as a bullet.
// Passed on raw, ESC [2J would clear the screen, so the header and status line are checked too.
TEST_F(DemoNode, EscapeSequencesInAMessageAreDrawnAsGlyphs) {
  std::string base = mail + "fido.general";
  BaseFacts facts = Inspect(base, "Terminal test");
  ASSERT_GT(facts.withSubject, 0u);
  ASSERT_NO_FATAL_FAILURE(Enter(GENERAL, "FIDO.GENERAL"));
  TmuxSend(s, std::to_string(facts.withSubject));
  ASSERT_NO_FATAL_FAILURE(Key("Enter", StatusFor(facts.withSubject, facts.high)));
  std::string screen = TmuxCapture(s);
  EXPECT_NE(screen.find("clear your screen: \u2190[2J and here"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\u2190]0;pwned\u2022 <- there."), std::string::npos) << screen;
  std::vector<std::string> lines = TmuxCaptureLines(s);
  EXPECT_EQ(TmuxTextAt(lines, 0, 0, 7), "Date : ");
  EXPECT_EQ(TmuxTextAt(lines, 3, 0, 7), "Subj : ");
  EXPECT_EQ(TmuxTextAt(lines, 24, 0, 6), "Area: ");
  ASSERT_NO_FATAL_FAILURE(Key("Escape", "Area description:"));
  Quit();
}

TEST(ReaderFixture, EntersAnEchoBaseAtItsLastreadMessage) {
  TempDir home;
  std::string base = home / "echo";
  WriteFile(base + ".sqd", ReadFile(TestData("fixtures/squish/echo.sqd")));
  WriteFile(base + ".sqi", ReadFile(TestData("fixtures/squish/echo.sqi")));
  // A little-endian 3 in the four-byte slot. The length is given because the literal holds zero
  // bytes; without it the string would end after the first byte.
  WriteFile(base + ".sql", std::string("\x03\0\0\0", 4));
  WriteFile(home / "kelpo.cfg", "NAME \"Sysop Name\"\nADDRESS 2:5020/1\nECHOAREA \"Fixture echo\" ECHO " + base +
                                    " -$\n");
  TmuxSession s = TmuxStart(std::string(KELPO_BINARY) + " -c" + home.path, 80, 25, home.path);
  ASSERT_TRUE(TmuxWaitFor(s, "Fixture echo", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Subj : Grüße aus Köln", kTmuxWait)) << TmuxCapture(s);
  EXPECT_TRUE(TmuxWaitFor(s, "Current:     3, high:    12", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Subj : Read and private", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Escape");
  ASSERT_TRUE(TmuxWaitFor(s, "Area description:", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);
  // Enter moved on from message 3 to 4, and leaving the area stored that.
  EXPECT_EQ(SquishLastreadSlot(base), 4u);
}

}  // namespace

namespace {

TEST(ReaderLargeScreen, BodyAndStatusLineFollowTheTerminalSize) {
  TempDir home;
  ASSERT_TRUE(WriteDemoNode(home.path));
  TmuxSession s = TmuxStartOnNode(home.path, {}, 100, 30);
  ASSERT_FALSE(s.name.empty());
  TmuxSendKey(s, "Down");
  TmuxSendKey(s, "Down");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Area: FIDO.GENERAL", kTmuxWait)) << TmuxCapture(s);
  BaseFacts faq = Inspect(home.path + "/mail/fido.general", "Echo FAQ");
  ASSERT_GT(faq.withSubject, 0u);
  TmuxSend(s, std::to_string(faq.withSubject));
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Subj : Echo FAQ", kTmuxWait)) << TmuxCapture(s);
  std::vector<std::string> lines = TmuxCaptureLines(s);
  // Rows 5 to 28 hold the body; the status line is the last row, the
  // percentage at column 45.
  EXPECT_EQ(TmuxTextAt(lines, 29, 0, 6), "Area: ");
  // The percentage takes three columns from 45 on, so its sign stands at 48.
  EXPECT_EQ(TmuxTextAt(lines, 29, 48, 1), "%");
  // The row must hold text, or a blank line at the top could pass for it after paging.
  EXPECT_NE(TmuxTextAt(lines, 28, 0, 3), "   ");
  std::string lastBodyRow = TmuxTextAt(lines, 28, 0, 100);
  // A page is 24 lines with one line of overlap: the last row moves to the top.
  TmuxSendKey(s, "PageDown");
  // The redraw takes a moment, so the top row is polled. The text moves up 23 lines, a page of 24
  // less the overlap, which brings row 28 to row 5.
  bool moved = false;
  for (int i = 0; i < 100 && !moved; ++i) {
    moved = TmuxTextAt(TmuxCaptureLines(s), 5, 0, 100) == lastBodyRow;
    if (!moved) usleep(50 * 1000);
  }
  EXPECT_TRUE(moved) << TmuxCapture(s);
  TmuxSendKey(s, "Escape");
  ASSERT_TRUE(TmuxWaitFor(s, "Area description:", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);
}

}  // namespace
