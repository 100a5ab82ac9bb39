// Framed boxes that can put back what they covered.
#include <cstring>
#include <new>

#include "screen/screen.h"

namespace {

// The saved cells carry the rectangle they were taken from, clipped to the
// screen, so that closing never writes outside it even if the caller changed
// the window's coordinates in between.
struct SavedHeader {
  int top, left, bottom, right;
};

Cell* SaveRect(int top, int left, int bottom, int right) {
  if (top < 0) top = 0;
  if (left < 0) left = 0;
  if (bottom >= screenRows) bottom = screenRows - 1;
  if (right >= screenCols) right = screenCols - 1;
  size_t rows = bottom >= top ? (size_t)(bottom - top + 1) : 0;
  size_t cols = right >= left ? (size_t)(right - left + 1) : 0;
  void* block = ::operator new(sizeof(SavedHeader) + rows * cols * sizeof(Cell));
  auto* header = new (block) SavedHeader{top, left, bottom, right};
  Cell* cells = reinterpret_cast<Cell*>(header + 1);
  const Cell* screen = ScreenBuffer();
  for (size_t r = 0; r < rows; r++)
    memcpy(cells + r * cols, screen + (size_t)(top + (int)r) * screenCols + left, cols * sizeof(Cell));
  return cells;
}

// Clipped to the screen as it is now, which may be smaller than when the
// cells were saved.
void RestoreRect(Cell* cells) {
  SavedHeader* header = reinterpret_cast<SavedHeader*>(cells) - 1;
  if (header->right >= header->left) {
    size_t cols = (size_t)(header->right - header->left + 1);
    int right = header->right < screenCols ? header->right : screenCols - 1;
    int bottom = header->bottom < screenRows ? header->bottom : screenRows - 1;
    Cell* screen = ScreenBuffer();
    if (right >= header->left)
      for (int r = header->top; r <= bottom; r++)
        memcpy(screen + (size_t)r * screenCols + header->left, cells + (size_t)(r - header->top) * cols,
               (size_t)(right - header->left + 1) * sizeof(Cell));
  }
  ::operator delete(header);
}

void FreeRect(Cell* cells) { ::operator delete(reinterpret_cast<SavedHeader*>(cells) - 1); }

}  // namespace

WindowHandle WindowCreate(int top, int left, int bottom, int right, int frameAttr, int textAttr,
                          int frameStyle, int noSave, int fillChar) {
  Window* w = new Window;
  w->top = top;
  w->left = left;
  w->bottom = bottom;
  w->right = right;
  w->frameAttr = frameAttr;
  w->textAttr = textAttr;
  w->frameStyle = frameStyle;
  w->noSave = noSave;
  w->fillChar = fillChar;
  return WindowHandle(w);
}

WindowHandle& WindowHandle::operator=(WindowHandle&& other) noexcept {
  if (this != &other) {
    Close();
    w_ = other.w_;
    other.w_ = nullptr;
  }
  return *this;
}

void WindowHandle::Close() {
  WindowClose(w_);
  w_ = nullptr;
}

void WindowOpen(Window* w) {
  if (!w) return;
  if (!w->noSave && !w->savedCells) {
    w->savedCells = SaveRect(w->top, w->left, w->bottom, w->right);
    w->generation = ScreenGeneration();
  }
  RemoveWindowLayer(w);
  AddWindowLayer(w);
  DrawFrame(w->top, w->left, w->bottom, w->right, w->frameStyle, w->frameAttr);
  if (w->fillChar != 255)
    FillRect(w->top + 1, w->left + 1, w->bottom - 1, w->right - 1, w->textAttr, w->fillChar);
}

void WindowPrint(Window* w, int row, int col, const char* text) {
  if (w) PrintAt(w->top + 1 + row, w->left + 1 + col, w->textAttr, text);
}

void WindowClose(Window* w) {
  if (!w) return;
  // Saved at another size over a screen that paints itself: that screen
  // paints anew instead of the old cells being put back.
  bool repaint = !w->noSave && w->savedCells && w->generation != ScreenGeneration() && PaintedBelow(w);
  RemoveWindowLayer(w);
  if (repaint) {
    FreeRect(w->savedCells);
    RepaintScreens();
  } else if (!w->noSave && w->savedCells) {
    RestoreRect(w->savedCells);
  }
  delete w;
}
