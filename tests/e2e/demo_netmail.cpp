// The demo node shows the writing half out of the box: a netmail addressed by
// a sysop's name is resolved through the demo's nodelists and stored to that
// node, a macro of its address book fills in addressee and address, and
// what is typed in a field stays when an arrow key leaves it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "e2e/compose_node.h"
#include "e2e/tmux_session.h"
#include "support/test_support.h"

namespace {

struct DemoCompose : ::testing::Test {
  TempDir home;
  TmuxSession s;
  void SetUp() override {
    // The user's own editor ($VISUAL): a script that types one line.
    WriteFile(home / "editor.sh", "#!/bin/sh\nprintf 'Typed in the demo.\\n' >> \"$1\"\n");
    ASSERT_EQ(chmod((home / "editor.sh").c_str(), 0755), 0);
    s = TmuxStartOnDemo(home.path, {"VISUAL=" + home / "editor.sh"});
    ASSERT_FALSE(s.name.empty()) << "the demo node or the program did not start";
    TmuxSendKey(s, "Enter");  // the first row is the netmail area
    ASSERT_TRUE(TmuxWaitFor(s, "Area: Netmail", kTmuxWait)) << TmuxCapture(s);
  }

  // E, the To field, then Enter through subject and attributes.
  void Write(const std::string& to, bool pick, const std::string& subject) {
    ASSERT_NO_FATAL_FAILURE(StartWriting(to, pick));
    ASSERT_TRUE(TmuxWaitFor(s, "Subj :", kTmuxWait)) << TmuxCapture(s);
    TmuxSend(s, subject);
    TmuxSendKey(s, "Enter");
    ASSERT_TRUE(TmuxWaitFor(s, "Press letter to toggle attributes", kTmuxWait)) << TmuxCapture(s);
    TmuxSendKey(s, "Enter");
    ASSERT_TRUE(TmuxWaitGone(s, "Press letter to toggle attributes", kTmuxWait)) << TmuxCapture(s);
  }

  void StartWriting(const std::string& to, bool pick) {
    TmuxSendKey(s, "E");
    ASSERT_TRUE(TmuxWaitFor(s, "To   :", kTmuxWait)) << TmuxCapture(s);
    TmuxSend(s, to);
    TmuxSendKey(s, "Enter");
    if (pick) {
      ASSERT_TRUE(TmuxWaitFor(s, "<ENTER> to select", kTmuxWait)) << TmuxCapture(s);
      TmuxSendKey(s, "Enter");
    }
  }

  // Polls the netmail area until a message with that subject is stored.
  std::vector<Message> WaitStored(const char* subject) {
    std::vector<Message> all;
    for (int waited = 0; waited < kTmuxWait; waited += 50) {
      all = ReadArea(home / "mail/netmail", MSGTYPE_SDM);
      if (Find(all, subject)) break;
      usleep(50 * 1000);
    }
    return all;
  }

  static const Message* Find(const std::vector<Message>& all, const char* subject) {
    for (const Message& m : all)
      if (std::string(m.header.subj) == subject) return &m;
    return nullptr;
  }
};

}  // namespace

TEST_F(DemoCompose, NetmailByNameAndByMacroReachTheirNodes) {
  ASSERT_NO_FATAL_FAILURE(Write("Mira Olsen", true, "Found by name"));
  // The macro carries a subject: header entry goes on to the attributes.
  ASSERT_NO_FATAL_FAILURE(StartWriting("harald", false));
  ASSERT_TRUE(TmuxWaitFor(s, "Press letter to toggle attributes", kTmuxWait)) << TmuxCapture(s);
  EXPECT_TRUE(TmuxWaitFor(s, "About the demo node", kTmuxWait, 3)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  std::vector<Message> stored = WaitStored("About the demo node");
  TmuxSendKey(s, "M-x");
  ASSERT_GE(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);

  const Message* byName = Find(stored, "Found by name");
  ASSERT_NE(byName, nullptr);
  EXPECT_STREQ(byName->header.to, "Mira Olsen");
  EXPECT_EQ(byName->header.dest, (NETADDR{2, 250, 202, 0}));
  EXPECT_NE(byName->body.find("Typed in the demo."), std::string::npos) << byName->body;
  EXPECT_NE(byName->control.find("\x01INTL 2:250/202 2:250/100"), std::string::npos) << byName->control;

  const Message* byMacro = Find(stored, "About the demo node");
  ASSERT_NE(byMacro, nullptr) << "the macro's subject";
  EXPECT_STREQ(byMacro->header.to, "Harald Kuhn");
  EXPECT_EQ(byMacro->header.dest, (NETADDR{2, 250, 201, 0}));
}

TEST_F(DemoCompose, ASubjectTypedStaysWhenUpAndDownLeaveIt) {
  ASSERT_NO_FATAL_FAILURE(StartWriting("Mira Olsen", true));
  ASSERT_TRUE(TmuxWaitFor(s, "Give the subject of the message..", kTmuxWait, 24)) << TmuxCapture(s);
  TmuxSend(s, "Kept over Up and Down");
  TmuxSendKey(s, "Up");  // to the destination address
  ASSERT_TRUE(TmuxWaitFor(s, "Type address to send to..", kTmuxWait, 24)) << TmuxCapture(s);
  TmuxSendKey(s, "Down");
  ASSERT_TRUE(TmuxWaitFor(s, "Give the subject of the message..", kTmuxWait, 24)) << TmuxCapture(s);
  EXPECT_TRUE(TmuxWaitFor(s, "Kept over Up and Down", kTmuxWait, 3)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Press letter to toggle attributes", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  std::vector<Message> stored = WaitStored("Kept over Up and Down");
  TmuxSendKey(s, "M-x");
  ASSERT_GE(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);
  const Message* kept = Find(stored, "Kept over Up and Down");
  ASSERT_NE(kept, nullptr) << "the subject typed before Up is the one stored";
  EXPECT_STREQ(kept->header.to, "Mira Olsen");
  EXPECT_EQ(kept->header.dest, (NETADDR{2, 250, 202, 0}));
}
