// The real terminal, through ncursesw. The only file that talks to curses.
//
// The cell buffer is the truth; TermPresent copies the cells that changed
// since the last present into curses, which sends the terminal only the
// difference. Keys are read straight from stdin and decoded by DecodeKey.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>
// term.h defines a macro for every terminfo capability; keep the ones that
// collide with ordinary words out of this file.
#undef lines
#undef columns

#include <iconv.h>
#include <langinfo.h>
#include <termios.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <cwchar>
#include <deque>
#include <unordered_map>
#include <vector>

#include "platform/charset.h"
#include "platform/keys.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/platform_internal.h"

namespace {

// How long a lone ESC waits for the rest of a sequence before it counts as the
// Esc key. Sequences from one key press arrive together, even over ssh; the
// ESCDELAY variable sets another delay, as it does for other curses programs.
constexpr int kEscDelayMs = 25;
constexpr int kMaxEscDelayMs = 10000;
int escDelayMs = kEscDelayMs;
// Long operations present at most this often.
constexpr long kPresentIntervalMs = 50;

struct Terminal {
  SCREEN* screen = nullptr;
  bool open = false;
  bool utf8 = true;
  bool color = false;
  bool colors16 = false;
  bool keypadMode = false;
  std::vector<Cell> shown;  // what curses holds for each cell
  bool shownValid = false;
  int cursorRow = 0, cursorCol = 0, cursorShape = 2;
  int shownShape = -1;
  short pairs[16 * 8] = {};  // curses pair of each (fg, bg); 0: not made yet
  short nextPair = 1;
  cchar_t templates[256];
  bool templateMade[256] = {};
  std::string input;       // raw bytes not yet decoded
  std::deque<int> keys;    // decoded keys not yet read
  bool inputGone = false;
  termios modes{};         // the terminal's modes before curses changed them
  bool modesKnown = false;
  long lastInputMs = 0;
  long lastPresentMs = 0;
};

Terminal tty;
DetachedScreen* detachedScreen = nullptr;

long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey).
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short PairFor(int fg, int bg) {
  short& slot = tty.pairs[fg * 8 + bg];
  if (slot) return slot;
  short cfg = (short)(kPcToCurses[fg & 7] + (fg >= 8 && tty.colors16 ? 8 : 0));
  short cbg = kPcToCurses[bg];
  if (cfg == COLOR_WHITE && cbg == COLOR_BLACK) return 0;  // the default pair
  if (tty.nextPair >= COLOR_PAIRS) return 0;
  init_pair(tty.nextPair, cfg, cbg);
  slot = tty.nextPair++;
  return slot;
}

// Under a locale that is not UTF-8: the character itself when the locale's
// charset has it, else a printable ASCII stand-in. Decided once per character.
char32_t LocaleCharacter(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return ch;
  static std::unordered_map<char32_t, char32_t> known;
  auto it = known.find(ch);
  if (it != known.end()) return it->second;
  char32_t shown = '?';
  char bytes[MB_LEN_MAX];
  mbstate_t state{};
  int cp437 = UnicodeToCp437(ch);
  if (ch >= 0x80 && wcrtomb(bytes, (wchar_t)ch, &state) == 1 && (unsigned char)bytes[0] >= 0x80) {
    shown = ch;
  } else if (cp437 >= 0) {
    shown = (char32_t)(unsigned char)Cp437ToAscii((uint8_t)cp437);
  } else if (iconv_t cd = iconv_open("ASCII//TRANSLIT", "UTF-32LE"); cd != (iconv_t)-1) {
    uint32_t in = (uint32_t)ch;
    char* inp = (char*)&in;
    size_t inLeft = 4;
    char out[8];
    char* outp = out;
    size_t outLeft = sizeof out;
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != (size_t)-1 && outp - out == 1 && out[0] >= 0x20 &&
        out[0] < 0x7F)
      shown = (char32_t)out[0];
    iconv_close(cd);
  }
  known.emplace(ch, shown);
  return shown;
}

// The curses cell for a screen cell. Attribute and colour pair come from
// a per-attribute template made once with setcchar; only the glyph differs.
cchar_t CursesCell(Cell cell) {
  if (!tty.templateMade[cell.attr]) {
    int fg = cell.attr & 0x0F, bg = (cell.attr >> 4) & 7;
    attr_t attrs = A_NORMAL;
    short pair = 0;
    if (tty.color) {
      pair = PairFor(fg, bg);
      if (fg >= 8 && !tty.colors16) attrs |= A_BOLD;
    } else {
      if (fg >= 8) attrs |= A_BOLD;
      // Light backgrounds (grey, cyan, brown) mark bars and boxes.
      if (bg == 7 || bg == 3 || bg == 6) attrs |= A_REVERSE;
    }
    if (cell.attr & 0x80) attrs |= A_BLINK;
    wchar_t blank[2] = {L' ', 0};
    setcchar(&tty.templates[cell.attr], blank, attrs, pair, nullptr);
    tty.templateMade[cell.attr] = true;
  }
  cchar_t cc = tty.templates[cell.attr];
  cc.chars[0] = (wchar_t)(tty.utf8 ? cell.ch : (uint32_t)LocaleCharacter(cell.ch));
  return cc;
}

void KeypadTransmit(bool on) {
  char* cap = tigetstr(on ? (char*)"smkx" : (char*)"rmkx");
  if (cap && cap != (char*)-1) putp(cap);
  tty.keypadMode = on;
}

void RestoreTerminal() {
  if (!tty.open) return;
  if (tty.keypadMode) KeypadTransmit(false);
  curs_set(1);
  endwin();
  tty.open = false;
  ForgetTerminalRestore();
}

void AppendCap(std::string& out, const char* name) {
  char* cap = tigetstr((char*)name);
  if (cap && cap != (char*)-1) out += cap;
}

// What endwin would send, prepared for the fatal path, which cannot call
// curses: keypad back to normal, attributes off, cursor shown on the last
// row, the normal screen back. Made again when the size changes.
void PrepareFatalRestore() {
  std::string bytes;
  AppendCap(bytes, "rmkx");
  AppendCap(bytes, "sgr0");
  AppendCap(bytes, "cnorm");
  char* cup = tigetstr((char*)"cup");
  if (cup && cup != (char*)-1) {
    if (char* at = tiparm(cup, LINES - 1, 0)) bytes += at;
  }
  bytes += "\r\n";
  AppendCap(bytes, "rmcup");
  SaveTerminalRestore(tty.modesKnown ? &tty.modes : nullptr, bytes.data(), bytes.size());
}

void AtExitRestore() { RestoreTerminal(); }

// The size the terminal reports, as curses will see it.
bool TerminalSize(int* rows, int* cols) {
  *rows = *cols = 0;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    *rows = ws.ws_row;
    *cols = ws.ws_col;
  } else {
    *rows = tigetnum((char*)"lines");
    *cols = tigetnum((char*)"cols");
  }
  if (const char* env = getenv("LINES"); env && atoi(env) > 0) *rows = atoi(env);
  if (const char* env = getenv("COLUMNS"); env && atoi(env) > 0) *cols = atoi(env);
  return *rows > 0 && *cols > 0;
}

// Reads what stdin has (waiting up to timeoutMs, -1 for ever) and decodes it
// into tty.keys. Returns false when the terminal is gone.
bool ReadInput(int timeoutMs) {
  pollfd pfd[2] = {{STDIN_FILENO, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
  int ready = poll(pfd, WakeFd() >= 0 ? 2 : 1, timeoutMs);
  if (ready < 0) return errno == EINTR;
  if (ready > 0 && (pfd[1].revents & POLLIN)) {
    // A signal: the caller looks at its flags before waiting again.
    DrainWake();
    return true;
  }
  if (ready > 0) {
    char buf[256];
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    tty.input.append(buf, (size_t)n);
    tty.lastInputMs = NowMs();
  }
  bool timedOut = !tty.input.empty() && NowMs() - tty.lastInputMs >= escDelayMs;
  for (;;) {
    int key = DecodeKey(tty.input, timedOut);
    if (key < 0) break;
    tty.keys.push_back(key);
  }
  if (TakeRefusedKeys() > 0) beep();
  return true;
}

// The terminal is gone (hang-up, closed pty): leave the way a SIGHUP does, so
// that the visit's lastread and the echolog are still stored.
void InputGone() {
  tty.input.clear();
  tty.inputGone = true;
  RequestLeave(SIGHUP);
}

}  // namespace

bool TermOpen(std::string* error) {
  if (tty.open) return true;
  std::string dummy;
  if (!error) error = &dummy;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    *error = "Kelpo needs a terminal: standard input and output must not be redirected.";
    return false;
  }
  setlocale(LC_ALL, "");
  const char* name = getenv("TERM");
  if (!name || !*name) {
    *error = "Kelpo needs to know the terminal type, but TERM is not set.";
    return false;
  }
  int status = 0;
  if (setupterm((char*)name, STDOUT_FILENO, &status) != OK) {
    *error = std::string("The terminal type \"") + name + "\" is not known to terminfo.";
    return false;
  }
  char* cup = tigetstr((char*)"cup");
  if (!cup || cup == (char*)-1) {
    del_curterm(cur_term);
    *error = std::string("The terminal type \"") + name + "\" cannot place the cursor; Kelpo needs one that can.";
    return false;
  }
  int rows = 0, cols = 0;
  bool known = TerminalSize(&rows, &cols);
  del_curterm(cur_term);
  if (!known || rows < 25 || cols < 80) {
    *error = "Kelpo needs a terminal of at least 80x25; this one is " + std::to_string(cols) + "x" +
             std::to_string(rows) + ".";
    return false;
  }

  // Our own handlers first, so that curses does not put its own in place.
  InstallSignalHandlers();
  tty.modesKnown = tcgetattr(STDIN_FILENO, &tty.modes) == 0;
  escDelayMs = kEscDelayMs;
  if (const char* env = getenv("ESCDELAY"); env && *env) {
    char* end = nullptr;
    long value = strtol(env, &end, 10);
    if (end && *end == '\0' && value >= 0 && value <= kMaxEscDelayMs) escDelayMs = (int)value;
  }

  SetLinuxConsoleKeys(strncmp(name, "linux", 5) == 0);
  tty.screen = newterm((char*)name, stdout, stdin);
  if (!tty.screen) {
    *error = std::string("The terminal type \"") + name + "\" cannot be used.";
    return false;
  }
  static bool hooked = false;
  if (!hooked) atexit(AtExitRestore);
  hooked = true;
  tty.open = true;
  detachedScreen = nullptr;
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  meta(stdscr, TRUE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  idlok(stdscr, FALSE);
  tty.utf8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  SetTerminalCharset(nl_langinfo(CODESET));
  tty.color = has_colors();
  if (tty.color) {
    start_color();
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    tty.colors16 = COLORS >= 16;
  }
  memset(tty.pairs, 0, sizeof tty.pairs);
  memset(tty.templateMade, 0, sizeof tty.templateMade);
  tty.nextPair = 1;
  // Application keypad mode makes grey + and - distinguishable from the keys
  // on the main block.
  KeypadTransmit(true);

  ResizeCellBuffer(LINES, COLS);
  tty.shown.assign((size_t)LINES * COLS, Cell{});
  tty.shownValid = false;
  tty.shownShape = -1;
  tty.cursorShape = 2;
  tty.input.clear();
  tty.keys.clear();
  tty.inputGone = false;
  ResetKeyReader();
  clearok(curscr, TRUE);
  PrepareFatalRestore();
  return true;
}

void TermOpenDetached(int rows, int cols, DetachedScreen* screen) {
  TermClose();
  detachedScreen = screen;
  ResetKeyReader();
  ClearLeaveRequest();
  ResizeCellBuffer(rows, cols);
}

DetachedScreen* Detached() { return detachedScreen; }

bool TermIsHeadless() { return detachedScreen != nullptr; }

void TermClose() {
  RestoreTerminal();
  if (tty.screen) {
    delscreen(tty.screen);
    tty.screen = nullptr;
  }
}

void TermPresent() {
  if (!tty.open || TermTooSmall()) return;
  const Cell* cells = ScreenBuffer();
  int rows = screenRows < LINES ? screenRows : LINES;
  int cols = screenCols < COLS ? screenCols : COLS;
  if (tty.shown.size() != (size_t)screenRows * screenCols) {
    tty.shown.assign((size_t)screenRows * screenCols, Cell{});
    tty.shownValid = false;
  }
  // Runs of changed cells go to curses one run at a time; curses then sends
  // the terminal only what differs from what it shows.
  std::vector<cchar_t> run((size_t)cols);
  for (int r = 0; r < rows; r++) {
    const Cell* row = cells + (size_t)r * screenCols;
    Cell* shown = tty.shown.data() + (size_t)r * screenCols;
    int c = 0;
    while (c < cols) {
      if (tty.shownValid && shown[c].ch == row[c].ch && shown[c].attr == row[c].attr) {
        c++;
        continue;
      }
      int start = c;
      while (c < cols && !(tty.shownValid && shown[c].ch == row[c].ch && shown[c].attr == row[c].attr)) {
        run[(size_t)(c - start)] = CursesCell(row[c]);
        shown[c] = row[c];
        c++;
      }
      mvwadd_wchnstr(stdscr, r, start, run.data(), c - start);
    }
  }
  tty.shownValid = true;
  if (tty.cursorShape != tty.shownShape) {
    static const int kCursSet[3] = {0, 2, 1};
    curs_set(kCursSet[tty.cursorShape]);
    tty.shownShape = tty.cursorShape;
  }
  int row = tty.cursorRow, col = tty.cursorCol;
  if (row < 0) row = 0;
  if (row >= rows) row = rows - 1;
  if (col < 0) col = 0;
  if (col >= cols) col = cols - 1;
  wmove(stdscr, row, col);
  wnoutrefresh(stdscr);
  doupdate();
  tty.lastPresentMs = NowMs();
}

void TermPresentIfDue() {
  if (tty.open && NowMs() - tty.lastPresentMs >= kPresentIntervalMs) TermPresent();
}

void TermRepaintAll() {
  tty.shownValid = false;
  if (tty.open) clearok(curscr, TRUE);
}

void TermSetCursorPos(int row, int col) {
  tty.cursorRow = row;
  tty.cursorCol = col;
  if (detachedScreen) detachedScreen->CursorMoved(row, col, tty.cursorShape);
}

void TermSetCursorShape(int shape) {
  if (shape < 0 || shape > 2) shape = 2;
  tty.cursorShape = shape;
  if (detachedScreen) detachedScreen->CursorMoved(tty.cursorRow, tty.cursorCol, shape);
}

void TermBeep() {
  if (detachedScreen) {
    detachedScreen->Beep();
    return;
  }
  if (!tty.open) return;
  beep();
}

void TermSuspend() {
  if (!tty.open) return;
  if (tty.keypadMode) KeypadTransmit(false);
  def_prog_mode();
  endwin();
}

void TermResume() {
  if (!tty.open) return;
  reset_prog_mode();
  KeypadTransmit(true);
  tty.shownShape = -1;
  // The user may have resized the terminal while the child had it.
  NoteResize();
  TermRepaintAll();
  TermPresent();
}

bool TtyIsOpen() { return tty.open; }

int TtyNextKey(int timeoutMs) {
  if (!tty.keys.empty()) {
    int key = tty.keys.front();
    tty.keys.pop_front();
    return key;
  }
  if (tty.inputGone) return -1;
  // Bytes held back by the ESC delay wait only as long as the delay.
  if (!tty.input.empty() && (timeoutMs < 0 || timeoutMs > escDelayMs)) timeoutMs = escDelayMs;
  if (!ReadInput(timeoutMs)) {
    InputGone();
    return -1;
  }
  if (tty.keys.empty()) return -1;
  int key = tty.keys.front();
  tty.keys.pop_front();
  return key;
}

bool TtyKeyWaiting() {
  if (tty.keys.empty() && !tty.inputGone && !ReadInput(0)) InputGone();
  // Bytes still held back by the ESC delay (a lone ESC) are a key as well;
  // reading it waits out the delay.
  return !tty.keys.empty() || !tty.input.empty();
}

void TtyReadSize(int* rows, int* cols) {
  if (!TerminalSize(rows, cols)) {
    *rows = LINES;
    *cols = COLS;
    return;
  }
  if (*rows != LINES || *cols != COLS) {
    resizeterm(*rows, *cols);
    tty.shown.assign((size_t)screenRows * screenCols, Cell{});
    tty.shownValid = false;
    clearok(curscr, TRUE);
    PrepareFatalRestore();
  }
}

void TtyShowTooSmall(const std::string& text) {
  if (!tty.open) return;
  werase(stdscr);
  int row = LINES / 2;
  int width = (int)text.size() < COLS ? (int)text.size() : COLS;
  mvwaddnstr(stdscr, row, (COLS - width) / 2, text.c_str(), width);
  curs_set(0);
  tty.shownShape = -1;
  tty.shownValid = false;
  clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
}
