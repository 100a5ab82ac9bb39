// The binary where it cannot run or is stopped from outside: too small a
// terminal, no terminal, an unknown TERM, --help and --version without a
// terminal, SIGTERM and SIGHUP while it runs.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "support/test_support.h"

namespace {

// Only kelpo.cfg is written; the testecho base it names is not created here.
// SignalsRestoreTheTerminal waits for the tag TEST.ECHO on screen, so the two must change
// together.
void WriteSmallNode(const TempDir& home) {
  WriteFile(home / "kelpo.cfg",
            "NAME \"Sam Sysop\"\n"
            "ADDRESS 2:280/5555\n"
            "ECHOAREA \"Test echo\" TEST.ECHO " + home.path + "/testecho -$\n");
}

struct ChildRun {
  int status = -1;  // exit status; 128 + n after signal n
  std::string out, err;
};

// The binary as a plain child process: stdin from /dev/null, stdout and
// stderr into files (no terminal anywhere).
ChildRun RunDirect(const std::vector<std::string>& args, const TempDir& dir) {
  ChildRun run;
  std::string outPath = dir / "stdout", errPath = dir / "stderr";
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    // O_TRUNC lets several runs share one directory: the --version run must not find the --help
    // text still in the file.
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    std::string binary = KELPO_BINARY;
    argv.push_back(binary.data());
    // argv needs writable char pointers but args is const, so they point into this copy. It and
    // binary must stay alive and unchanged until execv.
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A pending alarm survives execv, so a program that hangs is ended by SIGALRM unless it
    // handles that signal. The waitpid below then returns, and status becomes 128 + 14 = 142 on
    // Linux.
    alarm(20);
    execv(binary.c_str(), argv.data());
    // Reached only when execv failed. _exit skips the exit handlers and stdio buffers that fork
    // copied from the test process.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.status = 128 + WTERMSIG(status);
  run.out = ReadFile(outPath);
  run.err = ReadFile(errPath);
  return run;
}

}  // namespace

TEST(StartupEnvironment, HelpAndVersionNeedNoTerminal) {
  TempDir dir;
  struct Case {
    const char* arg;
    const char* shows;
  } cases[] = {{"--help", "Usage: kelpo"}, {"--version", KELPO_PROGRAM}};
  for (const Case& c : cases) {
    // The configuration path leads nowhere, so status 0 also shows that neither option depends on
    // reading kelpo.cfg.
    ChildRun run = RunDirect({"-c/nonexistent", c.arg}, dir);
    EXPECT_EQ(run.status, 0) << c.arg << run.err;
    EXPECT_NE(run.out.find(c.shows), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "") << c.arg;
  }
}

TEST(StartupEnvironment, NoTerminalOnStandardInput) {
  TempDir dir;
  WriteSmallNode(dir);
  ChildRun run = RunDirect({"-c" + dir.path}, dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("needs a terminal"), std::string::npos) << run.err;
  // Nothing reached standard output: no escape sequences, no sign-off.
  EXPECT_EQ(run.out, "");
}

TEST(StartupEnvironment, TerminalTooSmallOrUnknownEndsCleanlyWithStatus1) {
  // 80x24 fails by rows alone and 79x25 by columns alone. The unknown TERM gets the full 80x25, so
  // size cannot be what stops it.
  struct Case {
    int cols, rows;
    std::vector<std::string> env;
    std::string shows;
  } cases[] = {
      {70, 20, {}, "at least 80x25"},
      {80, 24, {}, "at least 80x25"},
      {79, 25, {}, "at least 80x25"},
      {80, 25, {"TERM=nonexistent-term"}, "nonexistent-term"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows + " " + std::to_string(c.cols) + "x" + std::to_string(c.rows));
    TempDir home;
    WriteSmallNode(home);
    TmuxSession s = TmuxStart(std::string(KELPO_BINARY) + " -c" + home.path, c.cols, c.rows,
                              home.path, c.env);
    EXPECT_EQ(TmuxWaitExit(s, 10000), 1) << TmuxCapture(s);
    // The exit status comes from a file, not from the pane, so tmux may still be drawing the
    // message when the status is known.
    EXPECT_TRUE(TmuxWaitFor(s, c.shows, 2000)) << TmuxCapture(s);
    // The terminal is as it was: normal screen, cursor shown, keypad normal.
    EXPECT_EQ(TmuxFormat(s, "#{alternate_on}"), "0");
    EXPECT_EQ(TmuxFormat(s, "#{cursor_flag}"), "1");
    EXPECT_EQ(TmuxFormat(s, "#{keypad_flag}"), "0");
    EXPECT_EQ(TmuxCapture(s).find(KELPO_PROGRAM), std::string::npos) << "nothing was painted";
  }
}

TEST(StartupEnvironment, SignalsRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    TempDir home;
    WriteSmallNode(home);
    TmuxSession s = TmuxStart(std::string(KELPO_BINARY) + " -c" + home.path, 80, 25, home.path);
    // The signal must come after the list is up and the alternate screen is on; otherwise the
    // checks below could pass with nothing to restore.
    ASSERT_TRUE(TmuxWaitFor(s, "TEST.ECHO", 10000)) << TmuxCapture(s);
    ASSERT_EQ(TmuxFormat(s, "#{alternate_on}"), "1");
    int pid = TmuxPid(s);
    // kill with pid 0 would signal the test's own process group.
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, sig), 0);
    EXPECT_EQ(TmuxWaitExit(s, 10000), 128 + sig);
    EXPECT_TRUE(TmuxWaitGone(s, "TEST.ECHO", 2000)) << TmuxCapture(s);
    EXPECT_EQ(TmuxFormat(s, "#{alternate_on}"), "0");
    EXPECT_EQ(TmuxFormat(s, "#{cursor_flag}"), "1");
    EXPECT_EQ(TmuxFormat(s, "#{keypad_flag}"), "0");
  }
}
