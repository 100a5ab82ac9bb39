// The Linux layer under everything: the cell buffer and the terminal that
// shows it, key decoding, the code page, memory that never fails, sleeping.
//
// Nothing but terminal.cpp talks to curses. Every screen primitive writes into
// the cell buffer; TermPresent() shows it. In headless mode (tests) keys come
// from a queue that the test fills and presenting does nothing.
//
//   cell_buffer.cpp    the cell buffer, its size, reading it back as text
//   terminal.cpp       the real terminal through ncursesw, its size, restore
//   key_reader.cpp     TermReadKey: keys, resizes, the too-small state, leaving
//   signals.cpp        signal handlers (flags only), the fatal way out
//   key_decoder.cpp    terminal bytes to PC key codes
//   cp437.cpp          glyphs of the code page, Unicode back to bytes
//   headless.cpp       the detached screen of the tests: key queue, counters
//   sleep.cpp          pauses (counted only when headless)
//   memory.cpp         allocation that never fails, the out-of-memory exit
//   child_process.cpp  programs and command lines run on the handed-over terminal
//   files.cpp          whole-file replacement through a temporary file
//   user_files.cpp     files the user names: ~ expanded, planted links refused
//   file_io.cpp        whole-buffer reads and writes, interrupted calls retried
//   executable.cpp     the directory of the running binary
//   charset.cpp        the local code page and conversions of mail text
//   format_text.cpp    Format: printf into a std::string
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Formats into a std::string (printf rules).
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// One screen cell: the Unicode character it shows and a PC attribute (fg 0-3,
// bg 4-6, blink 7). Text reaches it from the local code page and marks
// (frames, lines, arrows) from code page 437, both through the print
// primitives.
struct Cell {
  char32_t ch = ' ';
  uint8_t attr = 7;
};

extern int screenRows;
extern int screenCols;

// The cell buffer, screenRows * screenCols cells, row-major.
Cell* ScreenBuffer();
inline Cell& CellAt(int row, int col) { return ScreenBuffer()[row * screenCols + col]; }

// The cell buffer as it was before the last resize (what the screens showed
// at the old size), with its size; nullptr before any resize.
const Cell* PreviousScreenBuffer(int* rows, int* cols);

// The smallest terminal the screens are laid out for.
constexpr int MIN_SCREEN_ROWS = 25;
constexpr int MIN_SCREEN_COLS = 80;

// Real terminal. On failure returns false and puts a
// plain message for the user into *error (terminal too small, not a tty,
// unknown TERM); the terminal is left as it was.
bool TermOpen(std::string* error);
// Tests: a detached screen of the given size.
void TermOpenHeadless(int rows, int cols);
bool TermIsHeadless();
// Restores the terminal (leaves curses mode). Safe to call twice.
void TermClose();
// Shows the cell buffer, cursor position and cursor shape on the terminal.
void TermPresent();
// TermPresent, but at most every 50 ms: long operations call it between
// steps so that their progress shows.
void TermPresentIfDue();
// Marks the whole terminal as unknown so the next TermPresent repaints all.
void TermRepaintAll();
void TermSetCursorPos(int row, int col);
// 0 hidden, 1 block (very visible), 2 underline (normal).
void TermSetCursorShape(int shape);
void TermBeep();
// Around a child process that uses the terminal: leave curses mode, and come
// back with a full repaint.
void TermSuspend();
void TermResume();

// Keys. Codes: 1-255 characters in the local code page, 0x100 + PC scan code
// for extended keys, and the two below. A typed character the local code page
// lacks is refused with a beep. TermReadKey presents the screen first and
// waits.
//
// TERM_KEY_RESIZE: the terminal changed size; screenRows and screenCols hold
// the new size and the cell buffer is blank: whoever waits repaints. While
// the terminal is smaller than 80x25 nothing is delivered: the terminal shows
// one centred line saying so, keys are dropped, and Alt-X asks to leave.
//
// TERM_KEY_LEAVE: the program is asked to leave (SIGTERM, SIGHUP, SIGINT, the
// terminal gone, Alt-X while too small). Every later read gives it again,
// with an Esc between each two (for loops that know only Esc), so each screen
// and box unwinds the way Alt-X and Esc do until the main loop ends;
// TermKeyWaiting is true from then on.
constexpr int TERM_KEY_RESIZE = 0x200;
constexpr int TERM_KEY_LEAVE = 0x201;
int TermReadKey();
bool TermKeyWaiting();
// True while the terminal is too small for the screens.
bool TermTooSmall();
// The line shown while it is.
std::string TermTooSmallText();
// Resizes delivered since the terminal was opened.
long TermResizeCount();
// Calls of TermReadKey so far: what may have changed on disk since a key
// (a list recompiled while the user looked at the screen) is checked again
// when this moves.
long TermKeyReads();

// Signals: SIGTERM, SIGHUP and SIGINT only note a leave request and SIGWINCH
// a resize, for the key reader to act on; crash signals restore the terminal
// and end the program with their signal. Called once, before TermOpen.
void InstallSignalHandlers();
bool LeaveRequested();
// The signal that asked to leave, 0 when none did (Alt-X while too small).
int LeaveSignal();
void RequestLeave(int sig);
// The one way out when the program cannot go on: terminal restored by
// write(2) of sequences saved when it was opened (safe in a signal handler),
// "kelpo: MESSAGE" on stderr when MESSAGE is not empty, _exit(exitCode).
[[noreturn]] void FatalExit(const char* message, int exitCode);

// Key decoding of raw terminal input, exposed for tests: decodes one key from
// the front of `bytes` (consuming what it used) or returns -1 when more bytes
// are needed or nothing is there. `escTimedOut` tells that no further byte
// came within the ESC delay, so a lone ESC is the Esc key.
int DecodeKey(std::string& bytes, bool escTimedOut);
// The Linux console's keypad in application mode sends ESC O l for + and
// ESC O S for - (F4 on other terminals). TermOpen sets this from TERM.
void SetLinuxConsoleKeys(bool on);

// Sleeping; headless mode only adds the time to a counter.
void SleepMs(int ms);
long HeadlessSleptMs();

// Headless test seam.
void HeadlessPushKey(int key);
// Queues a resize of the detached screen to ROWS x COLS, taken in key order.
void HeadlessPushResize(int rows, int cols);
void HeadlessPushText(const char* text);  // each byte one key
size_t HeadlessKeysLeft();
int HeadlessBeeps();
int HeadlessCursorShape();
int HeadlessCursorRow();
int HeadlessCursorCol();
// Called at every headless key read, before the key is taken: a test looks
// at the screen as the user sees it while the program waits (a box that is
// gone again after the key). TermOpenHeadless removes it.
void HeadlessOnKeyRead(std::function<void()> hook);
// Called at every headless sleep: a box that stays for a while and goes.
void HeadlessOnSleep(std::function<void()> hook);
// The code-page-437 bytes of one row ('?' for a character CP437 lacks).
std::string ScreenRowText(int row);
std::string ScreenText();            // all rows joined with '\n'
std::string ScreenRowUtf8(int row);  // one row as the terminal is sent it
int ScreenAttrAt(int row, int col);

// Code page 437 <-> Unicode.
const char* Cp437ToUtf8(uint8_t byte);  // the glyph of every byte, 0x00-0xFF
uint32_t Cp437ToUnicode(uint8_t byte);  // the same glyph as a code point
int UnicodeToCp437(uint32_t codepoint);  // the byte, or -1 when there is none

// Memory that never fails: out of memory ends the program with exit code 254
// after the message "Out of memory! Press a key twice to abort..".
void* XMalloc(size_t size);
void* XCalloc(size_t count, size_t size);
char* XStrdup(const char* text);
// Makes operator new take the same path.
void InstallNewHandler();
[[noreturn]] void OutOfMemory(bool leadingNewline);

// Child processes on the real terminal: curses is left for the child and the
// screen is repainted whole afterwards. The result is the child's exit status
// (0-255), 128 + the signal that ended it, or -1 with errno when it could not
// be started (program missing, not executable).
int RunProgram(const std::vector<std::string>& argv);  // argv[0] looked up in PATH
// Whether PROGRAM (a name without '/') is an executable file in a directory of
// PATH, as RunProgram would find it.
bool FoundOnPath(const std::string& program);
// A configured command line (editor, tools) through /bin/sh -c, whatever the
// login shell: its words are quoted for a POSIX shell.
int RunCommandLine(const std::string& line);
// The interpreter itself (COMSPEC, else SHELL, else /bin/sh), interactive.
int RunInterpreter();
std::string InterpreterPath();
// TEXT as one word for /bin/sh, whatever it holds.
std::string ShellQuote(const std::string& text);

// Descriptor I/O that retries interrupted calls. The *Some forms return what
// one call moved (-1 with errno); the *All forms move the whole buffer or
// return false (errno ENOSPC for a write that moved nothing; a read that met
// the end of the file is false too).
ssize_t PreadSome(int fd, void* buf, size_t n, uint64_t ofs);
ssize_t ReadSome(int fd, void* buf, size_t n);
bool PreadAll(int fd, void* buf, size_t n, uint64_t ofs);
bool PwriteAll(int fd, const void* buf, size_t n, uint64_t ofs);
bool WriteAll(int fd, const void* buf, size_t n);

// Little-endian fields of on-disk records.
inline uint16_t GetLe16(const unsigned char* p) { return (uint16_t)(p[0] | p[1] << 8); }
inline uint32_t GetLe32(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline void PutLe16(unsigned char* p, uint16_t v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
}
inline void PutLe32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (unsigned char)(v >> (8 * i));
}
// The directory that holds the running binary ("" when it cannot be known).
std::string ExecutableDirectory();

// Replaces PATH with DATA through a temporary file and rename, keeping the old
// file's mode. false with errno when anything failed; the old file is then
// untouched and no temporary file stays behind.
bool WriteFileAtomic(const std::string& path, const std::string& data);

// Files the user names (user_files.cpp). A leading "~" or "~/" is the home
// directory ($HOME, else the password entry's).
std::string ExpandUserPath(const std::string& name);
// PATH from the root, as the user is told where a file went.
std::string AbsolutePath(const std::string& path);
// open(2) that never follows a symbolic link at PATH (ELOOP then).
int OpenUserFile(const std::string& path, int flags, mode_t mode = 0666);
// What to say when such a file cannot be opened, as a format for its path
// ("%s"): "is a symbolic link: %s", else "%s: " and the system's reason.
std::string UserFileProblem(const std::string& path, int error);

// Character sets. Message text is held in memory in the local code page
// (CODEPAGE; CP437 when not set). Names are as iconv spells them, any case.
bool SetLocalCodepage(const std::string& name);  // false: unknown name
const std::string& LocalCodepage();
bool LocalCodepageSet();  // a CODEPAGE was configured
// Whether iconv knows the charset (any case), 8-bit or not.
bool IsKnownCharset(const std::string& name);
// What the kludge IBMPC names and what mail without a known charset kludge is
// taken as (the IBMPC_CODEPAGE setting: CP437 in most of the world, CP866 on
// Russian nodes); false for a name that is not an 8-bit charset.
bool SetIbmpcCharset(const std::string& name);
// The configured charset of unlabelled mail, "" when none is (the mail is then
// taken as written in the local code page).
std::string UnlabelledCharset();
// TEXT in charset FROM into the local code page; characters it lacks become
// '?' and are counted in *lost.
std::string ConvertToLocal(std::string_view text, const std::string& from, int* lost);
// The byte ConvertToLocal makes of each byte of charset FROM, for text that
// is searched or compared where it lies; false when a character of FROM may
// take more than one byte (UTF-8 and the other multi-byte charsets).
bool LocalByteTable(const std::string& from, uint8_t toLocal[256]);
// A character that the local code page lacks, kept beside the '?' that
// stands for it, for a screen that can show it.
struct KeptChar {
  uint32_t at;         // the place of the '?' in the converted text
  uint32_t codepoint;  // a printable character
};
// Whether a character may stand in one screen cell of its own: printable and
// one column wide (no combining mark, no double-width letter).
bool ShowsInOneCell(uint32_t codepoint);
// ConvertToLocal, and in *kept each character that became '?'.
std::string ConvertToLocalKeeping(std::string_view text, const std::string& from, std::vector<KeptChar>* kept,
                                  int* lost = nullptr);
// TEXT in charset FROM ("": the local code page) as UTF-8; a byte that is no
// character there becomes '?' and is counted in *lost.
std::string ConvertToUtf8(std::string_view text, const std::string& from, int* lost = nullptr);
std::string CodepointToUtf8(uint32_t codepoint);
// UTF-8 TEXT into charset TO; false when a character has no place there (or
// the text is not well-formed).
bool ConvertFromUtf8(std::string_view text, const std::string& to, std::string* out);
// Local text into charset TO; false when a character has no byte there.
bool ConvertFromLocal(std::string_view text, const std::string& to, std::string* out);
// The terminal's charset (the locale's) and back, for files that people
// open with other programs (the exchange file, printouts).
std::string LocalToTerminal(std::string_view text);
std::string TerminalToLocal(std::string_view text, int* lost);
// Whether the terminal's charset has every character of a local text.
bool TerminalHolds(std::string_view text);
// Upper case of a local code-page byte (letters beyond ASCII included).
uint8_t FoldCase(uint8_t byte);
// Compares two local texts the way names and search compare them: letters of
// either case are equal. 0 when equal, as strcasecmp.
int CompareFolded(const char* a, const char* b);
// The character a local code-page byte shows on the screen: control bytes as
// the PC's pictures, a byte without a character as '?'.
uint32_t LocalGlyph(uint8_t byte);
// The local byte of a Unicode character, or -1.
int UnicodeToLocal(uint32_t codepoint);
// A control byte of the local code page: C0, DEL, and the bytes the code
// page maps to the C1 controls (U+0080-U+009F: 0x80-0x9F of ISO-8859-1).
bool IsLocalControl(uint8_t byte);
// Text from a received message made fit to pass on (into a reply, a quote,
// a forward, a printout): every control byte becomes `replacement` (dropped
// when it is 0) but for those KEEP names.
constexpr int KEEP_TAB = 1;
constexpr int KEEP_LINE_ENDS = 2;     // CR and LF
constexpr int KEEP_KLUDGE_START = 4;  // 0x01 at the start of a line
// Bytes 0x80-0xFF as they are: for text still in its sender's charset, whose
// high bytes are letters (or UTF-8) rather than the local code page's C1.
constexpr int KEEP_HIGH = 8;
std::string WithoutControls(std::string_view text, int keep, char replacement = '?');
// The character of one byte of an 8-bit charset; 0xFFFFFFFF when it has none
// there or the charset is not 8-bit.
uint32_t CharsetCharacter(const std::string& charset, uint8_t byte);
// The terminal's charset (TermOpen sets it from the locale; tests set it).
void SetTerminalCharset(const std::string& name);
const std::string& TerminalCharset();
bool TerminalIsUtf8();
// Whether it is an 8-bit charset; else (UTF-8, or plain ASCII: a C locale)
// what comes from it is taken as UTF-8.
bool TerminalIsEightBit();
// Back to no CODEPAGE (CP437, nothing converted): tests and a configuration
// read again.
void ResetLocalCodepage();
