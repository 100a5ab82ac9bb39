// ShowHint: a hint for the user on the status line.
#include "model/model.h"
#include "screen/screen.h"

#include <string>

namespace {
std::string shownHint;
}  // namespace

void ShowHint(const char* text) {
  shownHint = text ? text : "";
  PrintLine(screenRows - 1, 0, settings.colors.msgBar, shownHint.c_str());
}

void ShowHintAgain() { PrintLine(screenRows - 1, 0, settings.colors.msgBar, shownHint.c_str()); }
