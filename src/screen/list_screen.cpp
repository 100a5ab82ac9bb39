// A list of lines over the whole screen, under a title and over a hint,
// that returns the line chosen. Its lines come from the caller, who may drop
// some just before they are shown (a search checks its hits there).
#include <algorithm>

#include "model/model.h"
#include "screen/screen.h"

// Returns the index of the chosen line, or -1 on going back or when the list is empty. The
// highlight is kept in spec.current, so the caller can set where it starts and finds it moved
// afterwards.
long RunListScreen(ListScreenSpec& spec) {
  const ColorScheme& colors = settings.colors;
  size_t first = 0;
  auto visible = [] { return (size_t)std::max(1, screenRows - 2); };
  auto paint = [&] {
    size_t n = spec.count();
    if (spec.current >= n && n > 0) spec.current = n - 1;
    // Scrolls just enough to keep the highlight in view: with 23 visible rows and current at 30,
    // first becomes 8, and rows 8 to 30 show.
    if (spec.current < first) first = spec.current;
    if (spec.current >= first + visible()) first = spec.current - visible() + 1;
    if (spec.prepare) spec.prepare(first, visible());
    // prepare may have dropped lines, so the count is taken again and both indexes are brought
    // back inside the list before spec.line is asked for anything.
    n = spec.count();
    if (n > 0 && spec.current >= n) spec.current = n - 1;
    if (first >= n) first = n > visible() ? n - visible() : 0;
    PrintLine(0, 0, colors.msgBar, spec.title.c_str());
    for (size_t row = 0; row < visible(); ++row) {
      size_t i = first + row;
      if (i >= n) {
        PrintLine((int)row + 1, 0, colors.msgText, "");
        continue;
      }
      int attr = i == spec.current ? colors.asHigh : spec.attr ? spec.attr(i) : colors.msgText;
      std::string text = spec.line(i);
      if ((int)text.size() > screenCols) text.resize((size_t)screenCols);
      PrintLine((int)row + 1, 0, attr, text.c_str());
    }
    PrintLine(screenRows - 1, 0, colors.msgBar, spec.hint.c_str());
  };
  PaintLayer layer(paint);
  for (;;) {
    paint();
    // Counted after paint, which may have shortened the list; the moves below rely on n being
    // above 0, as in n - 1.
    size_t n = spec.count();
    if (n == 0) return -1;
    size_t page = visible();
    int key = GetKey();
    const KeyRow<ListMove>* row = FindKey(ListScreenKeys(), key == K_LEAVE ? K_ESC : key);
    if (!row) {
      Beep();
      continue;
    }
    switch (row->action) {
      case ListMove::Choose:
        return (long)spec.current;
      case ListMove::Back:
        return -1;
      case ListMove::Up:
        if (spec.current > 0) spec.current--;
        break;
      case ListMove::Down:
        if (spec.current + 1 < n) spec.current++;
        break;
      case ListMove::PageUp:
        spec.current = spec.current > page ? spec.current - page : 0;
        // The top line moves by a page as well, so the highlight keeps its screen row where the
        // list allows. The indexes are unsigned, hence the test before subtracting.
        first = first > page ? first - page : 0;
        break;
      case ListMove::PageDown:
        spec.current = std::min(n - 1, spec.current + page);
        // May run past the list; the next paint pulls first back to the highlight.
        first += page;
        break;
      case ListMove::First:
        spec.current = first = 0;
        break;
      case ListMove::Last:
        spec.current = n - 1;
        break;
      case ListMove::Help:
        if (spec.helpPage >= 0) ShowHelp(spec.helpPage);
        break;
    }
  }
}
