// Painting what is open again from its state. Screens register a paint
// function for as long as they are shown, and windows register themselves
// while open, in one stack. After a resize every layer is laid out anew,
// bottom first: screens paint at the new size, windows come back centred
// again with what they showed. A window closed after a resize has a saved
// background of the old size; the layers under it paint again instead.
#include <algorithm>
#include <cstring>
#include <vector>

#include "screen/screen.h"

namespace {

struct Layer {
  const std::function<void()>* paint = nullptr;  // a screen
  Window* window = nullptr;                      // or an open window
  // A window's own paint function paints its inside after the window
  // has been put back in its new place.
};

std::vector<Layer>& Layers() {
  static std::vector<Layer> layers;
  return layers;
}

long generation = 0;

struct Taken {
  Window* window;
  int rows, cols;
  std::vector<Cell> cells;
};

// The cells of a window from SOURCE (of the given size) at its coordinates.
Taken TakeWindow(Window* w, const Cell* source, int rows, int cols) {
  Taken t{w, w->bottom - w->top + 1, w->right - w->left + 1, {}};
  t.cells.assign((size_t)t.rows * t.cols, Cell{});
  for (int r = 0; r < t.rows; r++)
    for (int c = 0; c < t.cols; c++) {
      int sr = w->top + r, sc = w->left + c;
      if (source && sr >= 0 && sr < rows && sc >= 0 && sc < cols)
        t.cells[(size_t)r * t.cols + c] = source[(size_t)sr * cols + sc];
    }
  return t;
}

// Moves a window by half the change of size (it stays centred where it was
// centred), kept on the screen.
void Recentre(Window* w, int oldRows, int oldCols) {
  int height = w->bottom - w->top, width = w->right - w->left;
  int top = w->top + (screenRows - oldRows) / 2;
  int left = w->left + (screenCols - oldCols) / 2;
  top = std::clamp(top, 0, std::max(0, screenRows - 1 - height));
  left = std::clamp(left, 0, std::max(0, screenCols - 1 - width));
  w->top = top;
  w->left = left;
  w->bottom = top + height;
  w->right = left + width;
}

void Paste(const Taken& t) {
  for (int r = 0; r < t.rows; r++)
    for (int c = 0; c < t.cols; c++) {
      int row = t.window->top + r, col = t.window->left + c;
      if (row >= 0 && row < screenRows && col >= 0 && col < screenCols)
        CellAt(row, col) = t.cells[(size_t)r * t.cols + c];
    }
}

// SOURCE (of sourceRows x sourceCols) at the top left of the screen, as far
// as it fits.
void PasteScreen(const Cell* source, int sourceRows, int sourceCols) {
  ClearScreen();
  if (!source) return;
  for (int r = 0; r < sourceRows && r < screenRows; r++)
    for (int c = 0; c < sourceCols && c < screenCols; c++) CellAt(r, c) = source[(size_t)r * sourceCols + c];
}

// Every layer again; windows take their cells from SOURCE, which shows them
// at their coordinates on a screen of sourceRows x sourceCols. A screen with
// no paint function keeps what it showed, at the top left, and the windows
// over it stay where they are, in step with what lies under them.
void PaintLayers(const Cell* source, int sourceRows, int sourceCols) {
  std::vector<Layer> layers = Layers();
  std::vector<Taken> taken;
  bool painted = false;
  for (const Layer& l : layers) {
    if (l.paint && !l.window) painted = true;
    if (!l.window) continue;
    taken.push_back(TakeWindow(l.window, source, sourceRows, sourceCols));
    if (painted) Recentre(l.window, sourceRows, sourceCols);
  }
  if (!layers.empty() && layers.front().paint)
    ClearScreen();
  else
    PasteScreen(source, sourceRows, sourceCols);
  size_t next = 0;
  for (const Layer& l : layers) {
    if (l.window && next < taken.size()) Paste(taken[next++]);
    if (l.paint) (*l.paint)();
  }
}

}  // namespace

PaintLayer::PaintLayer(std::function<void()> paint) : paint_(std::move(paint)) {
  Layers().push_back(Layer{&paint_, nullptr});
}

PaintLayer::PaintLayer(Window* window, std::function<void()> paint) : paint_(std::move(paint)) {
  for (Layer& l : Layers())
    if (l.window == window) l.paint = &paint_;
}

PaintLayer::~PaintLayer() {
  auto& layers = Layers();
  for (size_t i = layers.size(); i-- > 0;)
    if (layers[i].paint == &paint_) {
      // A window still open stays a layer, without the paint function.
      if (layers[i].window)
        layers[i].paint = nullptr;
      else
        layers.erase(layers.begin() + (long)i);
      break;
    }
}

void AddWindowLayer(Window* w) { Layers().push_back(Layer{nullptr, w}); }

void RemoveWindowLayer(Window* w) {
  auto& layers = Layers();
  for (size_t i = layers.size(); i-- > 0;)
    if (layers[i].window == w) {
      layers.erase(layers.begin() + (long)i);
      break;
    }
}

void RepaintAfterResize() {
  int rows = 0, cols = 0;
  const Cell* before = PreviousScreenBuffer(&rows, &cols);
  std::vector<Cell> copy;
  if (before) copy.assign(before, before + (size_t)rows * cols);
  generation++;
  PaintLayers(copy.empty() ? nullptr : copy.data(), rows, cols);
}

void RepaintScreens() {
  std::vector<Cell> copy(ScreenBuffer(), ScreenBuffer() + (size_t)screenRows * screenCols);
  PaintLayers(copy.data(), screenRows, screenCols);
}

long ScreenGeneration() { return generation; }

bool PaintedBelow(const Window* w) {
  for (const Layer& l : Layers()) {
    if (l.window == w) return false;
    if (l.paint) return true;
  }
  return false;
}

Window* TopWindow() {
  const auto& layers = Layers();
  return layers.empty() ? nullptr : layers.back().window;
}

void ResetPaintLayers() { Layers().clear(); }
