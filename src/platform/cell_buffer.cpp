#include <vector>

#include "platform/terminal.h"
#include "platform/platform_internal.h"

int screenRows = 25;
int screenCols = 80;

namespace {

// Sized for 80x25 from the start, so that a primitive called before the
// terminal opens still has somewhere to write.
std::vector<Cell>& Buffer() {
  static std::vector<Cell> cells(25 * 80);
  return cells;
}

struct Previous {
  std::vector<Cell> cells;
  int rows = 0, cols = 0;
};

Previous& Before() {
  static Previous previous;
  return previous;
}

}  // namespace

Cell* ScreenBuffer() { return Buffer().data(); }

const Cell* PreviousScreenBuffer(int* rows, int* cols) {
  Previous& p = Before();
  if (rows) *rows = p.rows;
  if (cols) *cols = p.cols;
  return p.cells.empty() ? nullptr : p.cells.data();
}

void ResizeCellBuffer(int rows, int cols) {
  if (rows < 1) rows = 1;
  if (cols < 1) cols = 1;
  Previous& p = Before();
  // The old cells are moved out before the counts change, so the saved size still describes them.
  // The new buffer then starts blank; nothing is copied over.
  p.cells.swap(Buffer());
  p.rows = screenRows;
  p.cols = screenCols;
  screenRows = rows;
  screenCols = cols;
  Buffer().assign((size_t)rows * (size_t)cols, Cell{});
}
