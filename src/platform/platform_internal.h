// Shared between the files of the platform folder only; other folders include
// platform.h.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// A printable ASCII stand-in for a code-page-437 glyph, for terminals that
// cannot show it.
char Cp437ToAscii(uint8_t byte);

// The terminal charset's side of key decoding (charset.cpp; whether it is an
// 8-bit charset is TerminalIsEightBit in platform.h): the character of one of its bytes
// (0xFFFFFFFF: none), and strict UTF-8 decoding (0xFFFFFFFF with length 1 for
// a byte that starts no well-formed sequence).
uint32_t TerminalByteToUnicode(uint8_t byte);
uint32_t DecodeUtf8At(std::string_view text, size_t pos, size_t* length);
// Typed characters refused since the last call (key_decoder.cpp).
int TakeRefusedKeys();

// terminal.cpp: the detached screen installed, nullptr on a real terminal or
// before any is opened.
struct DetachedScreen;
DetachedScreen* Detached();
