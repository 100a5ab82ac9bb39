// Shared between the files of the platform folder only; other folders include
// platform.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Gives the cell buffer a new size, every cell a blank in attribute 7.
void ResizeCellBuffer(int rows, int cols);

// A printable ASCII stand-in for a code-page-437 glyph, for terminals that
// cannot show it.
char Cp437ToAscii(uint8_t byte);

// The terminal charset's side of key decoding (charset.cpp): whether it is an
// 8-bit charset (else input is UTF-8), the character of one of its bytes
// (0xFFFFFFFF: none), and strict UTF-8 decoding (0xFFFFFFFF with length 1 for
// a byte that starts no well-formed sequence).
bool TerminalIsEightBit();
uint32_t TerminalByteToUnicode(uint8_t byte);
uint32_t DecodeUtf8At(std::string_view text, size_t pos, size_t* length);
// Typed characters refused since the last call (key_decoder.cpp).
int TakeRefusedKeys();

// Headless key queue and counters (headless.cpp).
void HeadlessReset();
int HeadlessPopKey();
void HeadlessCountBeep();
void HeadlessAddSleep(int ms);
void HeadlessSetCursor(int row, int col, int shape);
extern bool headlessMode;
