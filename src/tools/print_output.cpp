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

// Collects page text in a buffer and writes it to a descriptor that leads to a file, a device or a
// shell command. OpenPrinter and OpenOutputFile resolve a name and hand back a PrintOutput,
// OutputWrite fills its buffer, and CloseOutput sends the rest, reports trouble and frees it.
// Write errors are only remembered on the way, so CloseOutput is where the user learns of them. It
// must follow a successful open, since it also reaps the child and restores the SIGPIPE action.
int printCommandWaitMs = 10000;

struct PrintOutput {
  int fd = -1;
  pid_t child = -1;
  FILE* errors = nullptr;  // the command's stderr
  bool formFeed = false;   // device or printer
  bool failed = false;     // a write failed
  int error = 0;           // its errno
  bool timedOut = false;
  // A file the user named. Overwriting writes a temporary file beside it
  // that replaces it at the end; appending remembers where the file ended,
  // and a new file is removed again, so a failed write leaves the file as
  // it was.
  std::string path;
  std::string temp;
  off_t appendFrom = -1;
  bool created = false;
  bool tellWhere = false;  // W: the user is told where the text went
  std::string buffer;
  // Filled in only for a command; CloseOutput puts it back.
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
    if (put <= 0) {
      out->error = put < 0 ? errno : ENOSPC;
      return false;
    }
    p += put;
    n -= (size_t)put;
  }
  return true;
}

// After the first failure later text is dropped unsent, so a stuck command costs one timed wait
// here and not one per block.
void Flush(PrintOutput* out) {
  if (!out->failed && !out->buffer.empty() && !WriteAll(out, out->buffer.data(), out->buffer.size()))
    out->failed = true;
  out->buffer.clear();
}

PrintOutput* OpenDevice(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_APPEND, 0666);
  if (fd < 0) return nullptr;
  auto* out = new PrintOutput;
  out->fd = fd;
  out->formFeed = true;
  return out;
}

// Null with errno set when the file cannot be opened.
PrintOutput* OpenFile(const std::string& path, bool truncate) {
  auto* out = new PrintOutput;
  out->path = path;
  struct stat st;
  bool exists = lstat(path.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    errno = ELOOP;
  } else if (exists && truncate && S_ISREG(st.st_mode)) {
    out->temp = path + ".tmpXXXXXX";
    out->fd = mkostemp(out->temp.data(), O_CLOEXEC);
    if (out->fd >= 0) fchmod(out->fd, st.st_mode & 07777);
  } else if (exists) {
    out->fd = OpenUserFile(path, O_WRONLY | (truncate ? O_TRUNC : O_APPEND));
    struct stat now;
    if (out->fd >= 0 && !truncate && fstat(out->fd, &now) == 0 && S_ISREG(now.st_mode)) out->appendFrom = now.st_size;
  } else {
    out->fd = OpenUserFile(path, O_WRONLY | O_CREAT | O_EXCL);
    out->created = out->fd >= 0;
  }
  if (out->fd < 0) {
    int saved = errno;
    delete out;
    errno = saved;
    return nullptr;
  }
  return out;
}

// After a failed write: the file as it was before.
void UndoFile(PrintOutput* out) {
  if (!out->temp.empty()) unlink(out->temp.c_str());
  else if (out->created) unlink(out->path.c_str());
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
    signal(SIGXFSZ, SIG_DFL);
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
      return OpenDevice(t.path);
    case OutputTarget::FILE_PATH:
      return OpenFile(ExpandUserPath(t.path), truncate);
  }
  return nullptr;
}

// The first line the command wrote on stderr.
std::string FirstErrorLine(FILE* errors) {
  if (!errors) return "";
  char line[200] = {};
  // The child wrote through the same open file and moved its shared offset, so reading has to
  // start over from the beginning.
  rewind(errors);
  if (!fgets(line, sizeof line, errors)) return "";
  line[strcspn(line, "\r\n")] = '\0';
  return line;
}

// Waits for the command, killing it when it does not end in time.
int WaitCommand(PrintOutput* out) {
  // A fresh deadline: closing can take the time of the last flush plus this wait.
  long deadline = NowMs() + printCommandWaitMs;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(out->child, &status, WNOHANG);
    if (done == out->child) break;
    if (done < 0 && errno != EINTR) return -1;
    if (NowMs() >= deadline) {
      kill(out->child, SIGKILL);
      // SIGKILL can't be caught, so this wait has no time limit; it removes the zombie.
      while (waitpid(out->child, &status, 0) < 0 && errno == EINTR) {
      }
      out->timedOut = true;
      break;
    }
    struct timespec pause = {0, 5 * 1000000L};
    nanosleep(&pause, nullptr);
  }
  // A death by signal is given as the shell does it: signal 9 becomes 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

PrintOutput* OpenPrinter() {
  OutputTarget t = ResolveOutputName(settings.printer);
  PrintOutput* out = OpenTarget(t, false);
  if (!out && t.kind == OutputTarget::FILE_PATH && errno == ELOOP)
    Notice(FitFileMessage("is a symbolic link: %s", ExpandUserPath(t.path), 60).c_str());
  else if (!out)
    Notice(FitFileMessage("Can't open printer %s!", settings.printer, 60).c_str());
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
  std::string path = ExpandUserPath(t.path);
  if (t.kind == OutputTarget::FILE_PATH && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // Said before the question: a link planted at the name is never followed.
    Notice(FitFileMessage("is a symbolic link: %s", path, screenCols - 8).c_str());
    return nullptr;
  }
  if (t.kind == OutputTarget::FILE_PATH && lstat(path.c_str(), &st) == 0) {
    Window* q = WindowCreate(10, 15, 18, 65, settings.colors.popFrame, settings.colors.popText, 2, 0, ' ');
    WindowOpen(q);
    WindowPrint(q, 1, 4, "File already exists! Append?");
    WindowPrint(q, 3, 4, "[Y]es : Append to file (or press <ENTER>)");
    WindowPrint(q, 4, 4, "[N]o  : Overwrite file.");
    WindowPrint(q, 5, 4, "<ESC> : Argh! Dunno, quit!");
    const KeyRow<AppendKey>* row;
    do row = FindKey(AppendKeys(), GetKey());
    while (!row);
    WindowClose(q);
    if (row->action == AppendKey::Cancel) return nullptr;
    truncate = row->action == AppendKey::Overwrite;
  }
  PrintOutput* out = OpenTarget(t, truncate);
  if (!out && t.kind == OutputTarget::FILE_PATH)
    Notice(FitFileMessage(("Error opening output file! " + UserFileProblem(path, errno)).c_str(), path,
                            screenCols - 8)
                 .c_str());
  else if (!out)
    Notice("Error opening output file!");
  if (out && t.kind == OutputTarget::FILE_PATH) out->tellWhere = true;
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
  if (out->child < 0 && !out->failed && !out->formFeed && fsync(out->fd) != 0 && errno != EINVAL) {
    out->failed = true;
    out->error = errno;
  }
  if (out->failed && out->appendFrom >= 0 && ftruncate(out->fd, out->appendFrom) != 0) {
    // The file could not be cut back; the error below says the write failed.
  }
  if (close(out->fd) != 0 && errno != EINTR && !out->failed) {
    out->failed = true;
    out->error = errno;
  }
  if (!out->failed && !out->temp.empty() && rename(out->temp.c_str(), out->path.c_str()) != 0) {
    out->failed = true;
    out->error = errno;
  }
  if (out->failed) UndoFile(out);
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
  if (message.empty() && out->failed)
    message = out->error ? Format("Error writing output file! (%s)", strerror(out->error)) : "Error writing output file!";
  bool tell = message.empty() && out->tellWhere;
  std::string where = AbsolutePath(out->path);
  delete out;
  if (!message.empty()) Notice(message.c_str());
  if (tell) TimedNotice(FitFileMessage("Written to %s", where, screenCols - 8).c_str(), 6);
  return message.empty();
}
