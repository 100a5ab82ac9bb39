// Shared between the files of the platform folder only; other folders include
// platform.h.
#pragma once

#include <cstdint>

// Gives the cell buffer a new size, every cell a blank in attribute 7.
void ResizeCellBuffer(int rows, int cols);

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
