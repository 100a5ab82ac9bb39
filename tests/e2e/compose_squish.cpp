// The real binary writing into Squish areas with a scripted editor: quick
// reply, change of a sent message, reply in another area, an aborted edit,
// the exit code with an echolog; the bases read back by our library and
// checked by the project's independent Squish reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "e2e/compose_node.h"
#include "e2e/tmux_session.h"
#include "msgapi/msgapi.h"
#include "support/test_support.h"

namespace {

struct Stored {
  XMSG header;
  std::string body;
  std::string control;
};

// The count is stored before the message is opened, so it is valid even when message n is absent.
// It stays untouched if the area fails to open, which is why callers start it at 0. The header is
// filled only when the message opens; otherwise just the two empty strings are meaningful.
Stored ReadStored(const std::string& base, dword n, dword* count = nullptr) {
  Stored s;
  MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  if (!area) return s;
  if (count) *count = area->num_msg;
  if (MSGH* msg = MsgOpenMsg(area, MOPEN_READ, n)) {
    s.body.assign((size_t)MsgGetTextLen(msg), '\0');
    s.control.assign((size_t)MsgGetCtrlLen(msg), '\0');
    MsgReadMsg(msg, &s.header, 0, (dword)s.body.size(), s.body.data(), (dword)s.control.size(), s.control.data());
    MsgCloseMsg(msg);
    // Cutting at the first NUL lets the tests compare text without padding or a terminator.
    s.body.resize(strnlen(s.body.c_str(), s.body.size()));
    s.control.resize(strnlen(s.control.c_str(), s.control.size()));
  }
  MsgCloseArea(area);
  return s;
}

struct ComposeSquish : ::testing::Test {
  // Declared first because the initialisers of node, one and two use it; members are built in this
  // order.
  TempDir root;
  ComposeNode node{root / "home"};
  std::string one = root / "one", two = root / "two";
  void SetUp() override {
    MINF minf;
    minf.def_zone = 2;
    // The library is set up before the first MsgOpenArea, with zone 2 as default to match the
    // node's address.
    MsgOpenApi(&minf);
    for (const char* ext : {".sqd", ".sqi"}) CopyTestData(std::string("fixtures/squish/echo") + ext, one + ext);
    // Message 2 as the tosser leaves what it sent out.
    MSGA* area = MsgOpenArea(one.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    ASSERT_NE(area, nullptr);
    MSGH* msg = MsgOpenMsg(area, MOPEN_RW, 2);
    ASSERT_NE(msg, nullptr);
    XMSG header;
    // Zero lengths and null buffers fetch the header alone. The write below does the same, so text
    // and control information stay as the fixture has them.
    MsgReadMsg(msg, &header, 0, 0, nullptr, 0, nullptr);
    header.attr |= MSGSENT | MSGSCANNED;
    MsgWriteMsg(msg, 0, &header, nullptr, 0, 0, 0, nullptr);
    MsgCloseMsg(msg);
    MsgCloseArea(area);
    // Nothing is copied for the second area, so it starts without a base and the reply written
    // later is its message 1.
    node.Config("ADDRESS 2:250/100\nECHOLOG " + node.home + "/echo.log\n"
                "ECHOAREA \"First echo\" ONE.ECHO " + one + " -$\n"
                "ECHOAREA \"Second echo\" TWO.ECHO " + two + " -$\n");
  }
};

// Editor runs are numbered across the whole test: the quick reply is run 1, the aborted edit run 2
// and the reply in the other area run 3. The header change in between is expected to start no
// editor.
TEST_F(ComposeSquish, QuickReplyChangeOtherAreaAndAbort) {
  dword before = 0;
  // The size is read from the fixture instead of being fixed here; with 10 messages the quick
  // reply has to become number 11.
  ReadStored(one, 1, &before);
  TmuxSession s = node.Start();
  ASSERT_TRUE(TmuxWaitFor(s, "Second echo", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Area: First echo", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "C-Home");
  ASSERT_TRUE(TmuxWaitFor(s, "Current:     1", kTmuxSlowWait)) << TmuxCapture(s);

  // Quick reply: straight to the editor.
  TmuxSend(s, "T");
  ASSERT_TRUE(node.WaitEdits(1, kTmuxSlowWait)) << TmuxCapture(s);
  // The editor being done does not mean the message is stored. The raised high number shows that
  // it is, so the base is read only after this.
  ASSERT_TRUE(TmuxWaitFor(s, "high:    " + std::to_string(before + 1), kTmuxSlowWait)) << TmuxCapture(s);
  Stored quick = ReadStored(one, before + 1);
  // A match at position 0 means the body starts with the line. The script ended it with a line
  // feed, while the stored text has a carriage return.
  EXPECT_EQ(quick.body.rfind("Typed line 1.\r", 0), 0u);
  EXPECT_EQ(quick.header.replyto, 1u);
  // Index 2 depends on the fixture's message 1 having its first two reply slots in use.
  EXPECT_NE(ReadStored(one, 1).header.replies[2], 0u) << "linked in the first free slot";

  // An aborted edit writes nothing.
  node.AbortNextEdit();
  TmuxSend(s, "E");
  ASSERT_TRUE(TmuxWaitFor(s, "Type name of the person", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSend(s, "All");
  TmuxSendKey(s, "Enter");
  TmuxSendKey(s, "Enter");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Message aborted", kTmuxSlowWait)) << TmuxCapture(s);
  dword now = 0;
  ReadStored(one, 1, &now);
  EXPECT_EQ(now, before + 1);

  // Change of a sent message (message 2 of the fixture was tossed: Sent).
  TmuxSendKey(s, "C-Home");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Current:     2", kTmuxSlowWait)) << TmuxCapture(s);
  // Taken before the change, so the comparison below can show that the body was left alone.
  std::string oldBody = ReadStored(one, 2).body;
  TmuxSendKey(s, "BSpace");
  // The question comes up because SetUp marked this message as sent and scanned.
  ASSERT_TRUE(TmuxWaitFor(s, "Message already sent/scanned! Edit anyway? (y/N)", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSend(s, "y");
  ASSERT_TRUE(TmuxWaitFor(s, "Type name of the person", kTmuxSlowWait)) << TmuxCapture(s);
  // Clears the old name first; otherwise the typed text would not be the whole field.
  TmuxSendKey(s, "C-y");
  TmuxSend(s, "Changed Name");
  TmuxSendKey(s, "Enter");
  TmuxSendKey(s, "Enter");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Changed Name", kTmuxSlowWait)) << TmuxCapture(s);
  Stored changed = ReadStored(one, 2);
  EXPECT_STREQ(changed.header.to, "Changed Name");
  EXPECT_EQ(changed.body, oldBody) << "the header alone changed";

  // Reply in the other area.
  TmuxSend(s, "N");
  ASSERT_TRUE(TmuxWaitFor(s, "Second echo", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Down");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Type name of the person", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  TmuxSendKey(s, "Enter");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(node.WaitEdits(3, kTmuxSlowWait)) << TmuxCapture(s);
  ASSERT_TRUE(TmuxWaitFor(s, "Area: First echo", kTmuxSlowWait)) << TmuxCapture(s);
  // The third copy is what the program handed over before the script put its own line in front, so
  // the note has to be at the very start.
  EXPECT_EQ(node.Given(3).rfind("--> Note:\nReply to a message in ONE.ECHO.\n\n", 0), 0u) << node.Given(3);

  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, kTmuxSlowWait), 2) << "echomail was written";
  std::string log = ReadFile(node.home + "/echo.log");
  EXPECT_NE(log.find("ONE.ECHO"), std::string::npos) << log;
  EXPECT_NE(log.find("TWO.ECHO"), std::string::npos) << log;

  dword inTwo = 0;
  Stored other = ReadStored(two, 1, &inTwo);
  EXPECT_EQ(inTwo, 1u);
  // Reply links by number work within one area, so a reply across areas carries only the REPLY
  // kludge.
  EXPECT_EQ(other.header.replyto, 0u);
  EXPECT_NE(other.control.find("\x01REPLY: "), std::string::npos);
  EXPECT_NE(other.body.find(" * Origin: Kelpo test node (2:250/100)\r"), std::string::npos);
  // Both bases are checked after the program has exited, when it can no longer be writing to them.
  CheckSqread(one);
  CheckSqread(two);
}

}  // namespace
