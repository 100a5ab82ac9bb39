// The real binary reading an area of the demo node while another process
// tosses new messages into it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "e2e/tmux_session.h"
#include "msgapi/msgapi.h"
#include "support/load_support.h"
#include "support/test_support.h"

namespace {

// Checks that a running reader and a second writer can share one Squish base. Last takes the count
// and uid before the program starts and again after Toss has appended from a forked child;
// StatusFor turns those counts into the text expected on the screen. The reader stays in the area
// during the toss, then leaves and re-enters, and its stored last-read uid is compared after exit.
std::string StatusFor(long current, long high) {
  char buf[64];
  snprintf(buf, sizeof buf, "Current: %5ld, high: %5ld", current, high);
  return buf;
}

// Count and uid of the last message, through a fresh handle.
std::pair<dword, UMSGID> Last(const std::string& base) {
  MSGA* a = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  if (!a) return {0, 0};
  std::pair<dword, UMSGID> r{a->num_msg, MsgMsgnToUid(a, a->num_msg)};
  MsgCloseArea(a);
  return r;
}

// Another process tosses `count` messages, the last one subject "Tossed last".
int Toss(const std::string& base, int count) {
  // The child leaves only through _exit, so it never runs the parent's test cleanup or exit
  // handlers; codes 2, 3 and 4 tell a failed open, write and close apart.
  pid_t pid = fork();
  if (pid == 0) {
    MINF minf;
    MsgOpenApi(&minf);
    MSGA* a = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    if (!a) _exit(2);
    for (int i = 1; i <= count; ++i) {
      MSGH* h = MsgOpenMsg(a, MOPEN_CREATE, 0);
      XMSG x;
      strcpy(x.from, "Far Away");
      strcpy(x.to, "All");
      snprintf(x.subj, sizeof x.subj, i == count ? "Tossed last" : "Tossed %d", i);
      std::string body = "Tossed while you read.\r";
      // The + 1 counts the terminating NUL as part of the text.
      if (!h || MsgWriteMsg(h, 0, &x, body.c_str(), (dword)body.size() + 1,
                            (dword)body.size() + 1, 0, nullptr) != 0)
        _exit(3);
      MsgCloseMsg(h);
    }
    _exit(MsgCloseArea(a) == 0 ? 0 : 4);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // -1 stands for a child that did not exit normally, such as one killed by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ShareReader, MessagesTossedWhileReadingAppearAfterReenteringTheArea) {
  MINF minf;
  MsgOpenApi(&minf);
  TempDir home;
  ASSERT_TRUE(WriteDemoNode(home.path));
  std::string base = home.path + "/mail/fido.general";
  auto [high, lastUid] = Last(base);
  ASSERT_GT(high, 1u);
  TmuxSession s = TmuxStartOnNode(home.path);
  ASSERT_FALSE(s.name.empty());
  // FIDO.GENERAL is the third area of the demo.
  TmuxSendKey(s, "Home");
  TmuxSendKey(s, "Down");
  TmuxSendKey(s, "Down");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Area: FIDO.GENERAL", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "C-End");
  ASSERT_TRUE(TmuxWaitFor(s, StatusFor(high, high), kTmuxWait)) << TmuxCapture(s);

  ASSERT_EQ(Toss(base, 5), 0);
  auto [now, newUid] = Last(base);
  ASSERT_EQ(now, high + 5);
  ASSERT_GT(newUid, lastUid);

  // Paging back and forth over what was there keeps working.
  TmuxSendKey(s, "Left");
  // The first 15 characters stop at the comma, as in "Current:    41,", so the high count may be
  // the old or the new one.
  ASSERT_TRUE(TmuxWaitFor(s, StatusFor(high - 1, high).substr(0, 15), kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Escape");
  ASSERT_TRUE(TmuxWaitFor(s, "Area description:", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Area: FIDO.GENERAL", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "C-End");
  ASSERT_TRUE(TmuxWaitFor(s, StatusFor(high + 5, high + 5), kTmuxWait)) << TmuxCapture(s);
  EXPECT_TRUE(TmuxWaitFor(s, "Tossed last", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Escape");
  ASSERT_TRUE(TmuxWaitFor(s, "Area description:", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);
  // The slot holds a uid, not a message number, and is read once the program has exited.
  EXPECT_EQ(SquishLastreadSlot(base), newUid);
}

}  // namespace
