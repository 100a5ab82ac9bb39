// The key reader, the one place where waiting screens learn about resizes
// and leave requests. The handlers only set flags; this turns them into the
// two extra key codes, and keeps the terminal's too-small state.
#include <algorithm>
#include <string>

#include "platform/keys.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/platform_internal.h"

namespace {

// An orderly leave reads TERM_KEY_LEAVE a few times while the screens
// unwind; a loop that ignores it would read it for ever.
constexpr int kMaxLeaveReads = 1000;
constexpr int kAltX = 0x12D;
constexpr int kEsc = 27;

struct KeyReader {
  bool tooSmall = false;
  int termRows = 0, termCols = 0;
  int leaveReads = 0;
  long resizes = 0;
  bool resizeToDeliver = false;  // seen by TermKeyWaiting, not yet read
};

KeyReader reader;

// The leave key, with Esc between: a loop that knows only Esc ends as well,
// one read later.
int LeaveKey() {
  if (++reader.leaveReads > kMaxLeaveReads) {
    int sig = LeaveSignal();
    FatalExit("the program did not leave when asked to", sig ? 128 + sig : 254);
  }
  return reader.leaveReads % 2 ? TERM_KEY_LEAVE : kEsc;
}

void ShowTooSmall() {
  if (!TermIsHeadless()) TtyShowTooSmall(TermTooSmallText());
}

// Takes the terminal's new size. True when the screens must repaint: the
// size is usable and differs from the cell buffer's, or the terminal was too
// small until now.
bool ApplySize(int rows, int cols) {
  reader.termRows = rows;
  reader.termCols = cols;
  if (rows < MIN_SCREEN_ROWS || cols < MIN_SCREEN_COLS) {
    // The cell buffer keeps the last usable size, so screens that still
    // paint (a leave unwinding) never lay out for less than they need.
    reader.tooSmall = true;
    ShowTooSmall();
    return false;
  }
  bool wasTooSmall = reader.tooSmall;
  reader.tooSmall = false;
  if (!wasTooSmall && rows == screenRows && cols == screenCols) return false;
  ResizeCellBuffer(rows, cols);
  TermRepaintAll();
  reader.resizes++;
  return true;
}

// A key seen while the terminal is too small: only Alt-X counts.
void KeyWhileTooSmall(int key) {
  if (key == kAltX) RequestLeave(0);
}

// Keys of a detached screen; with none installed and no terminal open, Esc,
// which every loop knows to leave by.
int ReadDetached() {
  for (;;) {
    if (LeaveRequested()) return LeaveKey();
    DetachedScreen* detached = Detached();
    if (!detached) return kEsc;
    int key = detached->NextKey();
    if (key == TERM_KEY_RESIZE) {
      int rows = 0, cols = 0;
      if (detached->TakeResize(&rows, &cols) && ApplySize(rows, cols)) return TERM_KEY_RESIZE;
      continue;
    }
    if (reader.tooSmall) {
      KeyWhileTooSmall(key);
      continue;
    }
    return key;
  }
}

// Looks at a SIGWINCH (or a terminal given back by a child). True when it
// gave a size to repaint for.
bool TakeResize() {
  if (!TakeResizeSignal()) return false;
  int rows = 0, cols = 0;
  TtyReadSize(&rows, &cols);
  return ApplySize(rows, cols);
}

}  // namespace

namespace {
long keysRead = 0;
}  // namespace

int TermReadKey() {
  ++keysRead;
  if (!TtyIsOpen()) return ReadDetached();
  TermPresent();
  for (;;) {
    if (LeaveRequested()) return LeaveKey();
    if (reader.resizeToDeliver) {
      reader.resizeToDeliver = false;
      return TERM_KEY_RESIZE;
    }
    if (TakeResizeSignal()) {
      int rows = 0, cols = 0;
      TtyReadSize(&rows, &cols);
      if (ApplySize(rows, cols)) return TERM_KEY_RESIZE;
      continue;
    }
    int key = TtyNextKey(-1);
    if (key < 0) continue;
    if (reader.tooSmall) {
      KeyWhileTooSmall(key);
      continue;
    }
    return key;
  }
}

bool TermKeyWaiting() {
  if (LeaveRequested()) return true;
  if (!TtyIsOpen()) return Detached() && Detached()->KeyWaiting();
  TermPresentIfDue();
  // A resize counts as a key: a long operation applies it at this poll.
  if (reader.resizeToDeliver) return true;
  if (TakeResize()) {
    reader.resizeToDeliver = true;
    return true;
  }
  return TtyKeyWaiting() || LeaveRequested();
}

bool TermTooSmall() { return reader.tooSmall; }

std::string TermTooSmallText() {
  std::string need = std::to_string(MIN_SCREEN_COLS) + "x" + std::to_string(MIN_SCREEN_ROWS);
  std::string now = std::to_string(reader.termCols) + "x" + std::to_string(reader.termRows);
  std::string text = "Kelpo needs a terminal of at least " + need + "; this one is " + now + ".";
  // A very narrow terminal still shows the sizes whole.
  if ((int)text.size() > reader.termCols) text = "Needs " + need + ", is " + now;
  return text;
}

long TermResizeCount() { return reader.resizes; }

long TermKeyReads() { return keysRead; }

void ResetKeyReader() { reader = KeyReader{}; }
