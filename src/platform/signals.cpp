// Signals and the one fatal way out.
//
// The handlers do nothing that is unsafe in a signal handler: SIGTERM, SIGHUP
// and SIGINT only note that the user's session asks the program to leave,
// SIGWINCH only notes a resize; the key reader acts on both. Crashes restore
// the terminal with write(2) of sequences saved while it was opened and with
// the terminal modes saved then, and die of their signal again so that the
// parent (and a core dump) sees the real cause. Out of memory, a terminal
// that is gone for good and a program that cannot leave take the same
// restore through FatalExit.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/signals.h"
#include "platform/platform_internal.h"

namespace {

volatile sig_atomic_t leaveSignal = 0;      // the signal that asked to leave
volatile sig_atomic_t leaveRequested = 0;   // any reason to leave, signal or not
volatile sig_atomic_t resizePending = 0;
volatile long firstAskMs = 0;
constexpr long kAskAgainMs = 1000;
// Written by the handlers so that a key reader waiting in poll wakes up even
// when the signal came just before it started to wait.
int wakePipe[2] = {-1, -1};

// What puts the terminal back, prepared at TermOpen so that a handler only
// has to write it.
char restoreBytes[512];
volatile sig_atomic_t restoreLength = 0;
termios savedModes;
volatile sig_atomic_t modesSaved = 0;
volatile sig_atomic_t restored = 0;

constexpr int kLeaveSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kCrashSignals[] = {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previousCrash[sizeof kCrashSignals / sizeof kCrashSignals[0]];

void WriteAll(int fd, const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, text, length);
    if (n <= 0) return;
    text += n;
    length -= (size_t)n;
  }
}

// "kelpo: " TEXT NUMBER "\n" without printf, which is not safe here.
void WriteNote(const char* text, int number) {
  char line[128];
  size_t n = 0;
  auto put = [&](const char* s) {
    while (*s && n < sizeof line - 1) line[n++] = *s++;
  };
  put("kelpo: ");
  put(text);
  if (number >= 0) {
    char digits[12];
    int d = 0;
    do {
      digits[d++] = (char)('0' + number % 10);
      number /= 10;
    } while (number > 0 && d < 11);
    while (d > 0 && n < sizeof line - 1) line[n++] = digits[--d];
  }
  line[n++] = '\n';
  WriteAll(STDERR_FILENO, line, n);
}

// Keeps errno for the code the signal interrupted, which may be about to
// look at it.
void Wake() {
  int saved = errno;
  if (wakePipe[1] >= 0) {
    ssize_t ignored = write(wakePipe[1], "", 1);
    (void)ignored;
  }
  errno = saved;
}

long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);  // async-signal-safe
  return (long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

void OnLeaveSignal(int sig) {
  // SIGTERM or SIGINT sent again a while after the first: the orderly way
  // out is not getting anywhere, so it ends now. A hang-up often comes twice
  // at once (from the kernel and from a shell passing it on), so it never
  // counts as asking again.
  if (sig != SIGHUP) {
    int saved = errno;
    long now = NowMs();
    errno = saved;
    if (firstAskMs != 0 && now - firstAskMs >= kAskAgainMs) {
      FatalRestoreTerminal();
      _exit(128 + sig);
    }
    if (firstAskMs == 0) firstAskMs = now;
  }
  leaveSignal = sig;
  leaveRequested = 1;
  Wake();
}

void OnResize(int) {
  resizePending = 1;
  Wake();
}

void OnCrash(int sig) {
  FatalRestoreTerminal();
  WriteNote("ended by signal ", sig);
  for (size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; i++) {
    if (kCrashSignals[i] != sig) continue;
    // Started with the signal ignored (SIGQUIT in a background job): raised
    // again it would be lost and the broken program would go on.
    if (previousCrash[i].sa_handler == SIG_IGN && !(previousCrash[i].sa_flags & SA_SIGINFO)) _exit(128 + sig);
    sigaction(sig, &previousCrash[i], nullptr);
  }
  // Delivered again once this handler returns, now to the previous action
  // (the default, or a sanitizer's report); a fault repeats by itself.
  raise(sig);
}

}  // namespace

void InstallSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
  struct sigaction action;
  memset(&action, 0, sizeof action);
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: the key reader's wait must end when a signal comes.
  action.sa_handler = OnLeaveSignal;
  for (int sig : kLeaveSignals) sigaction(sig, &action, nullptr);
  action.sa_handler = OnResize;
  sigaction(SIGWINCH, &action, nullptr);
  // Past a file-size limit (ulimit -f) a write fails with EFBIG and is
  // reported like a full disk, instead of ending Kelpo with the terminal raw.
  action.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &action, nullptr);
  action.sa_handler = OnCrash;
  for (size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; i++)
    sigaction(kCrashSignals[i], &action, &previousCrash[i]);
}

void SaveTerminalRestore(const termios* modes, const char* bytes, size_t length) {
  restoreLength = 0;
  if (length > sizeof restoreBytes) length = sizeof restoreBytes;
  memcpy(restoreBytes, bytes, length);
  if (modes) {
    savedModes = *modes;
    modesSaved = 1;
  }
  restored = 0;
  restoreLength = (sig_atomic_t)length;
}

void ForgetTerminalRestore() {
  restoreLength = 0;
  modesSaved = 0;
}

void FatalRestoreTerminal() {
  if (restored) return;
  restored = 1;
  if (restoreLength > 0) WriteAll(STDOUT_FILENO, restoreBytes, (size_t)restoreLength);
  if (modesSaved) tcsetattr(STDIN_FILENO, TCSADRAIN, &savedModes);
}

[[noreturn]] void FatalExit(const char* message, int exitCode) {
  FatalRestoreTerminal();
  if (message && *message) WriteNote(message, -1);
  _exit(exitCode);
}

int LeaveSignal() { return leaveSignal; }
bool LeaveRequested() { return leaveRequested != 0; }

void RequestLeave(int sig) {
  if (sig != 0) leaveSignal = sig;
  leaveRequested = 1;
  Wake();
}

void ClearLeaveRequest() {
  leaveRequested = 0;
  leaveSignal = 0;
  firstAskMs = 0;
}

int WakeFd() { return wakePipe[0]; }

void DrainWake() {
  char buf[64];
  while (wakePipe[0] >= 0 && read(wakePipe[0], buf, sizeof buf) > 0) {
  }
}

void NoteResize() {
  resizePending = 1;
  Wake();
}

bool TakeResizeSignal() {
  if (!resizePending) return false;
  resizePending = 0;
  return true;
}
