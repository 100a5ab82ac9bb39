// The message box and the yes/no question box.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

WindowHandle OpenBox(const std::string& text, int top, int noSave) {
  int len = (int)text.size();
  int left = (screenCols - (len + 8)) / 2;
  WindowHandle w = WindowCreate(top, left, top + 4, left + len + 4, settings.colors.popFrame,
                           settings.colors.popText, 0, noSave, ' ');
  WindowOpen(w);
  WindowPrint(w, 1, 1, text.c_str());
  return w;
}

}  // namespace

void ErrorBox(const char* text, int wait, int exitCode, int noSave) {
  std::string shown = FitBoxText(text);
  WindowHandle w = OpenBox(shown, 11, noSave);
  if (wait == -1) {
    GetKey();
  } else {
    int seconds = wait / 6;
    // A box that pauses, or stays while the caller works on, must be seen.
    if (seconds > 0 || noSave) TermPresent();
    if (seconds > 0) SleepMs(seconds * 1000);
  }
  w.Close();
  if (exitCode != 0) {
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
}

void Notice(const char* text) { ErrorBox(text, -1, 0, 0); }

void TimedNotice(const char* text, int sixths, int flags) {
  ErrorBox(text, sixths < 0 ? 0 : sixths, 0, (flags & NOTICE_STAYS) ? 1 : 0);
}

void FatalError(const char* text, int exitCode) {
  ErrorBox(text, -1, exitCode != 0 ? exitCode : 254, 0);
  exit(exitCode != 0 ? exitCode : 254);  // not reached: ErrorBox exits
}

void ErrorBoxTwoLines(const std::string& first, const std::string& second) {
  std::string a = FitBoxText(first.c_str()), b = FitBoxText(second.c_str());
  int len = (int)std::max(a.size(), b.size());
  int left = (screenCols - (len + 8)) / 2;
  WindowHandle w = WindowCreate(11, left, 16, left + len + 4, settings.colors.popFrame, settings.colors.popText, 0, 0,
                           ' ');
  WindowOpen(w);
  WindowPrint(w, 1, 1, a.c_str());
  WindowPrint(w, 2, 1, b.c_str());
  GetKey();
  w.Close();
}

bool AskYesNo(const char* text) {
  WindowHandle w = OpenBox(FitBoxText(text), 12, 0);
  int key = GetKey();
  w.Close();
  return key == 'Y' || key == 'y';
}
