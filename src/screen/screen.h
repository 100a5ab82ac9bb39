// Text screen and keyboard: primitives on the cell buffer, frames, windows
// with saved backgrounds, the screen stack, key codes and stuffed keys, the
// field editor, message and question boxes, pick lists, help pages and the
// progress spinner.
//
//   print.cpp          PrintAt, PrintMarks, PrintLine, PrintExpanded, PutCell,
//                      PutChar, FillRect, ClearScreen, DrawFrame, cursor, beep
//   window.cpp         windows with saved backgrounds
//   screen_stack.cpp   PushScreen, PopScreen
//   repaint.cpp        paint layers: screens and windows laid out anew on resize
//   keyboard.cpp       GetKey, stuffed keys, ReadKeyboard, KeyWaiting, EscPressed
//   key_table.cpp      KeyCodes, KeyNamed: key tables named as the help pages name keys
//   edit_line.cpp      the field editor
//   screen_keys.cpp    FieldKeys, PickListKeys, ListScreenKeys: the key tables
//                      of the field editor and the lists, FieldExitKey
//   error_box.cpp      Notice, TimedNotice (of one or two lines), FatalError, AskYesNo
//   show_fault.cpp     ShowFault, the screens' Reporter and LockWait for the layers below
//   pick_list.cpp      PickList, FreePickList
//   list_screen.cpp    RunListScreen: a whole-screen list to choose from
//   help_screen.cpp    ShowHelp and the wrapping of help pages
//   spinner.cpp        SpinStep
//   show_hint.cpp      ShowHint
//   format.cpp         file names fitted to a box, the width of a
//                      message-number field (Format is in platform)
//   run_shell.cpp      RunShell: the command interpreter, screen restored
//   header_text.cpp    AddressText, DateText, AttributeText
//   paint_header.cpp   PaintHeader: the message header at the top
#pragma once

#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "msgapi/msgapi.h"
#include "platform/platform.h"
#include "store/store.h"

// Output primitives. None moves the cursor. Texts are in the local code page;
// PrintMarks, PutCell, FillRect and DrawFrame take code-page-437 marks, which
// look the same whatever the local code page (PutChar puts one text byte).
void PrintAt(int row, int col, int attr, const char* text);
void PrintMarks(int row, int col, int attr, const char* marks);
void PutChar(int row, int col, int attr, int byte);
void PrintLine(int row, int col, int attr, const char* text);
void PrintExpanded(int row, int col, int attr, const char* text, int tabWidth);
void PutCell(int row, int col, int attr, int ch);
void ClearScreen();
void FillRect(int top, int left, int bottom, int right, int attr, int ch);
void DrawFrame(int top, int left, int bottom, int right, int style, int attr);
void SetCursorShape(int shape);  // 0 hidden, 1 block, 2 underline
void SetCursorPos(int row, int col);
void Beep();  // the terminal bell

struct Window {
  int top = 0, left = 0, bottom = 0, right = 0;
  int frameAttr = 0;
  int textAttr = 0;
  int frameStyle = 0;
  Cell* savedCells = nullptr;
  int fillChar = ' ';  // 255: interior left untouched
  int noSave = 0;
  long generation = 0;  // ScreenGeneration when the background was saved
};

Window* WindowCreate(int top, int left, int bottom, int right, int frameAttr, int textAttr,
                     int frameStyle, int noSave, int fillChar);
void WindowOpen(Window* w);
void WindowPrint(Window* w, int row, int col, const char* text);
void WindowClose(Window* w);

void PushScreen();
void PopScreen();

// A screen that can paint itself from its state, for as long as this object
// lives (declare it where the screen starts). After a resize GetKey paints
// every layer again, bottom first: PAINT lays the whole screen out for
// screenRows x screenCols and may change the screen's own state (its first
// line, its height); open windows come back centred on the new size. A
// screen without one keeps its old cells at the top left after a resize.
class PaintLayer {
 public:
  explicit PaintLayer(std::function<void()> paint);
  // The inside of the open window W, painted from its state after W has
  // come back in its new place; it goes when W closes or this object does.
  PaintLayer(Window* w, std::function<void()> paint);
  ~PaintLayer();
  PaintLayer(const PaintLayer&) = delete;
  PaintLayer& operator=(const PaintLayer&) = delete;

 private:
  std::function<void()> paint_;
};
// Windows join the layers while open (WindowOpen, WindowClose).
void AddWindowLayer(Window* w);
void RemoveWindowLayer(Window* w);
// Every layer laid out for the new size (after TERM_KEY_RESIZE).
void RepaintAfterResize();
// Every layer painted again at the same size.
void RepaintScreens();
// Counts the resizes repainted: saved backgrounds of an older one are stale.
long ScreenGeneration();
// The window on top of every layer, nullptr when a screen is on top.
Window* TopWindow();
// True when a screen with a paint function lies under the open window W.
bool PaintedBelow(const Window* w);
void ResetPaintLayers();

// Key codes the program uses.
constexpr int K_BACKSPACE = 8;
constexpr int K_CTRL_F = 6;
constexpr int K_TAB = 9;
constexpr int K_CTRL_ENTER = 10;
constexpr int K_ENTER = 13;
constexpr int K_CTRL_Y = 25;
constexpr int K_ESC = 27;
constexpr int K_SHIFT_TAB = 0x10F;
constexpr int K_ALT_Q = 0x110;
constexpr int K_ALT_W = 0x111;
constexpr int K_ALT_E = 0x112;
constexpr int K_ALT_R = 0x113;
constexpr int K_ALT_T = 0x114;
constexpr int K_ALT_U = 0x116;
constexpr int K_ALT_I = 0x117;
constexpr int K_ALT_O = 0x118;
constexpr int K_ALT_P = 0x119;
constexpr int K_ALT_A = 0x11E;
constexpr int K_ALT_S = 0x11F;
constexpr int K_ALT_D = 0x120;
constexpr int K_ALT_F = 0x121;
constexpr int K_ALT_G = 0x122;
constexpr int K_ALT_H = 0x123;
constexpr int K_ALT_J = 0x124;
constexpr int K_ALT_K = 0x125;
constexpr int K_ALT_L = 0x126;
constexpr int K_ALT_X = 0x12D;
constexpr int K_ALT_C = 0x12E;
constexpr int K_ALT_V = 0x12F;
constexpr int K_ALT_B = 0x130;
constexpr int K_ALT_N = 0x131;
constexpr int K_ALT_M = 0x132;
constexpr int K_F1 = 0x13B;
constexpr int K_F2 = 0x13C;
constexpr int K_F10 = 0x144;
constexpr int K_HOME = 0x147;
constexpr int K_UP = 0x148;
constexpr int K_PGUP = 0x149;
constexpr int K_GREY_MINUS = 0x14A;
constexpr int K_LEFT = 0x14B;
constexpr int K_RIGHT = 0x14D;
constexpr int K_GREY_PLUS = 0x14E;
constexpr int K_END = 0x14F;
constexpr int K_DOWN = 0x150;
constexpr int K_PGDN = 0x151;
constexpr int K_INS = 0x152;
constexpr int K_DEL = 0x153;
constexpr int K_CTRL_LEFT = 0x173;
constexpr int K_CTRL_RIGHT = 0x174;
constexpr int K_CTRL_END = 0x175;
constexpr int K_CTRL_PGDN = 0x176;
constexpr int K_CTRL_HOME = 0x177;
constexpr int K_ALT_MINUS = 0x182;
constexpr int K_ALT_EQUALS = 0x183;
constexpr int K_CTRL_PGUP = 0x184;
// Not keys of the keyboard: GetKey handles a resize itself (every layer is
// painted anew and the wait goes on); K_LEAVE asks every screen to unwind as
// Esc or Alt-X would, without a question, and keeps coming (with an Esc
// between each two) until the program has left.
constexpr int K_RESIZE = TERM_KEY_RESIZE;
constexpr int K_LEAVE = TERM_KEY_LEAVE;

// One line of a screen's key table: the keys, what they do, and the text
// that follows them on the screen's help page. `keys` names them as the page
// does ("E, Ins, Alt-E", "Up/Down", "1-9", "Grey +"; a capital letter is
// the letter in either case); `help` nullptr for keys the page leaves out,
// "" for keys the page names together with the line before them; `also`
// further keys with the same action that the page does not name. A test
// holds every help page against its table.
template <class Action>
struct KeyRow {
  Action action;
  const char* keys;
  const char* help;
  const char* also = nullptr;
  int flags = 0;  // the screen's own marks
};
// The codes of the keys NAMES names, appended to CODES; false for a name
// that is no key.
bool KeyCodes(const char* names, std::vector<int>* codes);
bool KeyNamed(const char* names, int key);
// The row of TABLE (an array or a span of KeyRow) that KEY belongs to, or
// nullptr.
template <class Table>
auto FindKey(const Table& table, int key) -> decltype(&*std::begin(table)) {
  for (const auto& row : table)
    if (KeyNamed(row.keys, key) || KeyNamed(row.also, key)) return &row;
  return nullptr;
}

int GetKey();
void StuffKey(int key);
// Work done while the key reader waits: called again and again (each call a
// short step) until it returns false or a key is typed. Empty: none.
using IdleWork = std::function<bool()>;
void SetIdleWork(IdleWork work);
int ReadKeyboard();
bool KeyWaiting();
// True when Esc was pressed or the program is asked to leave.
bool EscPressed();
// Drops keys typed ahead; a resize among them is applied, a leave request
// stays.
void DiscardWaitingKeys();

// How the field editor was left: Enter (EDIT_DONE) or another key that ends
// editing. The values are those the callers have always compared.
enum EditResult : int {
  EDIT_DONE = 0,
  EDIT_ESC = -3,
  EDIT_UP = -14,
  EDIT_DOWN = -15,
  EDIT_TAB = -16,
  EDIT_SHIFT_TAB = -17,
  EDIT_ALT_R = -19,
  EDIT_CTRL_ENTER = -20,
  EDIT_F1 = -26,
  EDIT_F2 = -33,
  EDIT_ALT_S = -36,
};

// The field editor's key table (help/page5.txt): a row either edits the
// text or ends editing with its result. Rows marked FIELD_EXIT hand the
// field's caller a key to move on with; a prompt ignores them.
enum class FieldEdit { Ends, Left, Right, Home, End, WordLeft, WordRight, DeleteBefore, DeleteUnder, DeleteToEnd, Clear, Insert };
struct FieldAction {
  FieldEdit edit = FieldEdit::Ends;
  EditResult result = EDIT_DONE;  // of a row that ends editing
  constexpr FieldAction(FieldEdit e) : edit(e) {}
  constexpr FieldAction(EditResult r) : result(r) {}
};
constexpr int FIELD_EXIT = 1;
std::span<const KeyRow<FieldAction>> FieldKeys();
// The key that ends editing with RESULT, for the tables of the screens that
// take their fields' results (0 for a result no key gives).
int FieldExitKey(int result);

// The keys of PickList and of RunListScreen (which also takes Right as
// Enter and Left as Esc); neither has a help page of its own.
enum class ListMove { Choose, Back, Up, Down, PageUp, PageDown, First, Last, Help };
std::span<const KeyRow<ListMove>> PickListKeys();
std::span<const KeyRow<ListMove>> ListScreenKeys();

// Allowed-character strings.
extern const char* const ALLOW_ADDRESS;   // "0123456789:/.-"
extern const char* const ALLOW_NUMBER;    // "0123456789"
extern const char* const ALLOW_FILENAME;  // 88 characters, no blank

// Pages of kelpo.hlp (help/pageN.txt).
constexpr int HELP_AREA_LIST = 0;
constexpr int HELP_READER = 1;
constexpr int HELP_MESSAGE_LIST = 2;
constexpr int HELP_SEARCH = 3;
constexpr int HELP_FILE_LIST = 4;
constexpr int HELP_FIELD = 5;
constexpr int HELP_HEADER = 6;
constexpr int HELP_INFO = 7;
constexpr int HELP_GREETINGS = 8;
constexpr int HELP_MOVE_UPKEEP = 9;
constexpr int HELP_INDEX_SEARCH = 10;

// `text` must have room for maxLen + 1 bytes. With a help page, F1 shows
// that page and editing goes on with the text as typed (no EDIT_F1).
EditResult EditLine(int row, int col, char* text, int maxLen, const char* allowed, int helpPage = -1);
// A prompt: only Enter (0) accepts and ESC (EDIT_ESC) cancels; F1 shows the
// help page; every other key edits the text or is ignored.
EditResult PromptLine(int row, int col, char* text, int maxLen, const char* allowed, int helpPage = HELP_FIELD);
// The message boxes. A notice stays until a key; a timed notice waits
// `sixths` of a second (less than six: none) and is gone, or with
// NOTICE_STAYS is drawn without saving what lies under it, for a caller that
// works on while it shows; a fatal error (the one way that ends the program
// from a box) waits for a key, restores the terminal, leaves the text on
// stderr and exits with `exitCode`. A notice of two lines says a message and
// what caused it.
constexpr int NOTICE_STAYS = 1;
void Notice(const char* text);
void Notice(const std::string& first, const std::string& second);
void TimedNotice(const char* text, int sixths, int flags = 0);
void TimedNotice(const std::string& first, const std::string& second, int sixths, int flags = 0);
[[noreturn]] void FatalError(const char* text, int exitCode = 254);
// An error of the store or the nodelists in a box that waits for a key: its
// text on the first line, the path, the cause and the system's error text on
// the second, each fitted to the screen.
void ShowFault(const FileFault& fault);
void ShowFault(const std::optional<FileFault>& fault);  // none shows nothing
// The two lines; the second is empty when the text says all.
std::string FaultText(const FileFault& fault);
std::string FaultCause(const FileFault& fault);
// ShowFault for every report; start-up installs it.
Reporter& ScreenReporter();
// The box "Can't lock area! Wait for retry, <ESC> to abort" for a second
// between tries, ESC gives up; an area that cannot be locked at all gets
// ShowFault.
LockWait& ScreenLockWait();
bool AskYesNo(const char* text);

// Pick lists: items is an array of malloc'd texts ending with nullptr.
// With a help page, F1 shows it and the list stays.
int PickList(char** items, int top, int left, int bottom, int right, int helpPage = -1);
void FreePickList(char** items);
void ShowHelp(int page);

// A list over the whole screen: the title on row 0, the lines below, the
// hint on the last row. prepare (when given) runs before each paint with the
// first index shown and how many fit, and may drop lines (count then says
// fewer). Up, Down, PgUp, PgDn, Home and End move; Enter or Right returns the
// index of the current line; Esc or Left returns -1, as does an empty list.
struct ListScreenSpec {
  std::string title;
  std::string hint;
  std::function<size_t()> count;
  std::function<std::string(size_t)> line;
  std::function<int(size_t)> attr;  // colour of a line that is not current
  std::function<void(size_t first, size_t n)> prepare;
  size_t current = 0;
  int helpPage = -1;  // F1 shows it; -1: none
};
long RunListScreen(ListScreenSpec& spec);
// The lines ShowHelp shows for a page's text at the given width.
std::vector<std::string> WrapHelpText(const std::string& text, int width);

// Tests: empties the stuffed-key stack (and the screen stack, whose copies
// belong to the previous screen).
void ResetStuffedKeys();
// Drops every copy on the screen stack.
void ResetScreenStack();

// The progress spinner shared by all long operations.
void SpinStep(int row, int col, int attr);
// A hint for the user on the status line.
void ShowHint(const char* text);
// The last hint again, on the status line of the screen's new size.
void ShowHintAgain();

// `format` with one %s filled with `path`, the front of the path cut off
// ("...") as far as needed so the text has at most maxChars characters and
// fits an error box on this screen: the file's own name stays readable.
std::string FitFileMessage(const char* format, const std::string& path, int maxChars = 79);

// Room for typing a message number of the area: the digits of its highest
// number, four at the least.
int NumberFieldWidth(dword highest);

// Text forms of a message header's fields; each returns a buffer that its
// next call overwrites.
const char* AddressText(const NETADDR& address);  // "%u:%u/%u.%u"
const char* DateText(SCOMBO* stamp);               // corrects a month of 0
const char* AttributeText(dword attr);
// Rows 0-4: date, attributes, sender and origin, addressee (and destination),
// subject, the separator.
void PaintHeader(XMSG& header, bool showDestination, bool highlightAddressee);

// The command interpreter (COMSPEC, else SHELL, else /bin/sh) on the real
// terminal until the user leaves it; the screen comes back as it was. The
// interpreter's exit status, or -1 when it could not be started.
int RunShell();
