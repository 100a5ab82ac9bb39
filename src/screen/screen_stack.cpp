// Whole-screen copies, pushed and popped at the end.
#include <cstring>
#include <vector>

#include "screen/screen.h"

namespace {

// The size is kept with the cells so that PopScreen can tell whether the screen was resized in
// between.
struct ScreenCopy {
  int rows, cols;
  std::vector<Cell> cells;
};

std::vector<ScreenCopy>& Stack() {
  static std::vector<ScreenCopy> stack;
  return stack;
}

}  // namespace

// Each call needs its own PopScreen, since copies come back in reverse order. The cursor is not
// part of the copy.
void PushScreen() {
  const Cell* cells = ScreenBuffer();
  Stack().push_back({screenRows, screenCols,
                     std::vector<Cell>(cells, cells + (size_t)screenRows * screenCols)});
}

void PopScreen() {
  auto& stack = Stack();
  if (stack.empty()) return;
  const ScreenCopy& copy = stack.back();
  if (copy.rows != screenRows || copy.cols != screenCols) {
    // Taken before a resize: what is open paints anew instead.
    stack.pop_back();
    // The copy is already off the stack, so both ways out remove exactly one.
    RepaintScreens();
    return;
  }
  int rows = copy.rows, cols = copy.cols;
  Cell* screen = ScreenBuffer();
  for (int r = 0; r < rows; r++)
    memcpy(screen + (size_t)r * screenCols, copy.cells.data() + (size_t)r * copy.cols, (size_t)cols * sizeof(Cell));
  // Only now, because copy refers to the top entry and its cells are read until the loop ends.
  stack.pop_back();
}

void ResetScreenStack() { Stack().clear(); }
