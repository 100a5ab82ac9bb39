// A JAM echo area that a real tosser fills: crashmail tosses a packet into
// it, the real binary reads there and writes a reply and a new message with a
// scripted editor, the base passes the independent checker, and crashmail
// reads Kelpo's messages back out of the base when it scans.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/compose_node.h"
#include "e2e/tmux_session.h"
#include "msgapi/msgapi.h"
#include "support/test_support.h"

namespace {

std::string Tool(const char* name) { return "python3 " + std::string(KELPO_SOURCE_DIR) + "/tests/tools/" + name; }

// What a command printed, and its exit status.
std::string Output(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  *status = p ? pclose(p) : -1;
  return out;
}

}  // namespace

TEST(ComposeJam, CrashmailTossesKelpoReadsAndAnswersAndTheBaseStaysSound) {
  if (!CrashmailAvailable()) {
    if (getenv("KELPO_CI")) FAIL() << "crashmail is not installed (scripts/deps.sh installs it)";
    GTEST_SKIP() << "crashmail is not installed: apt-get install crashmail to run this test";
  }
  MINF minf;
  minf.def_zone = 2;
  MsgOpenApi(&minf);
  TempDir root;
  std::string b = root / "B", home = root / "home", jam = b + "/jam/testjam";
  MakeCrashmailTree(b, {"/jam"});
  WriteFile(b + "/crashmail.prefs", CrashmailPrefs(b, "2:250/100.0", "2:250/1.0", true) +
                                        "IMPORTSEENBY\nAREA \"TEST.JAM\" 2:250/100.0 JAM \"" + jam +
                                        "\"\nEXPORT %2:250/1.0\n");
  // Three echomails from the uplink; the second is to us.
  std::string spec = R"({"orig": "2:250/1", "dest": "2:250/100", "date": "2024-01-15 10:00:00", "messages": [)";
  const char* subjects[] = {"First from the peer", "Personal one", "Third one"};
  for (int i = 0; i < 3; ++i)
    spec += std::string(i ? "," : "") + R"({"kind": "echomail", "area": "TEST.JAM", "orig": "2:250/1", "frm": "Ann Peer", "to": ")" +
            (i == 1 ? "Kelp Sysop" : "All") + R"(", "subject": ")" + subjects[i] +
            R"(", "lines": ["Line one of )" + std::to_string(i + 1) +
            R"(", "Line two"], "seenby": ["250/1 100"], "path": ["250/1"]})";
  spec += "]}";
  WriteFile(root / "spec.json", spec);
  ASSERT_EQ(Shell(Tool("mkpkt.py") + " build " + root / "spec.json " + b + "/inbound/00000001.pkt"), 0);
  ASSERT_EQ(Shell("crashmail SETTINGS " + b + "/crashmail.prefs TOSS"), 0);
  ASSERT_EQ(ReadArea(jam, MSGTYPE_JAM | MSGTYPE_ECHO).size(), 3u) << "crashmail tossed into the JAM base";

  ComposeNode node(home);
  node.Config("ADDRESS 2:250/100\nECHOLOG " + home + "/echo.log\n"
              "ECHOAREA \"Jam echo\" TEST.JAM " + jam + " -J\n");
  TmuxSession s = node.Start();
  ASSERT_TRUE(TmuxWaitFor(s, "Jam echo", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "First from the peer", kTmuxSlowWait)) << TmuxCapture(s);
  ASSERT_TRUE(TmuxWaitFor(s, "Line one of 1", kTmuxSlowWait)) << TmuxCapture(s);
  // A reply to the first message, then a new one.
  TmuxSend(s, "R");
  ASSERT_TRUE(TmuxWaitFor(s, "Type name of the person", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  TmuxSendKey(s, "Enter");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(node.WaitEdits(1, kTmuxSlowWait)) << TmuxCapture(s);
  ASSERT_TRUE(TmuxWaitFor(s, "Area: Jam echo", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSend(s, "E");
  ASSERT_TRUE(TmuxWaitFor(s, "Type name of the person", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSend(s, "All");
  TmuxSendKey(s, "Enter");
  TmuxSend(s, "New from Kelpo");
  TmuxSendKey(s, "Enter");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(node.WaitEdits(2, kTmuxSlowWait)) << TmuxCapture(s);
  ASSERT_TRUE(TmuxWaitFor(s, "Area: Jam echo", kTmuxSlowWait)) << TmuxCapture(s);
  // crashmail tosses while Kelpo has the area open: Kelpo shows the new
  // message and writes one more after it.
  WriteFile(root / "spec1.json", R"({"orig": "2:250/1", "dest": "2:250/100", "date": "2024-01-15 12:00:00", "messages": [)"
                                 R"({"kind": "echomail", "area": "TEST.JAM", "orig": "2:250/1", "frm": "Ann Peer", "to": "All",)"
                                 R"( "subject": "While open", "lines": ["Meanwhile"], "seenby": ["250/1 100"], "path": ["250/1"]}]})");
  ASSERT_EQ(Shell(Tool("mkpkt.py") + " build " + root / "spec1.json " + b + "/inbound/00000003.pkt"), 0);
  ASSERT_EQ(Shell("crashmail SETTINGS " + b + "/crashmail.prefs TOSS"), 0);
  TmuxSendKey(s, "C-End");
  ASSERT_TRUE(TmuxWaitFor(s, "While open", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSend(s, "E");
  ASSERT_TRUE(TmuxWaitFor(s, "Type name of the person", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSend(s, "All");
  TmuxSendKey(s, "Enter");
  TmuxSend(s, "After the toss");
  TmuxSendKey(s, "Enter");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(node.WaitEdits(3, kTmuxSlowWait)) << TmuxCapture(s);
  ASSERT_TRUE(TmuxWaitFor(s, "Area: Jam echo", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, kTmuxSlowWait), 2) << "echomail was written";
  EXPECT_NE(node.Given(1).find("> "), std::string::npos) << "the reply was prepared with a quote";

  std::vector<Message> got = ReadArea(jam, MSGTYPE_JAM | MSGTYPE_ECHO);
  ASSERT_EQ(got.size(), 7u);
  EXPECT_STREQ(got[5].header.subj, "While open");
  EXPECT_STREQ(got[6].header.subj, "After the toss");
  const Message& original = got[0];
  const Message reply = got[3];  // a copy: `got` is read again below
  const Message& fresh = got[4];
  EXPECT_STREQ(reply.header.to, "Ann Peer");
  EXPECT_EQ(reply.header.replyto, 1u);
  EXPECT_EQ(original.header.replies[0], 4u) << "the original links its answer";
  EXPECT_EQ(Kludge(reply.control, "REPLY"), "REPLY: " + Kludge(original.control, "MSGID").substr(7));
  EXPECT_EQ(Kludge(fresh.control, "MSGID").rfind("MSGID: 2:250/100", 0), 0u);
  EXPECT_STREQ(fresh.header.subj, "New from Kelpo");
  EXPECT_NE(fresh.body.find("Typed line 2."), std::string::npos);
  EXPECT_NE(fresh.body.find("--- Kelpo"), std::string::npos);
  EXPECT_EQ(fresh.header.attr & MSGLOCAL, MSGLOCAL);

  // The checker accepts the base; what it still warns about is crashmail's
  // own wrong CRCs of its messages 1 to 3 and 6, never a message Kelpo wrote
  // or changed.
  int status = -1;
  std::string check = Output(Tool("jamread.py") + " " + jam + " --check", &status);
  EXPECT_EQ(status, 0) << check;
  size_t pos = 0;
  while ((pos = check.find("warning: ", pos)) != std::string::npos) {
    std::string line = check.substr(pos, check.find('\n', pos) - pos);
    pos += line.size();
    bool crashmails = false;
    for (const char* n : {"(message 1)", "(message 2)", "(message 3)", "(message 6)"})
      crashmails = crashmails || line.find(n) != std::string::npos;
    bool crc = line.find("CRC") != std::string::npos;
    EXPECT_TRUE(crashmails && crc) << line;
  }

  // crashmail reads Kelpo's first new message out of the base and packs it for
  // the uplink, text and all. (On 64-bit machines it cannot read a message
  // any of whose numbers has a byte of 0x80 or more, such as a text of 128
  // bytes or more, or a message at such an offset; the reply is one, and so
  // is the last message: it logs "Failed to read message" for them.)
  ASSERT_EQ(Shell("crashmail SETTINGS " + b + "/crashmail.prefs SCAN"), 0);
  std::string packets;
  for (const char* dir : {"/packets", "/outbound"})
    for (const std::string& name : ListDir(b + dir))
      if (name.size() > 4 && (name.substr(name.size() - 4) == ".pkt" || name.substr(name.size() - 4) == ".out"))
        packets += Output(Tool("mkpkt.py") + " dump " + b + dir + "/" + name, &status);
  EXPECT_NE(packets.find("New from Kelpo"), std::string::npos) << packets;
  EXPECT_NE(packets.find("Typed line 2."), std::string::npos) << packets;
  EXPECT_EQ(packets.find("Line one of"), std::string::npos) << "tossed mail is not sent back";

  // And it goes on tossing into the base Kelpo wrote: the four files are
  // there, so it is not made anew.
  WriteFile(root / "spec2.json", R"({"orig": "2:250/1", "dest": "2:250/100", "date": "2024-01-16 10:00:00", "messages": [)"
                                 R"({"kind": "echomail", "area": "TEST.JAM", "orig": "2:250/1", "frm": "Ann Peer", "to": "All",)"
                                 R"( "subject": "After Kelpo", "lines": ["More"], "seenby": ["250/1 100"], "path": ["250/1"]}]})");
  ASSERT_EQ(Shell(Tool("mkpkt.py") + " build " + root / "spec2.json " + b + "/inbound/00000002.pkt"), 0);
  ASSERT_EQ(Shell("crashmail SETTINGS " + b + "/crashmail.prefs TOSS"), 0);
  got = ReadArea(jam, MSGTYPE_JAM | MSGTYPE_ECHO);
  ASSERT_EQ(got.size(), 8u);
  EXPECT_STREQ(got[3].header.subj, reply.header.subj);
  EXPECT_STREQ(got[7].header.subj, "After Kelpo");
  std::string log = ReadFile(b + "/log/crashmail.log");
  EXPECT_EQ(log.find("Creating JAM messagebase"), log.rfind("Creating JAM messagebase"));
}
