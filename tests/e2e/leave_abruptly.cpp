// Leaving abruptly: a closed ssh session (SIGHUP) or a kill (SIGTERM) while
// a message is shown keeps the place, and a fatal configuration error leaves
// its reason on the terminal once the screen is gone.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "e2e/tmux_session.h"
#include "support/test_support.h"

namespace {

uint32_t SquishLastreadSlot(const std::string& base) {
  std::string bytes = ReadFile(base + ".sql");
  if (bytes.size() < 4) return 0;
  return (uint32_t)(uint8_t)bytes[0] | (uint32_t)(uint8_t)bytes[1] << 8 | (uint32_t)(uint8_t)bytes[2] << 16 |
         (uint32_t)(uint8_t)bytes[3] << 24;
}

std::string Current(uint32_t n) {
  char buf[32];
  snprintf(buf, sizeof buf, "Current: %5u,", n);
  return buf;
}

}  // namespace

TEST(LeaveAbruptly, ASignalWhileReadingStoresTheLastreadAndEndsWithItsStatus) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    TempDir home;
    ASSERT_TRUE(WriteDemoNode(home.path));
    std::string base = home.path + "/mail/fido.general";
    uint32_t lastread = SquishLastreadSlot(base);
    ASSERT_GT(lastread, 0u);

    TmuxSession s = TmuxStartOnNode(home.path);
    ASSERT_FALSE(s.name.empty());
    TmuxSendKey(s, "Home");
    TmuxSendKey(s, "Down");
    TmuxSendKey(s, "Down");
    TmuxSendKey(s, "Enter");
    ASSERT_TRUE(TmuxWaitFor(s, "Area: FIDO.GENERAL", kTmuxWait)) << TmuxCapture(s);
    ASSERT_TRUE(TmuxWaitFor(s, Current(lastread), kTmuxWait)) << TmuxCapture(s);
    TmuxSendKey(s, "Enter");
    ASSERT_TRUE(TmuxWaitFor(s, Current(lastread + 1), kTmuxWait)) << TmuxCapture(s);
    TmuxSendKey(s, "Enter");
    ASSERT_TRUE(TmuxWaitFor(s, Current(lastread + 2), kTmuxWait)) << TmuxCapture(s);

    int pid = TmuxPid(s);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, sig), 0);
    EXPECT_EQ(TmuxWaitExit(s, 10000), 128 + sig) << TmuxCapture(s);
    // The way Alt-X leaves: the place is stored, the sign-off line shown on
    // the normal screen, the terminal as it was.
    EXPECT_EQ(SquishLastreadSlot(base), lastread + 2);
    EXPECT_TRUE(TmuxWaitFor(s, KELPO_PROGRAM " - thank you", 2000)) << TmuxCapture(s);
    EXPECT_EQ(TmuxFormat(s, "#{alternate_on}"), "0");
    EXPECT_EQ(TmuxFormat(s, "#{cursor_flag}"), "1");
    EXPECT_EQ(TmuxFormat(s, "#{keypad_flag}"), "0");
  }
}

TEST(LeaveAbruptly, AFatalConfigurationErrorStaysOnTheTerminal) {
  TempDir home;  // no kelpo.cfg in it
  TmuxSession s = TmuxStart(std::string(KELPO_BINARY) + " -c" + home.path, 80, 25, home.path);
  ASSERT_TRUE(TmuxWaitFor(s, "Darn! I can't open", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  EXPECT_EQ(TmuxWaitExit(s, kTmuxWait), 254) << TmuxCapture(s);
  EXPECT_TRUE(TmuxWaitFor(s, "kelpo: Darn! I can't open " + home.path + "/kelpo.cfg!", 2000)) << TmuxCapture(s);
  EXPECT_EQ(TmuxFormat(s, "#{alternate_on}"), "0");
}
