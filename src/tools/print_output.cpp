// Open outputs of printouts: a file, a device, or a pipe into a command
// (lpr for PRN). A command runs with its output and errors away from the
// screen; what it says on stderr is shown if it fails. Waits on a command
// are bounded, so a printer command that never reads cannot hang Kelpo.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "screen/screen.h"
#include "tools/tools.h"

int printCommandWaitMs = 10000;

struct PrintOutput {
  int fd = -1;
  pid_t child = -1;
  FILE* errors = nullptr;  // the command's stderr
  bool formFeed = false;   // device or printer
  bool failed = false;     // a write failed
  bool timedOut = false;
  std::string buffer;
  struct sigaction oldPipe {};
};

namespace {

long NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

bool WriteAll(PrintOutput* out, const char* p, size_t n) {
  long deadline = NowMs() + printCommandWaitMs;
  while (n > 0) {
    if (out->child > 0) {
      struct pollfd pfd = {out->fd, POLLOUT, 0};
      int left = (int)(deadline - NowMs());
      if (left <= 0 || poll(&pfd, 1, left) == 0) {
        out->timedOut = true;
        return false;
      }
    }
    ssize_t put = write(out->fd, p, n);
    if (put < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (put <= 0) return false;
    p += put;
    n -= (size_t)put;
  }
  return true;
}

void Flush(PrintOutput* out) {
  if (!out->failed && !out->buffer.empty() && !WriteAll(out, out->buffer.data(), out->buffer.size()))
    out->failed = true;
  out->buffer.clear();
}

PrintOutput* OpenFile(const std::string& path, bool truncate, bool device) {
  int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (device ? 0 : O_CREAT) | (truncate ? O_TRUNC : O_APPEND);
  int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  auto* out = new PrintOutput;
  out->fd = fd;
  out->formFeed = device;
  return out;
}

PrintOutput* OpenCommand(const std::string& command) {
  int fds[2];
  if (command.empty() || pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  FILE* errors = tmpfile();
  int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  pid_t pid = errors && devnull >= 0 ? fork() : -1;
  if (pid == 0) {
    dup2(fds[0], 0);
    dup2(devnull, 1);
    dup2(fileno(errors), 2);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    execl("/bin/sh", "sh", "-c", command.c_str(), (char*)nullptr);
    _exit(127);
  }
  close(fds[0]);
  if (devnull >= 0) close(devnull);
  if (pid < 0) {
    close(fds[1]);
    if (errors) fclose(errors);
    return nullptr;
  }
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  auto* out = new PrintOutput;
  out->fd = fds[1];
  out->child = pid;
  out->errors = errors;
  // A command that ends early must give a write error, not kill Kelpo.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &out->oldPipe);
  return out;
}

PrintOutput* OpenTarget(const OutputTarget& t, bool truncate) {
  switch (t.kind) {
    case OutputTarget::COMMAND: {
      PrintOutput* out = OpenCommand(t.path);
      if (out) out->formFeed = true;
      return out;
    }
    case OutputTarget::DEVICE:
      return OpenFile(t.path, false, true);
    case OutputTarget::FILE_PATH:
      return OpenFile(t.path, truncate, false);
  }
  return nullptr;
}

// The first line the command wrote on stderr.
std::string FirstErrorLine(FILE* errors) {
  if (!errors) return "";
  char line[200] = {};
  rewind(errors);
  if (!fgets(line, sizeof line, errors)) return "";
  line[strcspn(line, "\r\n")] = '\0';
  return line;
}

// Waits for the command, killing it when it does not end in time.
int WaitCommand(PrintOutput* out) {
  long deadline = NowMs() + printCommandWaitMs;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(out->child, &status, WNOHANG);
    if (done == out->child) break;
    if (done < 0 && errno != EINTR) return -1;
    if (NowMs() >= deadline) {
      kill(out->child, SIGKILL);
      while (waitpid(out->child, &status, 0) < 0 && errno == EINTR) {
      }
      out->timedOut = true;
      break;
    }
    struct timespec pause = {0, 5 * 1000000L};
    nanosleep(&pause, nullptr);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

PrintOutput* OpenPrinter() {
  PrintOutput* out = OpenTarget(ResolveOutputName(settings.printer), false);
  if (!out) Notice(FitFileMessage("Can't open printer %s!", settings.printer, 60).c_str());
  return out;
}

PrintOutput* OpenOutputFile(std::string& writeName) {
  Window* w = WindowCreate(10, 10, 15, 70, settings.colors.popFrame, settings.colors.popText, 0, 0, ' ');
  WindowOpen(w);
  WindowPrint(w, 0, 1, "Give the name of the file to write to:");
  char name[57] = {};
  snprintf(name, sizeof name, "%s", writeName.c_str());
  int rc = PromptLine(13, 12, name, 56, ALLOW_FILENAME);
  WindowClose(w);
  if (rc == EDIT_ESC) return nullptr;
  writeName = name;

  OutputTarget t = ResolveOutputName(writeName);
  bool truncate = false;
  struct stat st;
  if (t.kind == OutputTarget::FILE_PATH && stat(t.path.c_str(), &st) == 0) {
    Window* q = WindowCreate(10, 15, 18, 65, settings.colors.popFrame, settings.colors.popText, 2, 0, ' ');
    WindowOpen(q);
    WindowPrint(q, 1, 4, "File already exists! Append?");
    WindowPrint(q, 3, 4, "[Y]es : Append to file (or press <ENTER>)");
    WindowPrint(q, 4, 4, "[N]o  : Overwrite file.");
    WindowPrint(q, 5, 4, "<ESC> : Argh! Dunno, quit!");
    int key;
    do key = GetKey();
    while (key != K_ENTER && key != 'y' && key != 'Y' && key != 'n' && key != 'N' && key != K_ESC);
    WindowClose(q);
    if (key == K_ESC) return nullptr;
    truncate = key == 'n' || key == 'N';
  }
  PrintOutput* out = OpenTarget(t, truncate);
  if (!out) Notice("Error opening output file!");
  return out;
}

void OutputWrite(PrintOutput* out, const std::string& text) {
  out->buffer += text;
  if (out->buffer.size() >= 4096) Flush(out);
}

bool CloseOutput(PrintOutput* out) {
  if (!out) return false;
  if (out->formFeed) out->buffer += '\f';
  Flush(out);
  if (out->child < 0 && !out->failed && !out->formFeed && fsync(out->fd) != 0 && errno != EINVAL)
    out->failed = true;
  if (close(out->fd) != 0 && errno != EINTR) out->failed = true;
  std::string message;
  if (out->child > 0) {
    int status = WaitCommand(out);
    sigaction(SIGPIPE, &out->oldPipe, nullptr);
    std::string said = FirstErrorLine(out->errors);
    if (out->timedOut) {
      message = "Print command did not finish!";
    } else if (status != 0) {
      message = said.empty() ? Format("Print command failed (exit status %d)!", status)
                             : Format("Print command failed: %s", said.c_str());
    }
    fclose(out->errors);
  }
  if (message.empty() && out->failed) message = "Error writing output file!";
  delete out;
  if (!message.empty()) Notice(message.c_str());
  return message.empty();
}
