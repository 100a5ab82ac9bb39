// Carbon copies, file attaches and file requests through the real binary with
// a scripted editor: the copies read back by our library and carried by a
// real tosser (crashmail) to the next node; an attach picked from a wildcard
// list; a request from a message that names three files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/compose_node.h"
#include "e2e/tmux_session.h"
#include "msgapi/msgapi.h"
#include "support/load_support.h"
#include "support/test_support.h"

namespace {

// Drives the real program through two long key sequences, then reads the message bases back to see
// what was written. A shell script takes the place of the editor, so the text is fixed beforehand
// and a counter tells when it was saved. Waits for a screen text stand between the steps, and the
// program is ended before its bases are read. The carbon copy test also carries the mail from node
// A to node B with crashmail where that is installed.
const Message* ByTo(const std::vector<Message>& list, const char* to) {
  for (const Message& m : list)
    if (strcmp(m.header.to, to) == 0) return &m;
  return nullptr;
}

// The editor saves the prepared body file as the text the user typed.
void ScriptEditor(ComposeNode& node, const std::string& body) {
  WriteFile(node.home + "/body", body);
  std::string script = node.home + "/editor.sh";
  // The counter is written after the copy, so whoever sees the new number finds the text already
  // saved. The first run finds no count file, starts from 0 and leaves 1.
  WriteFile(script, "#!/bin/sh\nd='" + node.home + "'\nn=$(cat \"$d/count\" 2>/dev/null || echo 0); n=$((n+1))\n"
                    "cp \"$d/body\" \"$1\"\necho $n > \"$d/count\"\n");
  chmod(script.c_str(), 0755);
}

TEST(CarbonFiles, CopiesToAnAddressANodelistNameAndAListFileTravel) {
  // Without crashmail the copies are still checked and only the round trip is skipped, except
  // where KELPO_CI is set: there it fails at once.
  bool tosser = CrashmailAvailable();
  if (!tosser && getenv("KELPO_CI")) FAIL() << "crashmail is not installed (scripts/deps.sh installs it)";
  MINF minf;
  minf.def_zone = 2;
  MsgOpenApi(&minf);
  TempDir root;
  std::string a = root / "A", b = root / "B";
  MakeCrashmailTree(a);
  MakeCrashmailTree(b);
  WriteFile(a + "/crashmail.prefs", CrashmailPrefs(a, "2:250/100.0", "2:250/1.0", true));
  WriteFile(b + "/crashmail.prefs", CrashmailPrefs(b, "2:250/1.0", "2:250/100.0", false));
  ComposeNode node(root / "home");
  // Only the last two lines name someone. The comment and the blank line must not become copies,
  // and leading blanks must not matter.
  WriteFile(node.home + "/team.lst", "; the team\n\n  Carol Node #2:280/8\nDan Point #2:280/5.1\n");
  node.Config("ADDRESS 2:250/100\nNODELIST " + TestData("nodelist/v7") + "\n"
              "NETAREA \"Netmail\" NETMAIL " + a + "/msg/netmail\n");
  // Three ways to name a recipient: with an address, by a name to look up in the nodelist, and
  // through a list file after <. They give 1 + 1 + 2 = 4 copies.
  const std::string body = "CC: Bob Direct #2:280/13, Julia Smith, <" + node.home + "/team.lst\nHello team.\n";
  ScriptEditor(node, body);

  TmuxSession s = node.Start();
  ASSERT_TRUE(TmuxWaitFor(s, "Netmail", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "No Messages!", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "M-e");
  ASSERT_TRUE(TmuxWaitFor(s, "Type name or address to send to", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSend(s, "John Public");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Public Domain Bbs", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Give the subject", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSend(s, "Team news");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Press letter to toggle", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(node.WaitEdits(1, kTmuxSlowWait)) << TmuxCapture(s);
  EXPECT_TRUE(TmuxWaitFor(s, "Copies sent to 4 addresses", kTmuxSlowWait)) << TmuxCapture(s);
  ASSERT_TRUE(TmuxWaitFor(s, "Area: Netmail", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, kTmuxSlowWait), 0);

  std::vector<Message> sent = ReadArea(a + "/msg/netmail", MSGTYPE_SDM);
  ASSERT_EQ(sent.size(), 5u) << "four copies and the message";
  // Copies follow the order of the CC line, with the names from the list file in the file's place;
  // the message itself is last.
  const char* order[] = {"Bob Direct", "Julia Smith", "Carol Node", "Dan Point", "John Public"};
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_STREQ(sent[i].header.to, order[i]) << "copies come first";
  struct Expect {
    const char* to;
    NETADDR dest;
  } expects[] = {{"Bob Direct", {2, 280, 13, 0}},
                 {"Julia Smith", {1, 100, 8, 0}},
                 {"Carol Node", {2, 280, 8, 0}},
                 {"Dan Point", {2, 280, 5, 1}}};
  // The CC line stays in the text, and the line feeds from the editor are stored as CR.
  const std::string stored = std::string("CC: Bob Direct #2:280/13, Julia Smith, <") + node.home +
                             "/team.lst\rHello team.\r";
  for (const Expect& e : expects) {
    const Message* m = ByTo(sent, e.to);
    ASSERT_TRUE(m) << e.to;
    EXPECT_EQ(m->header.dest, e.dest) << e.to;
    EXPECT_TRUE(m->header.attr & MSGKILL) << e.to;
    EXPECT_STREQ(m->header.subj, "Team news");
    EXPECT_EQ(m->body, "--> Note: Original was to: John Public\r\r" + stored) << e.to;
    // The INTL kludge carries the zones, which matter here because one copy goes to zone 1 while
    // the sender is in zone 2.
    EXPECT_NE(m->control.find("\x01INTL "), std::string::npos) << e.to;
  }
  EXPECT_EQ(ByTo(sent, "John Public")->body, stored);
  EXPECT_FALSE(ByTo(sent, "John Public")->header.attr & MSGKILL) << "the message keeps its own attributes";

  if (!tosser) GTEST_SKIP() << "crashmail is not installed: apt-get install crashmail for the round trip";
  ASSERT_EQ(Shell("crashmail SETTINGS " + a + "/crashmail.prefs SCAN"), 0);
  int packets = 0;
  for (const char* dir : {"/packets", "/outbound"}) {
    for (const auto& name : ListDir(a + dir)) {
      // The length is tested first, since size() - 4 would wrap round for a shorter name and
      // substr would throw.
      if (name.size() < 4 || (name.substr(name.size() - 4) != ".pkt" && name.substr(name.size() - 4) != ".out"))
        continue;
      char target[32];
      // Numbered afresh, so packets of the same name from the two directories cannot overwrite
      // each other. The first becomes 00000001.pkt.
      snprintf(target, sizeof target, "/inbound/%08x.pkt", ++packets);
      WriteFile(b + target, ReadFile(a + dir + "/" + name));
    }
  }
  ASSERT_GE(packets, 1);
  ASSERT_EQ(Shell("crashmail SETTINGS " + b + "/crashmail.prefs TOSS"), 0);
  std::vector<Message> got = ReadArea(b + "/msg/netmail", MSGTYPE_SDM);
  EXPECT_TRUE(ListDir(b + "/msg/bad").empty()) << "nothing went to the bad area";
  ASSERT_EQ(got.size(), 5u);
  for (const Expect& e : expects) {
    const Message* m = ByTo(got, e.to);
    ASSERT_TRUE(m) << e.to;
    // Zone 1 of one copy and point 1 of another have to survive the packet and the toss.
    EXPECT_EQ(m->header.dest, e.dest) << e.to << ": routed by its kludges";
    EXPECT_EQ(m->header.orig, (NETADDR{2, 250, 100, 0}));
    // These 40 characters are the note and its two CRs; the rest of the body is not compared on
    // this side.
    EXPECT_EQ(m->body.substr(0, 40), std::string("--> Note: Original was to: John Public\r\r"));
  }
}

TEST(CarbonFiles, AttachFromAWildcardListAndRequestFromAMessage) {
  MINF minf;
  minf.def_zone = 2;
  MsgOpenApi(&minf);
  TempDir root;
  ComposeNode node(root / "home");
  std::string net = root / "net", echo = root / "echo";
  mkdir((node.home + "/out").c_str(), 0755);
  for (const char* name : {"alpha.zip", "beta.zip", "gamma.zip", "notes.txt"})
    WriteFile(node.home + "/out/" + name, "data");
  // The names stand next to commas, brackets and full stops, none of which may end up in the
  // request. There are four names, the last with several dots of its own.
  StoredMessage offer = Stored("All", "New today: ALPHA.ZIP, BETA.ARJ and (GAMMA.TXT).\rAnd kelpo-0.1.tar.gz.\r",
                               "\x01MSGID: 2:280/5 00c0ffee");
  offer.header.orig = NETADDR{2, 280, 5, 0};
  strcpy(offer.header.from, "John Public");
  ASSERT_TRUE(WriteBase(echo, {offer}));
  // Netmail comes first in the list, and the Up and Down keys further on depend on that order.
  node.Config("ADDRESS 2:250/100\nNETAREA \"Netmail\" NETMAIL " + net + " -$\n"
              "ECHOAREA \"Files echo\" FILES.ECHO " + echo + " -$\n");
  ScriptEditor(node, "The files.\n");

  TmuxSession s = node.Start();
  ASSERT_TRUE(TmuxWaitFor(s, "Files echo", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "No Messages!", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "M-e");
  ASSERT_TRUE(TmuxWaitFor(s, "Type name or address to send to", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSend(s, "Bob");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Type address to send to", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSend(s, "2:280/13");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Give the subject", kTmuxSlowWait)) << TmuxCapture(s);
  // A wildcard as subject, together with the attach letter a, brings up the file list, where three
  // of the four files match.
  TmuxSend(s, "out/*.zip");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Press letter to toggle", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSend(s, "a");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "CTRL-ENTER to accept", kTmuxSlowWait)) << TmuxCapture(s);
  EXPECT_TRUE(TmuxWaitFor(s, "gamma.zip", kTmuxSlowWait)) << TmuxCapture(s);
  // Space marks the file under the cursor without moving it, so two steps down from alpha.zip lead
  // to gamma.zip and beta.zip stays out.
  TmuxSendKey(s, "Space");
  TmuxSendKey(s, "Down");
  TmuxSendKey(s, "Down");
  TmuxSendKey(s, "Space");
  ASSERT_TRUE(TmuxWaitFor(s, "A total of 2 files selected", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "C-j");
  ASSERT_TRUE(node.WaitEdits(1, kTmuxSlowWait)) << TmuxCapture(s);
  ASSERT_TRUE(TmuxWaitFor(s, "Area: Netmail", kTmuxSlowWait)) << TmuxCapture(s);

  // The request, from the message in the echo area, written into netmail.
  TmuxSendKey(s, "Escape");
  ASSERT_TRUE(TmuxWaitFor(s, "Files echo", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Down");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Area: Files echo", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "C-f");
  ASSERT_TRUE(TmuxWaitFor(s, "<ins> to add filenames", kTmuxSlowWait)) << TmuxCapture(s);
  ASSERT_TRUE(TmuxWaitFor(s, "GAMMA.TXT", kTmuxSlowWait)) << TmuxCapture(s);
  ASSERT_TRUE(TmuxWaitFor(s, "kelpo-0.1.tar.gz", kTmuxSlowWait)) << TmuxCapture(s);
  // Marks all the names at once; the status text further down confirms four files.
  TmuxSend(s, "+");
  TmuxSendKey(s, "C-j");
  ASSERT_TRUE(TmuxWaitFor(s, "Netmail", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Up");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Press letter to toggle", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  EXPECT_TRUE(TmuxWaitFor(s, "Request for 4 files written to 2:280/5", kTmuxSlowWait)) << TmuxCapture(s);
  ASSERT_TRUE(TmuxWaitFor(s, "Area: Files echo", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, kTmuxSlowWait), 0);

  std::vector<Message> written = ReadArea(net, MSGTYPE_SQUISH);
  ASSERT_EQ(written.size(), 2u);
  // Names picked from the list keep the directory of the wildcard, and each is followed by a
  // blank, the last one too.
  EXPECT_STREQ(written[0].header.subj, "out/alpha.zip out/gamma.zip ");
  EXPECT_TRUE(written[0].header.attr & MSGFILE);
  EXPECT_EQ(written[0].body, "The files.\r");
  const XMSG& request = written[1].header;
  // The request goes to SysOp at the address the offer came from, not to the offer's author by
  // name.
  EXPECT_STREQ(request.to, "SysOp");
  EXPECT_STREQ(request.from, "Kelp Sysop");
  EXPECT_STREQ(request.subj, "ALPHA.ZIP BETA.ARJ GAMMA.TXT kelpo-0.1.tar.gz ");
  EXPECT_TRUE(request.attr & MSGFRQ);
  EXPECT_EQ(request.dest, (NETADDR{2, 280, 5, 0}));
  EXPECT_NE(written[1].control.find("\x01INTL 2:280/5 2:250/100"), std::string::npos) << written[1].control;
}

}  // namespace
