// The detached screen of the tests and benchmarks (headless.cpp): keys from a
// queue the test fills, beeps, pauses and the cursor counted, the cell buffer
// read back as text. The program has none of it; it reaches the platform
// through DetachedScreen.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/platform.h"
#include "support/headless.h"

// A detached screen of the given size, blank, the key queue and counters
// empty, no hooks.
void TermOpenHeadless(int rows, int cols);

void HeadlessPushKey(int key);
// Queues a resize of the detached screen to ROWS x COLS, taken in key order.
void HeadlessPushResize(int rows, int cols);
void HeadlessPushText(const char* text);  // each byte one key
size_t HeadlessKeysLeft();
int HeadlessBeeps();
// The time the program paused for, in milliseconds.
long HeadlessSleptMs();
int HeadlessCursorShape();
int HeadlessCursorRow();
int HeadlessCursorCol();
// Called at every key read, before the key is taken: a test looks at the
// screen as the user sees it while the program waits (a box that is gone
// again after the key). TermOpenHeadless removes it.
void HeadlessOnKeyRead(std::function<void()> hook);
// Called at every pause: a box that stays for a while and goes.
void HeadlessOnSleep(std::function<void()> hook);

// The code-page-437 bytes of one row ('?' for a character CP437 lacks).
std::string ScreenRowText(int row);
std::string ScreenText();            // all rows joined with '\n'
std::string ScreenRowUtf8(int row);  // one row as UTF-8
int ScreenAttrAt(int row, int col);
