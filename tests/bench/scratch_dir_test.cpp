// The benchmarks' temporary directory goes away however the program ends:
// normal exit, a stopping signal, an abort after a failure.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "scratch_dir.h"

namespace {

enum class End { Exit, Term, Abort, Segv };

// Runs a child that fills its scratch directory and ends as told; returns
// the directory's path and the child's wait status.
std::string RunChild(End end, int* status) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string& dir = BenchScratchDir("test");
    std::filesystem::create_directories(dir + "/a/b");
    std::ofstream(dir + "/a/b/base.sqd") << "data";
    std::ofstream(dir + "/top") << "x";
    (void)!write(fds[1], dir.c_str(), dir.size());
    close(fds[1]);
    switch (end) {
      case End::Exit:
        std::exit(0);
      case End::Term:
        raise(SIGTERM);
        break;
      case End::Abort:
        std::abort();
      case End::Segv:
        raise(SIGSEGV);
        break;
    }
    _exit(3);
  }
  close(fds[1]);
  std::string dir;
  char buf[256];
  for (ssize_t got; (got = read(fds[0], buf, sizeof buf)) > 0;) dir.append(buf, (size_t)got);
  close(fds[0]);
  waitpid(pid, status, 0);
  return dir;
}

TEST(BenchScratchDir, RemovedHoweverTheProgramEnds) {
  const struct {
    End end;
    int signal;  // 0: a normal exit
  } cases[] = {{End::Exit, 0}, {End::Term, SIGTERM}, {End::Abort, SIGABRT}, {End::Segv, SIGSEGV}};
  for (const auto& c : cases) {
    int status = 0;
    std::string dir = RunChild(c.end, &status);
    ASSERT_EQ(dir.rfind("/tmp/kelpo-bench-test-", 0), 0u) << dir;
    EXPECT_FALSE(std::filesystem::exists(dir)) << dir;
    if (c.signal == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    } else {
      // The signal still ends the program as it would have.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.signal;
    }
  }
}

}  // namespace
