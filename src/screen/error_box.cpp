// The message boxes (notices of one or two lines, until a key or for a
// while, and the fatal error) and the yes/no question box.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "model/model.h"

namespace {

// A text too wide for the box keeps its start and its end (where a path
// names the file) with "..." in between.
std::string FitBoxText(const char* text) {
  std::string fitted = text ? text : "";
  int room = screenCols - 8;
  if (room < 3) room = 3;
  if ((int)fitted.size() <= room) return fitted;
  int head = (room - 3) / 2;
  int tail = room - 3 - head;
  return fitted.substr(0, (size_t)head) + "..." + fitted.substr(fitted.size() - (size_t)tail);
}

// A box of the lines, as wide as the widest, its upper frame on row `top`.
Window* OpenBox(const std::vector<std::string>& lines, int top, int noSave) {
  int len = 0;
  for (const std::string& line : lines) len = std::max(len, (int)line.size());
  int left = (screenCols - (len + 8)) / 2;
  Window* w = WindowCreate(top, left, top + 3 + (int)lines.size(), left + len + 4, settings.colors.popFrame,
                           settings.colors.popText, 0, noSave, ' ');
  WindowOpen(w);
  for (size_t i = 0; i < lines.size(); ++i) WindowPrint(w, 1 + (int)i, 1, lines[i].c_str());
  return w;
}

// `sixths` < 0: until a key; else that long (less than a second: not at
// all), and with noSave left standing.
void ShowBox(const std::vector<std::string>& lines, int sixths, bool noSave) {
  Window* w = OpenBox(lines, 11, noSave ? 1 : 0);
  if (sixths < 0) {
    GetKey();
  } else {
    int seconds = sixths / 6;
    // A box that pauses, or stays while the caller works on, must be seen.
    if (seconds > 0 || noSave) TermPresent();
    if (seconds > 0) SleepMs(seconds * 1000);
  }
  WindowClose(w);
}

}  // namespace

void Notice(const char* text) { ShowBox({FitBoxText(text)}, -1, false); }

void Notice(const std::string& first, const std::string& second) {
  ShowBox({FitBoxText(first.c_str()), FitBoxText(second.c_str())}, -1, false);
}

void TimedNotice(const char* text, int sixths, int flags) {
  ShowBox({FitBoxText(text)}, std::max(sixths, 0), flags & NOTICE_STAYS);
}

void TimedNotice(const std::string& first, const std::string& second, int sixths, int flags) {
  ShowBox({FitBoxText(first.c_str()), FitBoxText(second.c_str())}, std::max(sixths, 0), flags & NOTICE_STAYS);
}

void FatalError(const char* text, int exitCode) {
  if (exitCode == 0) exitCode = 254;
  ShowBox({FitBoxText(text)}, -1, false);
  ClearScreen();
  SetCursorShape(2);
  SetCursorPos(0, 0);
  TermPresent();
  TermClose();
  // The screen is gone with curses; the reason stays on the terminal.
  std::string reason = text ? text : "";
  size_t first = reason.find_first_not_of(' '), last = reason.find_last_not_of(' ');
  for (char& c : reason)
    if ((unsigned char)c < 0x20 || c == 0x7F) c = '?';
  if (first != std::string::npos) fprintf(stderr, "kelpo: %s\n", reason.substr(first, last - first + 1).c_str());
  exit(exitCode);
}

bool AskYesNo(const char* text) {
  Window* w = OpenBox({FitBoxText(text)}, 12, 0);
  int key = GetKey();
  WindowClose(w);
  return key == 'Y' || key == 'y';
}
