// Reading the headless screen in the screen tests.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/headless.h"

inline std::string Cells(int row, int col, int len) { return ScreenRowText(row).substr((size_t)col, (size_t)len); }

// Every cell of the run has this attribute.
inline bool AttrRun(int row, int col, int len, int attr) {
  for (int c = col; c < col + len; c++)
    if (ScreenAttrAt(row, c) != attr) return false;
  return true;
}

// The whole buffer, text and attributes.
struct Snapshot {
  std::vector<Cell> cells;
  bool operator==(const Snapshot& o) const {
    if (cells.size() != o.cells.size()) return false;
    for (size_t i = 0; i < cells.size(); i++)
      if (cells[i].ch != o.cells[i].ch || cells[i].attr != o.cells[i].attr) return false;
    return true;
  }
};

inline Snapshot Snap() {
  const Cell* b = ScreenBuffer();
  return Snapshot{std::vector<Cell>(b, b + (size_t)screenRows * screenCols)};
}

// Fills the screen with a pattern of characters and attributes, so that
// restoring it exactly can be checked.
inline void Scribble() {
  for (int r = 0; r < screenRows; r++)
    for (int c = 0; c < screenCols; c++) CellAt(r, c) = Cell{(uint8_t)('A' + (r * 7 + c) % 26), (uint8_t)(1 + (r + c) % 120)};
}
