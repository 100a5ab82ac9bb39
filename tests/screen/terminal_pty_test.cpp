// The real terminal on a pseudo-terminal: what reaches the terminal, and how
// TermOpen refuses terminals it cannot use.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "screen/screen.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct ChildRun {
  std::string output;
  int status = -1;
};

// Gathers what the child writes to the terminal until it closes its side (or
// is silent for 10 s), then reaps it and closes the pty. `seen` is shown the
// output gathered so far after each read, to answer the child.
ChildRun Drain(int master, pid_t pid, const std::function<void(const std::string&)>& seen = {}) {
  ChildRun run;
  char buf[4096];
  for (;;) {
    pollfd pfd{master, POLLIN, 0};
    if (poll(&pfd, 1, 10000) <= 0) break;
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the child closed its side
    run.output.append(buf, (size_t)n);
    if (seen) seen(run.output);
  }
  waitpid(pid, &run.status, 0);
  close(master);
  return run;
}

// Runs `body` in a child on a new pty of the given size with the given TERM;
// returns everything the child wrote to the terminal and its exit status.
ChildRun RunOnPty(int rows, int cols, const char* termName, const std::function<int()>& body) {
  winsize ws{};
  ws.ws_row = (unsigned short)rows;
  ws.ws_col = (unsigned short)cols;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    setenv("TERM", termName, 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("LINES");
    unsetenv("COLUMNS");
    _exit(body());
  }
  if (pid < 0) return ChildRun{};
  return Drain(master, pid);
}

size_t Count(const std::string& hay, const std::string& needle) {
  size_t count = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) count++;
  return count;
}

TEST(TerminalPty, MessageControlBytesPresentAsGlyphs) {
  ChildRun run = RunOnPty(25, 80, "xterm-256color", [] {
    std::string error;
    if (!TermOpen(&error)) return 2;
    if (screenRows != 25 || screenCols != 80) return 3;
    PrintAt(5, 3, 0x1E, "\x1b[31mEVIL\x1b]0;pwned\x07|\x01|\x7f|");
    TermPresent();
    write(STDOUT_FILENO, "@@ONE@@", 7);
    PutCell(10, 10, 7, 0xC9);
    TermPresent();
    write(STDOUT_FILENO, "@@TWO@@", 7);
    TermPresent();
    write(STDOUT_FILENO, "@@THREE@@", 9);
    TermClose();
    TermClose();  // twice is harmless
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
  ASSERT_EQ(WEXITSTATUS(run.status), 0) << run.output;
  const std::string& out = run.output;
  EXPECT_NE(out.find("\u2190[31mEVIL\u2190]0;pwned\u2022|\u263A|\u2302|"), std::string::npos) << out;
  EXPECT_EQ(out.find("\x1b[31mEVIL"), std::string::npos);
  EXPECT_EQ(out.find("\x1b]0;"), std::string::npos);
  EXPECT_EQ(out.find('\x07'), std::string::npos);

  size_t one = out.find("@@ONE@@"), two = out.find("@@TWO@@"), three = out.find("@@THREE@@");
  ASSERT_TRUE(one != std::string::npos && two != std::string::npos && three != std::string::npos);
  std::string change = out.substr(one + 7, two - one - 7);
  EXPECT_NE(change.find("\u2554"), std::string::npos);
  EXPECT_LE(change.size(), 40u) << "one changed cell sent " << change.size() << " bytes";
  EXPECT_EQ(Count(change, "\u2554"), 1u);
  std::string nothing = out.substr(two + 7, three - two - 7);
  EXPECT_LE(nothing.size(), 12u) << "an unchanged screen sent " << nothing.size() << " bytes";
}

TEST(TerminalPty, RefusesTerminalsItCannotUse) {
  struct Case {
    int rows, cols;
    const char* term;
    const char* expect;
  } cases[] = {
      {24, 80, "xterm-256color", "Kelpo needs a terminal of at least 80x25; this one is 80x24."},
      {40, 79, "xterm", "Kelpo needs a terminal of at least 80x25; this one is 79x40."},
      {25, 80, "no-such-terminal-type", "\"no-such-terminal-type\" is not known to terminfo"},
      {25, 80, "dumb", "\"dumb\" cannot place the cursor"},
  };
  for (const Case& c : cases) {
    ChildRun run = RunOnPty(c.rows, c.cols, c.term, [] {
      std::string error;
      if (TermOpen(&error)) return 1;
      // Nothing reached the terminal before this line.
      write(STDOUT_FILENO, error.data(), error.size());
      return 0;
    });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << c.term;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "terminal was touched: " << run.output;
    EXPECT_NE(run.output.find(c.expect), std::string::npos) << run.output;
  }
}

TEST(TerminalPty, ResumeAfterAChildRepaintsEverything) {
  ChildRun run = RunOnPty(25, 80, "xterm-256color", [] {
    std::string error;
    if (!TermOpen(&error)) return 2;
    PrintAt(3, 3, 0x1F, "kept across the child");
    TermPresent();
    TermSuspend();
    write(STDOUT_FILENO, "@@CHILD@@", 9);
    TermResume();
    write(STDOUT_FILENO, "@@BACK@@", 8);
    TermClose();
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
  size_t child = run.output.find("@@CHILD@@"), back = run.output.find("@@BACK@@");
  ASSERT_TRUE(child != std::string::npos && back != std::string::npos);
  const std::string leaving = "\x1b[?1049l";  // xterm's return to the normal screen
  EXPECT_NE(run.output.substr(0, child).find(leaving), std::string::npos);
  EXPECT_NE(run.output.substr(child, back - child).find("kept across the child"), std::string::npos);
}

TEST(TerminalPty, ExitAndCrashSignalsRestoreTheTerminal) {
  struct Case {
    int how;       // 0: exit without TermClose, else the signal raised
    bool ignored;  // the signal was ignored when the program started
  } cases[] = {{0, false}, {SIGQUIT, false}, {SIGSEGV, false}, {SIGABRT, false}, {SIGQUIT, true}};
  for (const Case& c : cases) {
    int how = c.how;
    bool ignored = c.ignored;
    ChildRun run = RunOnPty(25, 80, "xterm-256color", [how, ignored] {
      // What the program inherits is set here, whatever the shell that
      // started the tests left (a background job ignores SIGQUIT).
      for (int sig : {SIGQUIT, SIGSEGV, SIGABRT}) signal(sig, SIG_DFL);
      if (ignored) signal(how, SIG_IGN);
      InstallSignalHandlers();
      std::string error;
      if (!TermOpen(&error)) return 2;
      PrintAt(0, 0, 7, "drawn");
      TermPresent();
      write(STDOUT_FILENO, "@@OPEN@@", 8);
      if (how) raise(how);
      exit(7);
    });
    size_t open = run.output.find("@@OPEN@@");
    ASSERT_NE(open, std::string::npos);
    EXPECT_NE(run.output.find("\x1b[?1049l", open), std::string::npos) << "terminal not restored, case " << c.how;
    if (how == 0) {
      ASSERT_TRUE(WIFEXITED(run.status));
      EXPECT_EQ(WEXITSTATUS(run.status), 7);
    } else {
      if (ignored) {
        // The signal cannot end it, so the program ends itself as a shell
        // reports a death by that signal.
        ASSERT_TRUE(WIFEXITED(run.status)) << how;
        EXPECT_EQ(WEXITSTATUS(run.status), 128 + how);
      } else if (!(kSanitized && how == SIGSEGV)) {
        // The program dies of the signal itself, so its parent (and a core
        // dump) sees the cause; the note comes after the terminal is back.
        // (The sanitizers report a segmentation fault and exit instead.)
        ASSERT_TRUE(WIFSIGNALED(run.status)) << how;
        EXPECT_EQ(WTERMSIG(run.status), how);
      }
      size_t note = run.output.find("kelpo: ended by signal " + std::to_string(how));
      EXPECT_NE(note, std::string::npos) << run.output;
      EXPECT_GT(note, run.output.find("\x1b[?1049l", open));
    }
  }
}

TEST(TerminalPty, LeaveSignalsBecomeALeaveKeyThatStays) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    ChildRun run = RunOnPty(25, 80, "xterm-256color", [sig] {
      InstallSignalHandlers();
      std::string error;
      if (!TermOpen(&error)) return 2;
      raise(sig);
      // Still running, terminal still open: the key reader tells the screens.
      if (!TermKeyWaiting()) return 3;
      // With an Esc between each two, for loops that know only Esc.
      for (int i = 0; i < 6; i++)
        if (ReadKeyboard() != (i % 2 ? K_ESC : K_LEAVE)) return 4;
      if (LeaveSignal() != sig) return 5;
      TermClose();
      return 0;
    });
    ASSERT_TRUE(WIFEXITED(run.status)) << sig;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << sig;
  }
}

TEST(TerminalPty, ATerminalThatGoesAwayAsksToLeaveAsAHangUpDoes) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    close(ready[0]);
    setenv("TERM", "xterm", 1);
    // The hang-up that closing the terminal also sends is a leave request of
    // its own; here only the lost input must tell.
    signal(SIGHUP, SIG_IGN);
    std::string error;
    if (!TermOpen(&error)) _exit(2);
    write(ready[1], "r", 1);
    int key = ReadKeyboard();
    _exit(key == K_LEAVE && LeaveSignal() == SIGHUP ? 0 : 10);
  }
  ASSERT_GT(pid, 0);
  close(ready[1]);
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  // Drain what the child drew, then hang up.
  char buf[4096];
  pollfd pfd{master, POLLIN, 0};
  while (poll(&pfd, 1, 200) > 0 && read(master, buf, sizeof buf) > 0) {
  }
  close(master);
  int status = -1;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TerminalPty, RefusesRedirectedOutput) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    std::string error;
    bool opened = TermOpen(&error);
    _exit(!opened && error.find("terminal") != std::string::npos ? 0 : 1);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TerminalPty, KeysFromThePtyAreDecoded) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    setenv("TERM", "xterm", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    std::string error;
    if (!TermOpen(&error)) _exit(2);
    int want[] = {K_CTRL_LEFT, 'x', K_ALT_X, 0x84, K_ESC, K_F1, K_ENTER};
    for (int w : want) {
      int got = ReadKeyboard();
      if (got != w) {
        TermClose();
        _exit(10);
      }
    }
    TermClose();
    _exit(0);
  }
  ASSERT_GT(pid, 0);
  // Each write is one key press; the lone ESC must wait out the ESC delay.
  const char* presses[] = {"\x1b[1;5D", "x", "\x1bx", "\xc3\xa4", "\x1b", "\x1bOP", "\r"};
  for (const char* p : presses) {
    usleep(60000);
    write(master, p, strlen(p));
  }
  int status = Drain(master, pid).status;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A key that arrived while the program was busy is waiting, whatever it is:
// a lone ESC (which the decoder holds back to tell it from the start of a
// sequence) must count too, or "discard typed-ahead keys" lets it through.
TEST(TerminalPty, KeyTypedDuringAPauseIsWaiting) {
  struct Case {
    const char* press;
    int key;
  } cases[] = {{"\x1b", K_ESC}, {"x", 'x'}, {"\x1b[C", K_RIGHT}};
  for (const Case& c : cases) {
    int master = -1;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
      setenv("TERM", "xterm", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      std::string error;
      if (!TermOpen(&error)) _exit(2);
      write(STDOUT_FILENO, "@@READY@@", 9);
      SleepMs(300);  // the key is typed in here
      int code = 0;
      if (!KeyWaiting()) code = 10;
      else if (ReadKeyboard() != c.key) code = 11;
      else if (KeyWaiting()) code = 12;
      TermClose();
      _exit(code);
    }
    ASSERT_GT(pid, 0);
    bool sent = false;
    int status = Drain(master, pid, [&](const std::string& out) {
                   if (!sent && out.find("@@READY@@") != std::string::npos) {
                     write(master, c.press, strlen(c.press));
                     sent = true;
                   }
                 }).status;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "key " << c.key;
  }
}

}  // namespace

namespace {

// Local code-page text and CP437 marks as the terminal receives them, under
// a UTF-8 locale and under plain ASCII (stand-ins).
TEST(TerminalPty, LocalTextAndMarksReachTheTerminalInTheLocalesCharset) {
  for (const char* locale : {"C.UTF-8", "C"}) {
    ChildRun run = RunOnPty(25, 80, "xterm-256color", [locale] {
      setenv("LC_ALL", locale, 1);
      if (!SetLocalCodepage("ISO-8859-5")) return 4;
      std::string error;
      if (!TermOpen(&error)) return 2;
      // "Да" in ISO-8859-5, then a frame corner and a line.
      PrintAt(3, 3, 7, "[\xB4\xD0|");
      PutCell(3, 8, 7, 0xDA);
      PrintMarks(3, 9, 7, "\xC4]");
      TermPresent();
      TermClose();
      return 0;
    });
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    ASSERT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    if (std::string(locale) == "C")
      EXPECT_NE(run.output.find("[Da|"), std::string::npos) << run.output;  // iconv's transliteration
    else
      EXPECT_NE(run.output.find("[Да|"), std::string::npos) << run.output;
    const char* marks = std::string(locale) == "C" ? "+-]" : "┌─]";
    EXPECT_NE(run.output.find(marks), std::string::npos) << locale << "\n" << run.output;
  }
}

TEST(TerminalPty, TypedCharactersBecomeLocalBytesOrABeep) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    setenv("TERM", "xterm", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    if (!SetLocalCodepage("CP866")) _exit(3);
    std::string error;
    if (!TermOpen(&error)) _exit(2);
    // Д, then é (no CP866 byte: refused), then ё.
    int want[] = {0x84, 0xF1, K_ENTER};
    for (int w : want) {
      if (ReadKeyboard() != w) {
        TermClose();
        _exit(10);
      }
    }
    TermClose();
    _exit(0);
  }
  ASSERT_GT(pid, 0);
  const char* presses[] = {"\xD0\x94", "\xC3\xA9", "\xD1\x91", "\r"};
  for (const char* p : presses) {
    usleep(60000);
    write(master, p, strlen(p));
  }
  ChildRun run = Drain(master, pid);
  const std::string& out = run.output;
  int status = run.status;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(out.find('\a'), std::string::npos) << "the refused character beeps";
}

}  // namespace

TEST(TerminalPty, EscDelayFromTheEnvironment) {
  // ESC and the rest of a cursor key 150 ms apart: two keys with the default
  // delay, one with ESCDELAY=600; a value that is no number keeps the default.
  struct Case {
    const char* escDelay;
    bool oneKey;
  } cases[] = {{nullptr, false}, {"600", true}, {"lots", false}};
  for (const Case& c : cases) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
      setenv("TERM", "xterm", 1);
      if (c.escDelay) setenv("ESCDELAY", c.escDelay, 1);
      else unsetenv("ESCDELAY");
      std::string error;
      if (!TermOpen(&error)) _exit(2);
      int first = ReadKeyboard();
      bool ok = c.oneKey ? first == K_UP : first == K_ESC && ReadKeyboard() == '[' && ReadKeyboard() == 'A';
      TermClose();
      _exit(ok ? 0 : 10);
    }
    ASSERT_GT(pid, 0);
    usleep(100000);
    write(master, "\x1b", 1);
    usleep(150000);
    write(master, "[A", 2);
    int status = Drain(master, pid).status;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << (c.escDelay ? c.escDelay : "default");
  }
}

TEST(TerminalPty, ABurstOfResizesGivesOneResizeKeyAtTheLastSize) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    close(ready[0]);
    setenv("TERM", "xterm", 1);
    InstallSignalHandlers();
    std::string error;
    if (!TermOpen(&error)) _exit(2);
    write(ready[1], "r", 1);
    // Busy while the resizes arrive: nothing but flags happens meanwhile.
    timespec left{0, 400 * 1000000L};
    while (nanosleep(&left, &left) != 0) {
    }
    int first = TermReadKey();
    int second = TermReadKey();
    bool ok = first == TERM_KEY_RESIZE && second == 'x' && screenRows == 40 && screenCols == 120 &&
              TermResizeCount() == 1;
    TermClose();
    _exit(ok ? 0 : 10);
  }
  ASSERT_GT(pid, 0);
  close(ready[1]);
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  for (int i = 0; i < 30; i++) {
    winsize next{};
    next.ws_row = (unsigned short)(i == 29 ? 40 : 26 + i);
    next.ws_col = (unsigned short)(i == 29 ? 120 : 81 + i);
    ioctl(master, TIOCSWINSZ, &next);
  }
  write(master, "x", 1);
  int status = Drain(master, pid).status;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TerminalPty, TheSizeIsReadAnewAfterAChild) {
  // The child (here stty) leaves the terminal at another size.
  ChildRun run = RunOnPty(25, 80, "xterm-256color", [] {
    InstallSignalHandlers();
    std::string error;
    if (!TermOpen(&error)) return 2;
    int rc = RunCommandLine("stty rows 31 cols 101");
    if (rc != 0) return 3;
    int key = TermReadKey();
    bool ok = key == TERM_KEY_RESIZE && screenRows == 31 && screenCols == 101;
    TermClose();
    return ok ? 0 : 10;
  });
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
}
