// Shared between the files of the platform folder only; other folders include
// platform.h.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Gives the cell buffer a new size, every cell a blank in attribute 7. The
// old cells stay readable through PreviousScreenBuffer.
void ResizeCellBuffer(int rows, int cols);

// signals.cpp: what restores the terminal, prepared outside any handler.
void SaveTerminalRestore(const termios* modes, const char* bytes, size_t length);
void ForgetTerminalRestore();
// Async-signal-safe; does its work once.
void FatalRestoreTerminal();
void ClearLeaveRequest();
// A pipe that the handlers write to, so that a waiting poll wakes up.
int WakeFd();
void DrainWake();
// A resize to look at (SIGWINCH, or the terminal given back by a child).
void NoteResize();
bool TakeResizeSignal();

// terminal.cpp, for the key reader.
bool TtyIsOpen();
// The next key from the terminal, waiting up to timeoutMs (-1: for ever);
// -1 when none came or a signal ended the wait. A terminal that is gone asks
// to leave (SIGHUP) and gives -1.
int TtyNextKey(int timeoutMs);
// Keys decoded or bytes held back by the ESC delay, without waiting.
bool TtyKeyWaiting();
// The terminal's size now; curses is told about it.
void TtyReadSize(int* rows, int* cols);
// Shows TEXT alone, centred, on an otherwise blank terminal.
void TtyShowTooSmall(const std::string& text);

// key_reader.cpp: back to a terminal of normal size, nothing pending.
void ResetKeyReader();

// headless.cpp
bool HeadlessTakeResize(int* rows, int* cols);

// The Unicode code point of each code-page byte's glyph, and a printable ASCII
// stand-in for terminals that cannot show it.
uint32_t Cp437ToUnicode(uint8_t byte);
char Cp437ToAscii(uint8_t byte);

// Headless key queue and counters (headless.cpp).
void HeadlessReset();
int HeadlessPopKey();
void HeadlessCountBeep();
void HeadlessAddSleep(int ms);
void HeadlessSetCursor(int row, int col, int shape);
extern bool headlessMode;
