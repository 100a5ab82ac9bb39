/*
 * Runs a command in a private tmux server and lets a test type into it and read its screen, using
 * one short-lived tmux client process per request. TmuxStart writes a configuration and two nested
 * shell scripts into a temporary directory and starts the server on them. Keys, captures and
 * format queries then go through RunTmux, while the command's pid and exit status come from files
 * the scripts leave in that directory. The waiting functions repeat such reads through PollUntil.
 * A session with an empty name has no pane, and requests for one skip tmux. TmuxKill, also run by
 * the destructor, ends the server and removes the directory.
 */
#include "e2e/tmux_session.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Joined with the process id in TmuxStart, this keeps names apart within one test process:
// k1234-0, k1234-1 and so on.
std::atomic<int> sessionCounter{0};

// Nothing is special to the shell inside single quotes except the quote itself, so each one closes
// the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Runs tmux with `args` (no shell in between); returns its exit status and
// puts what it printed into *output. A tmux that has not finished within
// kTmuxTimeoutMs (a server that hangs) is killed and counts as failed (-1),
// so that a test fails instead of waiting for CTest's timeout.
constexpr int kTmuxTimeoutMs = 10000;

// Standard output and standard error share one pipe, so tmux's error messages land in *output too.
// *output is left untouched when the pipe, the fork or the wait itself fails.
int RunTmux(const TmuxSession& s, const std::vector<std::string>& args, std::string* output) {
  std::vector<std::string> all = {"tmux", "-S", s.socket};
  all.insert(all.end(), args.begin(), args.end());
  // The pointers refer to the strings in all, which must not change from here on.
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    // When the tests are themselves run inside tmux, this variable points at the outer server.
    unsetenv("TMUX");
    execvp("tmux", argv.data());
    _exit(127);
  }
  // While the parent holds a write end open, read would never report end of file.
  close(fds[1]);
  std::string text;
  char buf[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTmuxTimeoutMs);
  bool timedOut = false;
  for (;;) {
    // The remaining time is worked out anew each turn, so output arriving in small pieces cannot
    // stretch the limit: after 4 s, poll gets about 6000 ms.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    struct pollfd p = {fds[0], POLLIN, 0};
    int ready = poll(&p, 1, (int)left.count());
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      timedOut = true;
      break;
    }
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, (size_t)n);
  }
  close(fds[0]);
  // Output may end (a client that daemonised keeps no pipe) before the
  // process does: the wait is bounded by the same deadline.
  int status = 0;
  for (;;) {
    // After a timeout the 0 leads straight to the kill below. Otherwise WNOHANG keeps the loop in
    // charge of the deadline.
    pid_t done = timedOut ? 0 : waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return -1;
    if (timedOut || std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // The killed child is still reaped, so no zombie stays behind; a wait broken off by a signal
      // is repeated.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      if (output) *output = text;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that does not exist reads as empty text, which TmuxPid takes as "not written yet".
std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
}

// Byte length of the UTF-8 sequence that starts with `lead`.
size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  // The frame glyph ┌ starts with byte 0xE2; shifted right by 4 that is 0xE, so it takes 3 bytes.
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  // A stray continuation byte or invalid lead counts as one glyph, so Glyphs moves forward on any
  // input.
  return 1;
}

// Splits a line into its glyphs.
std::vector<std::string> Glyphs(const std::string& line) {
  std::vector<std::string> out;
  for (size_t i = 0; i < line.size();) {
    size_t len = Utf8Length((unsigned char)line[i]);
    // A sequence cut off by the end of the line is kept as a shorter glyph.
    if (i + len > line.size()) len = line.size() - i;
    out.push_back(line.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace

TmuxSession::TmuxSession(TmuxSession&& other) noexcept
    : dir(std::move(other.dir)),
      socket(std::move(other.socket)),
      name(std::move(other.name)),
      cols(other.cols),
      rows(other.rows) {
  // A moved-from string may keep its contents. Without clearing, the destructor of other would
  // kill the server and delete the directory that now belong to this session.
  other.dir.clear();
  other.socket.clear();
  other.name.clear();
}

TmuxSession& TmuxSession::operator=(TmuxSession&& other) noexcept {
  if (this != &other) {
    // The session held so far must end before its socket and directory names are overwritten,
    // since nothing else could find it afterwards.
    TmuxKill(*this);
    dir = std::move(other.dir);
    socket = std::move(other.socket);
    name = std::move(other.name);
    cols = other.cols;
    rows = other.rows;
    other.dir.clear();
    other.socket.clear();
    other.name.clear();
  }
  return *this;
}

TmuxSession::~TmuxSession() { TmuxKill(*this); }

TmuxSession TmuxStart(const std::string& command, int cols, int rows, const std::string& cwd,
                      const std::vector<std::string>& env) {
  TmuxSession s;
  char tmpl[] = "/tmp/kelpo-tmux-XXXXXX";
  if (!mkdtemp(tmpl)) return s;
  s.dir = tmpl;
  // A Unix socket path has room for only about a hundred bytes, so the directory name must stay
  // short.
  s.socket = s.dir + "/sock";
  s.cols = cols;
  s.rows = rows;
  std::string name = "k" + std::to_string(getpid()) + "-" + std::to_string(sessionCounter++);

  // No status line (it would take a row of the pane), no user config.
  WriteText(s.dir + "/tmux.conf",
            "set -g status off\n"
            "set -g remain-on-exit on\n"
            "set -g default-terminal tmux-256color\n"
            "set -g escape-time 0\n"
            "set -g history-limit 0\n");

  // The inner script becomes the command through exec, so the recorded pid
  // is the command's own and signals sent to it reach the program.
  WriteText(s.dir + "/cmd.sh", "echo $$ > " + ShellQuote(s.dir + "/pid") + "\nexec " + command + "\n");

  // This outer script does not exec the command, so its shell outlives it and can record the
  // status. LC_ALL is unset because it would override LANG.
  std::string run = "unset LC_ALL TMUX TMUX_PANE\nexport TERM=tmux-256color LANG=C.UTF-8\n";
  // A cache of the session's own (the search index), unless a test names one.
  run += "export XDG_CACHE_HOME=" + ShellQuote(s.dir + "/cache") + "\n";
  // These lines follow the defaults and so override them. The split is at the first '=': A=b=c
  // sets A to b=c. Entries without '=' or without a name are skipped.
  for (const std::string& entry : env) {
    size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    std::string key = entry.substr(0, eq);
    std::string value = entry.substr(eq + 1);
    if (value.empty())
      run += "unset " + key + "\n";
    else
      run += "export " + key + "=" + ShellQuote(value) + "\n";
  }
  // If the directory cannot be entered, no status file appears and TmuxWaitExit ends with -1 at
  // its timeout.
  run += "cd " + ShellQuote(cwd) + " || exit 99\n";
  run += "/bin/sh " + ShellQuote(s.dir + "/cmd.sh") + "\n";
  // The status is written under another name and then renamed in one step, so TmuxWaitExit cannot
  // see a file that exists but is still incomplete.
  run += "echo $? > " + ShellQuote(s.dir + "/status.tmp") + "\n";
  run += "mv " + ShellQuote(s.dir + "/status.tmp") + " " + ShellQuote(s.dir + "/status") + "\n";
  // Keep the pane alive and untouched so the last screen stays readable.
  run += "exec sleep 86400\n";
  WriteText(s.dir + "/run.sh", run);

  std::string out;
  int rc = RunTmux(s,
                   {"-f", s.dir + "/tmux.conf", "new-session", "-d", "-s", name, "-x",
                    std::to_string(cols), "-y", std::to_string(rows), "-c", cwd,
                    "/bin/sh " + ShellQuote(s.dir + "/run.sh")},
                   &out);
  if (rc != 0) {
    std::error_code ec;
    std::filesystem::remove_all(s.dir, ec);
    // With dir and socket empty, the destructor has nothing left to do for this session.
    s.dir.clear();
    s.socket.clear();
    return s;
  }
  s.name = name;
  return s;
}

void TmuxResize(TmuxSession& s, int cols, int rows) {
  if (s.name.empty()) return;
  RunTmux(s, {"resize-window", "-t", s.name, "-x", std::to_string(cols), "-y", std::to_string(rows)}, nullptr);
  // TmuxCaptureLines pads and limits its result by these fields, so they must follow the window.
  s.cols = cols;
  s.rows = rows;
}

void TmuxSend(TmuxSession& s, const std::string& keys) {
  if (s.name.empty() || keys.empty()) return;
  // The "--" ends the options, so that a text such as "-" is typed and not parsed.
  RunTmux(s, {"send-keys", "-t", s.name, "-l", "--", keys}, nullptr);
}

void TmuxSendKey(TmuxSession& s, const std::string& tmuxKeyName) {
  if (s.name.empty()) return;
  // Without -l tmux looks the argument up as a key name: "M-x" arrives as Alt-X, not as three
  // characters.
  RunTmux(s, {"send-keys", "-t", s.name, tmuxKeyName}, nullptr);
}

std::vector<std::string> TmuxCaptureLines(TmuxSession& s) {
  std::vector<std::string> lines;
  if (s.name.empty()) return lines;
  std::string out;
  if (RunTmux(s, {"capture-pane", "-p", "-N", "-t", s.name}, &out) != 0) return lines;
  std::stringstream in(out);
  std::string line;
  while (std::getline(in, line) && (int)lines.size() < s.rows) {
    size_t glyphs = Glyphs(line).size();
    // The padding counts glyphs, not bytes: a row holding just "┌─" is 6 bytes but 2 columns, and
    // gets 78 blanks in an 80-column pane.
    if ((int)glyphs < s.cols) line.append((size_t)s.cols - glyphs, ' ');
    lines.push_back(line);
  }
  while ((int)lines.size() < s.rows) lines.push_back(std::string((size_t)s.cols, ' '));
  return lines;
}

std::string TmuxCapture(TmuxSession& s) {
  std::string text;
  for (const std::string& line : TmuxCaptureLines(s)) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

std::string TmuxCellAt(const std::vector<std::string>& lines, int row, int col) {
  if (row < 0 || row >= (int)lines.size() || col < 0) return "";
  // Columns must be counted in glyphs because a byte index goes astray after the first frame
  // character: column 1 of "┌─" starts at byte 3.
  std::vector<std::string> glyphs = Glyphs(lines[(size_t)row]);
  if (col >= (int)glyphs.size()) return "";
  return glyphs[(size_t)col];
}

std::string TmuxTextAt(const std::vector<std::string>& lines, int row, int col, int count) {
  if (row < 0 || row >= (int)lines.size() || col < 0) return "";
  std::vector<std::string> glyphs = Glyphs(lines[(size_t)row]);
  std::string out;
  // A range running past the end of the row gives a shorter text, not an error.
  for (int i = col; i < col + count && i < (int)glyphs.size(); i++) out += glyphs[(size_t)i];
  return out;
}

namespace {

// The condition is tested before the clock, so it runs at least once even with a timeout of 0, and
// once more after the last sleep. A running check is not interrupted, so the total can exceed
// timeoutMs.
template <typename Pred>
bool PollUntil(int timeoutMs, Pred done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

bool TmuxWaitFor(TmuxSession& s, const std::string& text, int timeoutMs, int row) {
  // Captured rows are joined with line breaks, so a text that wraps onto a second row is not
  // found.
  if (row < 0) return PollUntil(timeoutMs, [&] { return TmuxCapture(s).find(text) != std::string::npos; });
  return PollUntil(timeoutMs, [&] {
    std::vector<std::string> lines = TmuxCaptureLines(s);
    return row < (int)lines.size() && lines[(size_t)row].find(text) != std::string::npos;
  });
}

bool TmuxWaitGone(TmuxSession& s, const std::string& text, int timeoutMs) {
  return PollUntil(timeoutMs, [&] { return TmuxCapture(s).find(text) == std::string::npos; });
}

std::string TmuxWaitQuiet(TmuxSession& s, int quietMs, int timeoutMs) {
  std::string last = TmuxCapture(s);
  auto stableSince = std::chrono::steady_clock::now();
  PollUntil(timeoutMs, [&] {
    std::string now = TmuxCapture(s);
    auto t = std::chrono::steady_clock::now();
    if (now != last) {
      last = now;
      // Every change restarts the quiet period: with quietMs 200 and a last change seen at 150 ms,
      // the wait ends at about 350 ms.
      stableSince = t;
      return false;
    }
    return t - stableSince >= std::chrono::milliseconds(quietMs);
  });
  return last;
}

bool TmuxWaitForRow(TmuxSession& s, int row, const std::string& text, int timeoutMs) {
  // The length is taken in glyphs to match TmuxTextAt; a text of 5 glyphs is compared with columns
  // 0 to 4, and the rest of the row is ignored.
  size_t glyphs = Glyphs(text).size();
  return PollUntil(timeoutMs, [&] { return TmuxTextAt(TmuxCaptureLines(s), row, 0, (int)glyphs) == text; });
}

int TmuxWaitExit(TmuxSession& s, int timeoutMs) {
  if (s.dir.empty()) return -1;
  std::string path = s.dir + "/status";
  // No shell exit status is negative, so -1 cannot be mistaken for one. The status file stays in
  // place, so a later call gives the same answer.
  int status = -1;
  PollUntil(timeoutMs, [&] {
    if (access(path.c_str(), R_OK) != 0) return false;
    std::string text = ReadSmallFile(path);
    if (text.empty()) return false;
    status = std::atoi(text.c_str());
    return true;
  });
  return status;
}

int TmuxPid(TmuxSession& s) {
  if (s.dir.empty()) return 0;
  std::string path = s.dir + "/pid";
  int pid = 0;
  PollUntil(2000, [&] {
    std::string text = ReadSmallFile(path);
    // atoi gives 0 for empty text, so polling goes on while the pid file is absent or still empty.
    pid = std::atoi(text.c_str());
    return pid > 0;
  });
  return pid;
}

std::string TmuxFormat(TmuxSession& s, const std::string& format) {
  if (s.name.empty()) return "";
  std::string out;
  if (RunTmux(s, {"display-message", "-p", "-t", s.name, format}, &out) != 0) return "";
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

void TmuxKill(TmuxSession& s) {
  // The server must be told to end while its socket still exists, so this comes before the
  // directory is removed.
  if (!s.socket.empty()) RunTmux(s, {"kill-server"}, nullptr);
  if (!s.dir.empty()) {
    std::error_code ec;
    // The error_code form reports failure without throwing, which matters because this also runs
    // from the destructor and the noexcept move assignment.
    std::filesystem::remove_all(s.dir, ec);
  }
  s.dir.clear();
  s.socket.clear();
  s.name.clear();
}

bool WriteDemoNode(const std::string& home) {
  // The path goes into the shell command as it stands, so it must not contain blanks or shell
  // characters.
  std::string demo = std::string(KELPO_BUILD_DIR) + "/demo/kelpo_demo " + home + " >/dev/null";
  return system(demo.c_str()) == 0;
}

// The order of the two waits matters: before the list is drawn, the blank counts are missing as
// well and would pass as filled in. Each wait may take kTmuxWait, so a failing start can last
// about 10 s.
TmuxSession TmuxStartOnNode(const std::string& home, const std::vector<std::string>& env, int cols, int rows) {
  TmuxSession s = TmuxStart(std::string(KELPO_BINARY) + " -c" + home, cols, rows, home, env);
  if (s.name.empty()) return s;
  // The area list, then its counts: the start-up scan has filled them in.
  if (!TmuxWaitFor(s, "SYSOP.CHAT", kTmuxWait) || !TmuxWaitGone(s, "      -      -", kTmuxWait)) {
    ADD_FAILURE() << "the area list with its counts did not show:\n" << TmuxCapture(s);
    // Killing the session empties its name, which tells the caller that the start failed. The
    // capture for the message has to be taken first.
    TmuxKill(s);
  }
  return s;
}

TmuxSession TmuxStartOnDemo(const std::string& home, const std::vector<std::string>& env) {
  // A failed generator gives an empty session without recording a test failure, so the caller has
  // to check name.
  if (!WriteDemoNode(home)) return TmuxSession();
  return TmuxStartOnNode(home, env);
}
