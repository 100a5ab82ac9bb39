// ShowHint: a hint for the user on the status line.
#include "model/model.h"
#include "screen/screen.h"

void ShowHint(const char* text) { PrintLine(screenRows - 1, 0, settings.colors.msgBar, text ? text : ""); }
