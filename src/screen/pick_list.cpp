// The framed, scrolling list that returns the chosen entry.
#include <cstdlib>
#include <cstring>

#include "screen/screen.h"
#include "model/model.h"

int PickList(char** items, int top, int left, int bottom, int right, int helpPage) {
  if (!items) return -1;
  // A rectangle beyond the screen would make long items wrap onto the next
  // row, outside the box and its saved background.
  if (top < 0) top = 0;
  if (left < 0) left = 0;
  if (bottom > screenRows - 1) bottom = screenRows - 1;
  if (right > screenCols - 1) right = screenCols - 1;
  int n = 0;
  int w = 0;
  int cut = right - left - 1;
  if (cut < 0) cut = 0;
  for (; items[n]; n++) {
    int len = (int)strlen(items[n]);
    if (len >= right - left) {
      items[n][cut] = '\0';
      len = cut;
    }
    if (len > w) w = len;
  }
  if (n == 0) return -1;
  int visible = n < bottom - top - 1 ? n : bottom - top - 1;
  if (visible < 1) visible = 1;
  int boxRight = w < right - left - 1 ? left + w + 1 : right;
  const ColorScheme& colors = settings.colors;
  Window* win = WindowCreate(top, left, top + visible + 1, boxRight, colors.asFrame, colors.asText,
                             3, 0, ' ');
  WindowOpen(win);

  int cur = 0, first = 0;
  for (;;) {
    if (cur > n - 1) cur = n - 1;
    if (cur < 0) cur = 0;
    if (first < 0) first = 0;
    if (first > n - visible) first = n - visible;
    if (first + visible - 1 < cur) first = cur - visible + 1;
    if (first > cur) first = cur;
    // The window's own place: a resize centres it again.
    for (int j = first; j < first + visible; j++)
      PrintAt(win->top + 1 + (j - first), win->left + 1, j == cur ? colors.asHigh : colors.asText, items[j]);
    int key = GetKey();
    const KeyRow<ListMove>* row = FindKey(PickListKeys(), key == K_LEAVE ? K_ESC : key);
    if (!row) continue;
    switch (row->action) {
      case ListMove::Choose: WindowClose(win); return cur;
      case ListMove::Back: WindowClose(win); return -1;
      case ListMove::Up: cur--; break;
      case ListMove::Down: cur++; break;
      case ListMove::PageUp: cur -= visible; break;
      case ListMove::PageDown:
        cur += visible;
        first += visible;
        break;
      case ListMove::First: cur = first = 0; break;
      case ListMove::Last:
        cur = n - 1;
        first = n - visible;
        break;
      case ListMove::Help:
        if (helpPage >= 0) ShowHelp(helpPage);
        break;
    }
  }
}

void FreePickList(char** items) {
  if (!items) return;
  // Shortening in PickList leaves the pointers unchanged, so each text can still be freed here.
  for (char** p = items; *p; p++) free(*p);
  free(items);
}
