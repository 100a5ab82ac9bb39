/*
 * Shortens a path at its front so that a message fits the screen, and works out the width of a
 * number field.
 */
#include <algorithm>

#include "screen/screen.h"

std::string FitFileMessage(const char* format, const std::string& path, int maxChars) {
  size_t room = (size_t)std::max(1, std::min(maxChars, screenCols - 8));
  std::string text = Format(format, path.c_str());
  if (text.size() <= room) return text;
  // Counts on format using the path exactly once.
  size_t fixed = text.size() - path.size() + 3;  // "..." stands for the cut part
  // No room for any of the path, so the message loses its end instead.
  if (fixed >= room) return text.substr(0, room);
  size_t keep = room - fixed;
  return Format(format, ("..." + path.substr(path.size() - keep)).c_str());
}

int NumberFieldWidth(dword highest) {
  int digits = 1;
  for (dword n = highest; n >= 10; n /= 10) ++digits;
  return std::max(4, digits);
}
