// The reader's goto box: a message number typed after its first digit.
#include <algorithm>

#include "reader/reader.h"
#include "screen/screen.h"

namespace {
bool MessageExists(MSGA* handle, dword msgn) {
  if (msgn == 0) return false;
  return MsgHandle(MsgOpenMsg(handle, MOPEN_READ, msgn)) != nullptr;
}
}  // namespace

int GotoBox(int firstDigit, MSGA* handle) {
  // Any number up to the area's highest fits.
  int width = NumberFieldWidth(handle->high_msg);
  WindowHandle w = WindowCreate(12, 18, 14, std::max(41, 18 + 17 + width + 2), 3, 3, 0, 0, ' ');
  WindowOpen(w);
  WindowPrint(w, 0, 1, "Goto message #");
  char number[16] = {(char)firstDigit, 0};
  // At the box's own place, which a resize may have moved.
  int code = PromptLine(w->top + 1, w->left + 17, number, width, ALLOW_NUMBER);
  w.Close();
  if (code == EDIT_ESC) return 0;
  dword msgn = 0;
  for (const char* p = number; *p >= '0' && *p <= '9'; ++p) msgn = msgn * 10 + (dword)(*p - '0');
  return MessageExists(handle, msgn) ? (int)msgn : 0;
}
