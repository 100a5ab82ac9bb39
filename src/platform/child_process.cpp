// Child processes that take over the terminal: the editor, the shell and the
// maintenance tools. The screen is handed over whole (curses left), the child
// runs on the real terminal, and the screen comes back with a full repaint.
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/process.h"
#include "platform/terminal.h"

namespace {

// fork + exec with the terminal's signals at their defaults in the child,
// waiting with EINTR retried; SIGINT/SIGQUIT are ignored here while the child
// runs, as system(3) does, so Ctrl-C reaches only the child.
int SpawnAndWait(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) {
    errno = ENOENT;
    return -1;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // A pipe closed on exec tells the parent whether exec itself failed.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;

  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);

  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGWINCH, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);  // ignored here, but an ignored signal stays so across exec
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    close(report[0]);
    execvp(args[0], args.data());
    int err = errno;
    ssize_t ignored = write(report[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  int saved = errno;
  close(report[1]);
  int result = -1;
  if (pid > 0) {
    int execError = 0;
    ssize_t got;
    do got = read(report[0], &execError, sizeof execError);
    while (got < 0 && errno == EINTR);
    int status = 0;
    pid_t done;
    do done = waitpid(pid, &status, 0);
    while (done < 0 && errno == EINTR);
    if (got == (ssize_t)sizeof execError) {
      saved = execError;
    } else if (done == pid) {
      result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else {
      saved = errno;
    }
  }
  close(report[0]);
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  errno = saved;
  return result;
}

}  // namespace

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  quoted += '\'';
  return quoted;
}

std::string InterpreterPath() {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    const char* value = getenv(name);
    if (value && *value) return value;
  }
  return "/bin/sh";
}

int RunProgram(const std::vector<std::string>& argv) {
  TermSuspend();
  int result = SpawnAndWait(argv);
  int saved = errno;
  TermResume();
  errno = saved;
  return result;
}

// Configured command lines are written and quoted for a POSIX shell: a login
// shell of another syntax (fish, csh) would read the quoting otherwise.
int RunCommandLine(const std::string& line) { return RunProgram({"/bin/sh", "-c", line}); }

int RunInterpreter() { return RunProgram({InterpreterPath()}); }

bool FoundOnPath(const std::string& program) {
  const char* path = getenv("PATH");
  if (!path || program.empty() || program.find('/') != std::string::npos) return false;
  std::string dirs = path;
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    // An empty entry is the current directory, as execvp takes it.
    std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    std::string file = dir + "/" + program;
    struct stat st;
    if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}
