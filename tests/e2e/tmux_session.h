// Drives the real kelpo binary in a detached tmux pane: start a command at a
// given size, send keys, read the pane back as UTF-8 text, wait for text or
// for the command's exit status.
//
// Every session runs its own tmux server on a private socket inside its own
// temporary directory, so tests run in parallel and never touch the user's
// tmux. The command runs under a small wrapper shell that records its process
// id and its exit status; the pane stays after the command ended
// (remain-on-exit) so the last screen can still be read.
//
//   TmuxSession s = TmuxStart(std::string(KELPO_BINARY) + " -p -c" + dir, 80, 25, dir, {});
//   ASSERT_TRUE(TmuxWaitFor(s, "Press a key", 5000)) << TmuxCapture(s);
//   TmuxSendKey(s, "Enter");
//   EXPECT_EQ(TmuxWaitExit(s, 5000), 0);
#pragma once

#include <string>
#include <vector>

// How long a test waits for the screen to show a text (milliseconds): the
// usual wait, and the one of a path that runs an editor or a tosser.
constexpr int kTmuxWait = 5000;
constexpr int kTmuxSlowWait = 10000;

struct TmuxSession {
  std::string dir;     // private directory: socket, wrapper scripts, status
  std::string socket;  // tmux -S path
  std::string name;    // session name
  int cols = 0;
  int rows = 0;

  TmuxSession() = default;
  TmuxSession(TmuxSession&& other) noexcept;
  TmuxSession& operator=(TmuxSession&& other) noexcept;
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;
  ~TmuxSession();  // TmuxKill
};

// Starts `command` (a /bin/sh command line; make it a simple command so that
// TmuxPid names the program itself) in a cols x rows pane, in directory
// `cwd`. `env` holds "NAME=value" entries set for the command on top of the
// defaults TERM=tmux-256color and LANG=C.UTF-8 (LC_ALL unset); an entry
// "NAME=" with nothing after '=' unsets NAME. Returns a session with empty
// `name` when tmux could not start.
TmuxSession TmuxStart(const std::string& command, int cols, int rows, const std::string& cwd,
                      const std::vector<std::string>& env = {});

// Gives the window (and so the pane and the command's terminal) a new size.
void TmuxResize(TmuxSession& s, int cols, int rows);

// Literal text, byte for byte (send-keys -l).
void TmuxSend(TmuxSession& s, const std::string& keys);
// One key by its tmux name: "Enter", "Escape", "Down", "PageDown", "F1",
// "M-x", "C-Left", "BTab" ...
void TmuxSendKey(TmuxSession& s, const std::string& tmuxKeyName);

// The visible pane, one line per row joined with '\n', every row padded with
// blanks to the pane width (UTF-8).
std::string TmuxCapture(TmuxSession& s);
std::vector<std::string> TmuxCaptureLines(TmuxSession& s);
// The glyph (UTF-8) at a 0-based row and column of a capture; "" outside.
// Counts one column per code point, which holds for the narrow glyphs kelpo
// draws (CP437 maps to narrow characters).
std::string TmuxCellAt(const std::vector<std::string>& lines, int row, int col);
// `count` glyphs from (row, col) of a capture, as UTF-8.
std::string TmuxTextAt(const std::vector<std::string>& lines, int row, int col, int count);

// Polls the pane until `text` appears anywhere in it, or, with a row, in
// that row (so that text left from the previous screen elsewhere does not
// end the wait); false on timeout.
bool TmuxWaitFor(TmuxSession& s, const std::string& text, int timeoutMs, int row = -1);
// Polls until `text` is no longer on the pane; false on timeout.
bool TmuxWaitGone(TmuxSession& s, const std::string& text, int timeoutMs);
// Polls until the pane has not changed for `quietMs` (a repaint that the
// terminal received in pieces is complete); returns the last capture, also
// on timeout.
std::string TmuxWaitQuiet(TmuxSession& s, int quietMs, int timeoutMs);
// Polls until `row` reads exactly `text` from column 0 (`text` as long as the
// part of the row compared); false on timeout.
bool TmuxWaitForRow(TmuxSession& s, int row, const std::string& text, int timeoutMs);
// The exit status of the command as the shell reports it (128 + n after
// signal n), or -1 when it has not ended within the timeout.
int TmuxWaitExit(TmuxSession& s, int timeoutMs);

// The demo node written into HOME by the generator run-demo uses; false
// when the generator failed.
bool WriteDemoNode(const std::string& home);
// The real binary started on the node in HOME (a demo node, maybe changed
// by the test) in a pane of `cols` x `rows` (with `env` as for TmuxStart)
// and waited for until its area list shows with the counts of the start-up
// scan. An empty `name` when it did not.
TmuxSession TmuxStartOnNode(const std::string& home, const std::vector<std::string>& env = {}, int cols = 80,
                            int rows = 25);
// Both: a fresh demo node and the program on it in 80x25.
TmuxSession TmuxStartOnDemo(const std::string& home, const std::vector<std::string>& env = {});
// Process id of the command (0 when not known yet; waits up to 2 s for it).
int TmuxPid(TmuxSession& s);

// A tmux format evaluated for the pane (display-message -p), e.g.
// "#{alternate_on}", "#{cursor_flag}", "#{keypad_flag}", "#{cursor_x}".
std::string TmuxFormat(TmuxSession& s, const std::string& format);

// Ends the tmux server and removes the private directory. Safe to repeat.
void TmuxKill(TmuxSession& s);
