// Memory that never fails: sizes of 0, and the out-of-memory end in a child
// process whose address space is kept small.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/platform.h"
#include "support/headless.h"

#if defined(__SANITIZE_ADDRESS__)
#define KELPO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELPO_ASAN 1
#endif
#endif

namespace {

struct ChildResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
};

// Runs `body` in a forked child with stdin from /dev/null, stdout into a
// pipe, and an address space of at most 256 MB.
ChildResult RunStarved(const std::function<void()>& body) {
  ChildResult result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    close(fds[1]);
    FILE* in = freopen("/dev/null", "r", stdin);
    (void)in;
    rlimit limit{256L << 20, 256L << 20};
    setrlimit(RLIMIT_AS, &limit);
    alarm(20);  // a child that never runs out must not hold up the suite
    body();
    _exit(0);  // the body allocates until memory runs out; reaching here is a failure
  }
  close(fds[1]);
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) result.out.append(buf, (size_t)n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

const std::string kMessage = "Out of memory! Press a key twice to abort..";

// Keeps every block alive and visible, so the compiler cannot drop the
// allocations of the loops below.
void* volatile sink;

}  // namespace

TEST(Memory, SizeZeroGivesAUsableBlock) {
  char* a = (char*)XMalloc(0);
  ASSERT_NE(a, nullptr);
  a[0] = 'x';
  a[1] = 'y';
  char* b = (char*)XCalloc(3, 0);
  ASSERT_NE(b, nullptr);
  for (int i = 0; i < 6; i++) EXPECT_EQ(b[i], 0);
  char* c = (char*)XCalloc(0, 4);
  ASSERT_NE(c, nullptr);
  char* d = (char*)XCalloc(5, 8);
  for (int i = 0; i < 40; i++) EXPECT_EQ(d[i], 0);
  char* e = XStrdup("Squish");
  EXPECT_STREQ(e, "Squish");
  char* f = XStrdup("");
  EXPECT_STREQ(f, "");
  free(a);
  free(b);
  free(c);
  free(d);
  free(e);
  free(f);
}

TEST(Memory, RunningOutEndsWith254AndTheMessage) {
#ifdef KELPO_ASAN
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit a small address space";
#endif
  TermOpenHeadless(25, 80);
  struct Case {
    const char* name;
    std::function<void()> body;
    std::string out;
  } cases[] = {
      {"XMalloc", [] { for (;;) sink = XMalloc(1 << 20); }, kMessage},
      {"XCalloc", [] { for (;;) sink = XCalloc(1 << 10, 1 << 10); }, kMessage},
      {"XStrdup",
       [] {
         std::string big(1 << 20, 'k');
         for (;;) sink = XStrdup(big.c_str());
       },
       "\n" + kMessage},
      {"operator new",
       [] {
         InstallNewHandler();
         for (;;) {
           sink = new char[1 << 20];
         }
       },
       kMessage},
      {"one huge block", [] { sink = XMalloc((size_t)1 << 40); }, kMessage},
  };
  for (const Case& c : cases) {
    ChildResult r = RunStarved(c.body);
    EXPECT_EQ(r.status, 254) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
  }
}

namespace {

// Reads from the pty master until `text` has come or `timeoutMs` passed.
bool ReadUntil(int master, std::string* seen, const std::string& text, int timeoutMs) {
  for (int waited = 0; seen->find(text) == std::string::npos; waited += 50) {
    if (waited >= timeoutMs) return false;
    pollfd pfd{master, POLLIN, 0};
    if (poll(&pfd, 1, 50) > 0) {
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) seen->append(buf, (size_t)n);
    }
  }
  return true;
}

}  // namespace

TEST(Memory, OnATerminalTheMessageWaitsForTwoKeys) {
#ifdef KELPO_ASAN
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit a small address space";
#endif
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string slaveName = ptsname(master);
  winsize size{25, 80, 0, 0};
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int slave = open(slaveName.c_str(), O_RDWR);
    if (slave < 0) _exit(2);
    ioctl(slave, TIOCSCTTY, 0);
    ioctl(slave, TIOCSWINSZ, &size);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(master);
    setenv("TERM", "xterm", 1);
    std::string error;
    if (!TermOpen(&error)) _exit(3);
    TermPresent();
    rlimit limit{256L << 20, 256L << 20};
    setrlimit(RLIMIT_AS, &limit);
    alarm(20);
    for (;;) sink = XMalloc(1 << 20);
  }
  std::string seen;
  EXPECT_TRUE(ReadUntil(master, &seen, kMessage, 10000)) << seen;
  // Curses was left before the message: the screen was cleared on the
  // normal terminal, and the message follows the clear.
  size_t clear = seen.rfind("\033[H\033[2J");
  ASSERT_NE(clear, std::string::npos);
  EXPECT_LT(clear, seen.find(kMessage));
  // It waits: one key is not enough.
  ASSERT_EQ(write(master, "a", 1), 1);
  usleep(300 * 1000);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "ended after one key";
  ASSERT_EQ(write(master, "b", 1), 1);
  for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0 && waited < 5000; waited += 20) usleep(20 * 1000);
  if (kill(pid, 0) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "still running after two keys";
  }
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 254);
  close(master);
}
