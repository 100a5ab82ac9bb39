// Mail written through the real binary with a scripted editor, exported by a
// real tosser (crashmail) at node A, tossed by crashmail into node B's areas
// and read back there by our library.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/compose_node.h"
#include "e2e/tmux_session.h"
#include "msgapi/msgapi.h"
#include "support/test_support.h"

namespace {

// Prefs of a crashmail node: A scans its areas out to its uplink B; B tosses
// everything it gets, netmail included (NOROUTE), into its own areas.
std::string Prefs(const std::string& dir, const char* aka, const char* link, bool uplink) {
  // The message directory is the one the Kelpo configuration in the tests names for TEST.ECHO, so
  // the tosser and Kelpo work on the same files.
  return CrashmailPrefs(dir, aka, link, uplink) + "IMPORTSEENBY\nMSG_HIGHWATER\n" +
         std::string("AREA \"TEST.ECHO\" ") + aka + " MSG \"" + dir + "/msg/testecho\"\nEXPORT %" + link + "\n";
}

// The result points into the caller's vector, so the vector must outlive it and must not grow
// meanwhile. The first message with exactly this subject wins; with no match the result is null,
// which callers must check before use.
const Message* BySubject(const std::vector<Message>& list, const char* subject) {
  for (const Message& m : list)
    if (strcmp(m.header.subj, subject) == 0) return &m;
  return nullptr;
}

// What a tosser may add behind the text it got: SEEN-BY, PATH and Via lines.
bool OnlyTransportLines(const std::string& tail) {
  // Lines end in "\r". A tail of "SEEN-BY: 250/1\r\x01PATH: 250/1\r" passes, and so does an empty
  // one, since a tosser need not add anything.
  size_t pos = 0;
  while (pos < tail.size()) {
    size_t end = tail.find('\r', pos);
    if (end == std::string::npos) end = tail.size();
    std::string line = tail.substr(pos, end - pos);
    // rfind with position 0 is a prefix test: a SEEN-BY further along in a line of text does not
    // count. Empty lines are let through.
    if (!line.empty() && line.rfind("SEEN-BY:", 0) != 0 && line.rfind("\x01PATH:", 0) != 0 &&
        line.rfind("\x01Via", 0) != 0)
      return false;
    // Steps past the "\r". For a last line without one, end is tail.size(), so pos lands beyond it
    // and the loop stops.
    pos = end + 1;
  }
  return true;
}

// A node of crashmail's in a fresh directory; without crashmail the tests
// fail in CI and are skipped elsewhere.
struct ComposeCrashmail : ::testing::Test {
  TempDir root;
  // FAIL and GTEST_SKIP both return from SetUp at once, and gtest then does not run the test body,
  // so no test starts without the tosser.
  void SetUp() override {
    if (!CrashmailAvailable()) {
      if (getenv("KELPO_CI")) FAIL() << "crashmail is not installed (scripts/deps.sh installs it)";
      GTEST_SKIP() << "crashmail is not installed: apt-get install crashmail to run this test";
    }
    MINF minf;
    // The test process reads the areas itself through the library, which has to be opened first.
    // All addresses in these tests are in zone 2.
    minf.def_zone = 2;
    MsgOpenApi(&minf);
  }
};

TEST_F(ComposeCrashmail, WrittenMailTravelsThroughARealTosser) {
  std::string a = root / "A", b = root / "B", home = root / "home";
  MakeCrashmailTree(a, {"/msg/testecho"});
  MakeCrashmailTree(b, {"/msg/testecho"});
  // The two nodes mirror each other: each one's own address is the other's link. With the
  // addresses out of step the packets A makes would not be addressed to B.
  WriteFile(a + "/crashmail.prefs", Prefs(a, "2:250/100.0", "2:250/1.0", true));
  WriteFile(b + "/crashmail.prefs", Prefs(b, "2:250/1.0", "2:250/100.0", false));
  // The message answered: tossed by crashmail earlier, marked sent.
  CopyTestData("fixtures/msg/echomail/2.msg", a + "/msg/testecho/2.msg");

  ComposeNode node(home);
  // Two addresses are in play: -P gives the netmail area the point address 2:250/100.3, while
  // echomail goes out under 2:250/100. The checks of the origin and MSGID below rest on this
  // split.
  node.Config("ADDRESS 2:250/100\nADDRESS 2:250/100.3\nNODELIST " + TestData("nodelist/v7") + "\n"
              "ECHOLOG " + home + "/echo.log\n"
              "NETAREA \"Netmail\" NETMAIL " + a + "/msg/netmail -P2:250/100.3\n"
              "ECHOAREA \"Test echo\" TEST.ECHO " + a + "/msg/testecho\n");
  TmuxSession s = node.Start();
  ASSERT_TRUE(TmuxWaitFor(s, "Test echo", kTmuxSlowWait)) << TmuxCapture(s);

  // Netmail from the point to a node found by its sysop's name in the
  // nodelist, in the empty netmail area.
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "No Messages!", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "M-e");
  ASSERT_TRUE(TmuxWaitFor(s, "Type name or address to send to", kTmuxSlowWait)) << TmuxCapture(s);
  // No address is typed: the nodelist has to supply 2:280/5, which the table of expected headers
  // below checks.
  TmuxSend(s, "John Public");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Public Domain Bbs", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Give the subject", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSend(s, "To a node");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Press letter to toggle", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Area: Netmail", kTmuxSlowWait)) << TmuxCapture(s);

  // Netmail to a point, addressed by its address.
  TmuxSend(s, "E");
  ASSERT_TRUE(TmuxWaitFor(s, "Type name or address to send to", kTmuxSlowWait)) << TmuxCapture(s);
  // The other way round: the name Mary Public comes from the nodelist and must end up in the To
  // field.
  TmuxSend(s, "2:280/5.1");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Mary Public", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Give the subject", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSend(s, "To a point");
  // The first Enter ends the subject, the second accepts the attributes prompt that the first
  // letter waited for by its text.
  TmuxSendKey(s, "Enter");
  TmuxSendKey(s, "Enter");
  // The count runs over the whole session, so the second letter is edit 2, the reply edit 3 and
  // the new echomail edit 4.
  ASSERT_TRUE(node.WaitEdits(2, kTmuxSlowWait));
  // This is the highest message number, not a count: the area holds two letters, as checked below.
  ASSERT_TRUE(TmuxWaitFor(s, "high:     3", kTmuxSlowWait)) << TmuxCapture(s);

  // A reply with quoting in the echo area, then a new echomail message.
  TmuxSendKey(s, "Escape");
  ASSERT_TRUE(TmuxWaitFor(s, "Area description:", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Down");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Area: Test echo", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSend(s, "R");
  ASSERT_TRUE(TmuxWaitFor(s, "Type name of the person", kTmuxSlowWait)) << TmuxCapture(s);
  // Three Enters take the name, the subject and the attributes as offered. That the offered name
  // is the original's author is checked after the toss.
  TmuxSendKey(s, "Enter");
  TmuxSendKey(s, "Enter");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(node.WaitEdits(3, kTmuxSlowWait)) << TmuxCapture(s);
  ASSERT_TRUE(TmuxWaitFor(s, "Area: Test echo", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSend(s, "E");
  ASSERT_TRUE(TmuxWaitFor(s, "Type name of the person", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSend(s, "All");
  TmuxSendKey(s, "Enter");
  TmuxSend(s, "New topic");
  TmuxSendKey(s, "Enter");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(node.WaitEdits(4, kTmuxSlowWait)) << TmuxCapture(s);
  ASSERT_TRUE(TmuxWaitFor(s, "Area: Test echo", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "M-x");
  // The exit status tells what was written: the JAM test, which writes echomail alone, expects 2,
  // and netmail as well makes it 3.
  EXPECT_EQ(TmuxWaitExit(s, kTmuxSlowWait), 3) << "netmail and echomail were written";
  // Two messages went into each area, yet each area is logged once.
  EXPECT_EQ(ReadFile(home + "/echo.log"), "NETMAIL\r\nTEST.ECHO\r\n") << "both areas for the tosser's scan";
  EXPECT_NE(node.Given(3).find("> "), std::string::npos) << "the reply was prepared with a quote";

  // Read before the scan, so that what arrives at B is compared with the text as Kelpo left it.
  std::vector<Message> sentNet = ReadArea(a + "/msg/netmail", MSGTYPE_SDM);
  std::vector<Message> sentEcho = ReadArea(a + "/msg/testecho", MSGTYPE_SDM | MSGTYPE_ECHO);
  ASSERT_EQ(sentNet.size(), 2u);
  // The copied original 2.msg, the reply and the new message, in the order of their numbers.
  ASSERT_EQ(sentEcho.size(), 3u);
  const Message* original = &sentEcho[0];
  const Message* reply = &sentEcho[1];
  EXPECT_EQ(original->header.replies[0], 3u) << "the original links the reply, file 3.msg";
  EXPECT_EQ(reply->header.replyto, 2u);

  // crashmail at A scans everything out; its packets go to B's inbound.
  ASSERT_EQ(Shell("crashmail SETTINGS " + a + "/crashmail.prefs SCAN"), 0);
  int packets = 0;
  for (const char* dir : {"/packets", "/outbound"}) {
    for (const auto& name : ListDir(a + dir)) {
      // The length test comes first because size() - 4 would wrap around for a shorter name and
      // substr would throw.
      if (name.size() < 4 || (name.substr(name.size() - 4) != ".pkt" && name.substr(name.size() - 4) != ".out"))
        continue;
      char target[32];
      // Packets are renumbered from 00000001.pkt, so files of the same name from the two
      // directories cannot overwrite each other in B's inbound.
      snprintf(target, sizeof target, "/inbound/%08x.pkt", ++packets);
      WriteFile(b + target, ReadFile(a + dir + "/" + name));
    }
  }
  ASSERT_GE(packets, 2);
  ASSERT_EQ(Shell("crashmail SETTINGS " + b + "/crashmail.prefs TOSS"), 0);

  std::vector<Message> gotNet = ReadArea(b + "/msg/netmail", MSGTYPE_SDM);
  std::vector<Message> gotEcho = ReadArea(b + "/msg/testecho", MSGTYPE_SDM | MSGTYPE_ECHO);
  EXPECT_TRUE(ListDir(b + "/msg/bad").empty()) << "nothing went to the bad area";
  ASSERT_EQ(gotNet.size(), 2u);
  // One fewer than at A: the original was already marked sent, so the scan leaves it behind.
  ASSERT_EQ(gotEcho.size(), 2u);

  struct Expect {
    const char* subject;
    const std::vector<Message>* sent;
    const std::vector<Message>* got;
    const char* to;
    NETADDR orig, dest;
  } expects[] = {
      {"To a node", &sentNet, &gotNet, "John Public", {2, 250, 100, 3}, {2, 280, 5, 0}},
      {"To a point", &sentNet, &gotNet, "Mary Public", {2, 250, 100, 3}, {2, 280, 5, 1}},
  };
  for (const Expect& e : expects) {
    // Messages are paired by subject, since B numbers what it tosses by itself.
    const Message* mine = BySubject(*e.sent, e.subject);
    const Message* there = BySubject(*e.got, e.subject);
    ASSERT_TRUE(mine && there) << e.subject;
    EXPECT_STREQ(there->header.from, "Kelp Sysop");
    EXPECT_STREQ(there->header.to, e.to);
    EXPECT_EQ(there->header.orig, e.orig) << e.subject;
    EXPECT_EQ(there->header.dest, e.dest) << e.subject;
    EXPECT_EQ(Kludge(there->control, "MSGID"), Kludge(mine->control, "MSGID"));
    EXPECT_EQ(Kludge(there->control, "MSGID").rfind("MSGID: 2:250/100.3 ", 0), 0u);
    // This must be an ASSERT: if the body arrived shorter, the substr on the next line would start
    // beyond its end and throw.
    ASSERT_EQ(there->body.substr(0, mine->body.size()), mine->body) << "body bytes exact";
    EXPECT_TRUE(OnlyTransportLines(there->body.substr(mine->body.size())));
    EXPECT_NE(mine->body.find("--- " KELPO_PROGRAM "\r"), std::string::npos);
  }

  // The reply's subject was made by Kelpo, so it is taken from the stored message instead of being
  // spelled out.
  const Message* tossedReply = BySubject(gotEcho, reply->header.subj);
  const Message* tossedNew = BySubject(gotEcho, "New topic");
  ASSERT_TRUE(tossedReply && tossedNew);
  // substr(7) drops "MSGID: ", seven characters, leaving the bare identifier that the REPLY line
  // must repeat.
  EXPECT_EQ(Kludge(tossedReply->control, "REPLY"), "REPLY: " + Kludge(original->control, "MSGID").substr(7));
  EXPECT_STREQ(tossedReply->header.to, original->header.from);
  for (const Message* m : {tossedReply, tossedNew}) {
    const Message* mine = m == tossedNew ? BySubject(sentEcho, "New topic") : reply;
    EXPECT_STREQ(m->header.from, "Kelp Sysop");
    EXPECT_EQ(Kludge(m->control, "MSGID"), Kludge(mine->control, "MSGID"));
    EXPECT_EQ(Kludge(m->control, "MSGID").rfind("MSGID: 2:250/100.0 ", 0), 0u);
    EXPECT_EQ(m->control.find("INTL"), std::string::npos) << "echomail carries no INTL";
    ASSERT_EQ(m->body.substr(0, mine->body.size()), mine->body) << "body bytes exact";
    EXPECT_TRUE(OnlyTransportLines(m->body.substr(mine->body.size())));
    // The leading "\r" makes sure the tearline starts a line of its own, with the origin line
    // directly behind it.
    EXPECT_NE(mine->body.find("\r--- " KELPO_PROGRAM "\r * Origin: Kelpo test node (2:250/100)\r"), std::string::npos)
        << mine->body;
  }
}

TEST_F(ComposeCrashmail, CopiesAndMovesAreNotExportedByARealTosser) {
  std::string a = root / "A", home = root / "home";
  MakeCrashmailTree(a, {"/msg/testecho", "/msg/otherecho"});
  // The second echo is exported to the same uplink; otherwise a copy put there could never be
  // packed and finding no packets would prove nothing.
  WriteFile(a + "/crashmail.prefs", Prefs(a, "2:250/100.0", "2:250/1.0", true) + "AREA \"OTHER.ECHO\" 2:250/100.0 MSG \"" +
                                        a + "/msg/otherecho\"\nEXPORT %2:250/1.0\n");
  // Someone else's messages, tossed earlier.
  CopyTestData("fixtures/msg/echomail/2.msg", a + "/msg/testecho/2.msg");
  CopyTestData("fixtures/msg/echomail/3.msg", a + "/msg/testecho/3.msg");

  ComposeNode node(home);
  // The order of the areas matters: the key presses below count on Netmail first, Test echo second
  // and Other echo third.
  node.Config("ADDRESS 2:250/100\n"
              "NETAREA \"Netmail\" NETMAIL " + a + "/msg/netmail\n"
              "ECHOAREA \"Test echo\" TEST.ECHO " + a + "/msg/testecho\n"
              "ECHOAREA \"Other echo\" OTHER.ECHO " + a + "/msg/otherecho\n");
  TmuxSession s = node.Start();
  ASSERT_TRUE(TmuxWaitFor(s, "Test echo", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Down");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Area: Test echo", kTmuxSlowWait)) << TmuxCapture(s);
  // Copy the shown message into the other echo, move it into netmail.
  struct Step {
    const char* action;
    // Home makes the steps independent of where the picker opens: two Downs from the top reach
    // Other echo, none stays on Netmail.
    std::vector<const char*> toArea;  // from the first area of the picker
  } steps[] = {{"c", {"Home", "Down", "Down"}}, {"m", {"Home"}}};
  // The copy comes before the move, because the move removes the message from Test echo. The first
  // "m" opens the menu in both rounds, and the action letter then chooses.
  for (const Step& step : steps) {
    TmuxSend(s, "m");
    ASSERT_TRUE(TmuxWaitFor(s, "[M]ove, [C]opy or [F]orward?", kTmuxSlowWait)) << TmuxCapture(s);
    TmuxSend(s, step.action);
    ASSERT_TRUE(TmuxWaitFor(s, "Other echo", kTmuxSlowWait)) << TmuxCapture(s);
    for (const char* key : step.toArea) TmuxSendKey(s, key);
    TmuxSendKey(s, "Enter");
    ASSERT_TRUE(TmuxWaitFor(s, "Area: Test echo", kTmuxSlowWait)) << TmuxCapture(s);
  }
  TmuxSendKey(s, "M-x");
  TmuxWaitExit(s, kTmuxSlowWait);

  std::vector<Message> net = ReadArea(a + "/msg/netmail", MSGTYPE_SDM);
  std::vector<Message> other = ReadArea(a + "/msg/otherecho", MSGTYPE_SDM | MSGTYPE_ECHO);
  ASSERT_EQ(net.size(), 1u);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(ReadArea(a + "/msg/testecho", MSGTYPE_SDM | MSGTYPE_ECHO).size(), 1u) << "the move took its source";
  // The sent flag is what keeps the tosser from exporting them: neither message was written here,
  // so sending it out again would duplicate it.
  for (const Message* m : {&net[0], &other[0]}) EXPECT_NE(m->header.attr & MSGSENT, 0u) << m->header.subj;

  ASSERT_EQ(Shell("crashmail SETTINGS " + a + "/crashmail.prefs SCAN"), 0);
  // A failed scan is ruled out by the exit status above, so empty directories mean that the scan
  // ran and found nothing to pack.
  for (const char* dir : {"/packets", "/outbound", "/createpkt"})
    EXPECT_TRUE(ListDir(a + dir).empty()) << dir << ": " << ListDir(a + dir).size() << " files; the log:\n"
                                          << ReadFile(a + "/log/crashmail.log");
}

}  // namespace
