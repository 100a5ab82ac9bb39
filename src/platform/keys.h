// Keys as the screens read them (key_reader.cpp) and the decoding of raw
// terminal input into them (key_decoder.cpp).
// Part of platform.h, which other folders include.
#pragma once

#include <string>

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

// Key decoding of raw terminal input, exposed for tests: decodes one key from
// the front of `bytes` (consuming what it used) or returns -1 when more bytes
// are needed or nothing is there. `escTimedOut` tells that no further byte
// came within the ESC delay, so a lone ESC is the Esc key.
int DecodeKey(std::string& bytes, bool escTimedOut);
// The Linux console's keypad in application mode sends ESC O l for + and
// ESC O S for - (F4 on other terminals). TermOpen sets this from TERM.
void SetLinuxConsoleKeys(bool on);
