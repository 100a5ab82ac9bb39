// The real binary in tmux on configuration files that never end or block:
// /dev/zero and FIFOs as kelpo.cfg, SQUISHCFG, areas.bbs and a fidoconfig
// include each give one clear message; a line of a megabyte is said once;
// SIGTERM ends Kelpo while it starts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>

#include "e2e/tmux_session.h"
#include "support/test_support.h"

namespace {

std::string Kelpo(const std::string& home) { return std::string(KELPO_BINARY) + " -c" + home; }

std::string BaseConfig(const TempDir& home) {
  return "NAME \"Ida Sysop\"\nADDRESS 2:280/5\nECHOAREA \"Local\" LOCAL " + home / "local" + " -$\n";
}

TEST(EndlessConfigE2E, EndlessAndBlockingFilesGiveOneMessageEach) {
  struct Case {
    const char* what;
    std::string cfgLine;  // added to kelpo.cfg; empty: kelpo.cfg is the FIFO
    std::string shown;
    bool fatal;
  };
  TempDir home;
  std::string fifo = home / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  WriteFile(home / "fido.cfg", "include " + fifo + "\n");
  WriteFile(home / "squish.cfg", "AreasBBS " + fifo + "\n");
  Case cases[] = {
      {"endless squish.cfg", "SQUISHCFG /dev/zero\n", "not a regular file: /dev/zero", true},
      {"FIFO as squish.cfg", "SQUISHCFG " + fifo + "\n", "not a regular file: " + fifo, true},
      {"FIFO as areas.bbs", "SQUISHCFG " + home / "squish.cfg" + "\n", "not a regular file: " + fifo, false},
      {"FIFO as a fidoconfig include", "FIDOCONFIG " + home / "fido.cfg" + "\n", "not a regular file", false},
      {"FIFO as kelpo.cfg", "", "not a regular file: " + home / "kelpo.cfg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink((home / "kelpo.cfg").c_str());
    if (c.cfgLine.empty())
      ASSERT_EQ(mkfifo((home / "kelpo.cfg").c_str(), 0644), 0);
    else
      WriteFile(home / "kelpo.cfg", BaseConfig(home) + c.cfgLine);
    TmuxSession s = TmuxStart(Kelpo(home.path), 80, 25, home.path);
    ASSERT_TRUE(TmuxWaitFor(s, c.shown, kTmuxSlowWait)) << TmuxCapture(s);
    TmuxSendKey(s, "Enter");
    if (c.fatal) {
      EXPECT_EQ(TmuxWaitExit(s, kTmuxSlowWait), 254) << TmuxCapture(s);
    } else {
      ASSERT_TRUE(TmuxWaitFor(s, "LOCAL", kTmuxSlowWait)) << TmuxCapture(s);
      TmuxSendKey(s, "M-x");
      EXPECT_EQ(TmuxWaitExit(s, kTmuxSlowWait), 0) << TmuxCapture(s);
    }
  }
}

TEST(EndlessConfigE2E, AMegabyteLineIsSaidOnce) {
  TempDir home;
  WriteFile(home / "kelpo.cfg",
            BaseConfig(home) + "ORIGIN " + std::string(1 << 20, 'x') + "\n" + std::string(9000, 'y') + "\n");
  TmuxSession s = TmuxStart(Kelpo(home.path), 80, 25, home.path);
  ASSERT_TRUE(TmuxWaitFor(s, "2 line(s) over 4 KiB skipped (line 4): " + home / "kelpo.cfg", kTmuxSlowWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "LOCAL", kTmuxSlowWait)) << "one box, then the area list:\n" << TmuxCapture(s);
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, kTmuxSlowWait), 0) << TmuxCapture(s);
}

// While a start-up box waits for a key, SIGTERM ends Kelpo as it would
// later, with the terminal given back.
TEST(EndlessConfigE2E, SigtermEndsKelpoDuringStartUp) {
  TempDir home;
  WriteFile(home / "kelpo.cfg", BaseConfig(home) + "NO_SUCH_KEYWORD here\n");
  TmuxSession s = TmuxStart(Kelpo(home.path), 80, 25, home.path);
  ASSERT_TRUE(TmuxWaitFor(s, "NO_SUCH_KEYWORD", kTmuxSlowWait)) << TmuxCapture(s);
  int pid = TmuxPid(s);
  ASSERT_GT(pid, 0);
  kill(pid, SIGTERM);
  EXPECT_EQ(TmuxWaitExit(s, kTmuxSlowWait), 128 + SIGTERM) << TmuxCapture(s);
  EXPECT_EQ(TmuxFormat(s, "#{alternate_on}"), "0");
}

}  // namespace
