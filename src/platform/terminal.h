// The cell buffer and the real terminal that shows it (cell_buffer.cpp,
// terminal.cpp), pauses (sleep.cpp).
// Part of platform.h, which other folders include.
#pragma once

#include <cstdint>
#include <string>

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

// A screen with no terminal behind it: the cell buffer is all there is, and
// keys, beeps, pauses and the cursor go through this interface (the tests'
// key queue implements it). TermOpenDetached closes the real terminal and
// installs it; TermOpen removes it.
struct DetachedScreen {
  virtual ~DetachedScreen() = default;
  // The next key, as TermReadKey delivers it; TERM_KEY_RESIZE comes with a
  // size that TakeResize then gives.
  virtual int NextKey() = 0;
  virtual bool TakeResize(int* rows, int* cols) = 0;
  virtual bool KeyWaiting() = 0;
  virtual void Beep() = 0;
  virtual void Slept(int ms) = 0;
  virtual void CursorMoved(int row, int col, int shape) = 0;
};
void TermOpenDetached(int rows, int cols, DetachedScreen* screen);
// Whether the screen is detached: nothing reaches a real terminal.
bool TermIsHeadless();

// Sleeping: what the screen shows is presented first. A detached screen
// only hears of the pause.
void SleepMs(int ms);
