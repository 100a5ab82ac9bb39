// The framed, scrolling list that returns the chosen entry.
#include <string>
#include <vector>

#include "screen/screen.h"
#include "model/model.h"

int PickList(const std::vector<std::string>& items, int top, int left, int bottom, int right, int helpPage) {
  // A rectangle beyond the screen would make long items wrap onto the next
  // row, outside the box and its saved background.
  if (top < 0) top = 0;
  if (left < 0) left = 0;
  if (bottom > screenRows - 1) bottom = screenRows - 1;
  if (right > screenCols - 1) right = screenCols - 1;
  const int n = (int)items.size();
  int w = 0;
  int cut = right - left - 1;
  if (cut < 0) cut = 0;
  // Each item as the box shows it: one as wide as the box or wider is cut.
  std::vector<std::string> shown;
  shown.reserve(items.size());
  for (const std::string& item : items) {
    std::string text = item.c_str();
    if ((int)text.size() >= right - left) text.resize((size_t)cut);
    if ((int)text.size() > w) w = (int)text.size();
    shown.push_back(std::move(text));
  }
  if (n == 0) return -1;
  int visible = n < bottom - top - 1 ? n : bottom - top - 1;
  if (visible < 1) visible = 1;
  int boxRight = w < right - left - 1 ? left + w + 1 : right;
  const ColorScheme& colors = settings.colors;
  WindowHandle win = WindowCreate(top, left, top + visible + 1, boxRight, colors.asFrame, colors.asText,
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
      PrintAt(win->top + 1 + (j - first), win->left + 1, j == cur ? colors.asHigh : colors.asText, shown[j].c_str());
    int key = GetKey();
    const KeyRow<ListMove>* row = FindKey(PickListKeys(), key == K_LEAVE ? K_ESC : key);
    if (!row) continue;
    switch (row->action) {
      case ListMove::Choose: return cur;
      case ListMove::Back: return -1;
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
