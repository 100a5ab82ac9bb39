// Search keys built from a typed name, and names cleaned for the entries.
#include <cstring>

#include "nodelist/nodelist_internal.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Bytes from 0x80 up count as letters, so an accented letter inside a name doesn't start a new
// word in ProperCase.
bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80; }

}  // namespace

// Moves the last word to the front: " John van Smith " with ", " gives "Smith, John van". A single
// word comes back without the separator, null or blanks as an empty string.
std::string SwapToLastName(const char* name, const char* separator) {
  std::string text = name ? name : "";
  size_t begin = 0;
  while (begin < text.size() && IsBlank(text[begin])) begin++;
  size_t end = text.size();
  while (end > begin && IsBlank(text[end - 1])) end--;
  text = text.substr(begin, end - begin);
  size_t blank = text.find_last_of(" \t");
  if (blank == std::string::npos) return text;
  size_t firstEnd = blank;
  while (firstEnd > 0 && IsBlank(text[firstEnd - 1])) firstEnd--;
  return text.substr(blank + 1) + separator + text.substr(0, firstEnd);
}

void ProperCase(std::string* text) { ProperCase(text->data(), text->size()); }

// Any non-letter ends a word: "o'neil SMITH" becomes "O'Neil Smith". Bytes from 0x80 up keep their
// case.
void ProperCase(char* text, size_t len) {
  bool inWord = false;
  for (size_t i = 0; i < len; i++) {
    char& ch = text[i];
    uint8_t c = (uint8_t)ch;
    if (!IsLetter(c)) {
      inWord = false;
      continue;
    }
    if (c < 0x80) ch = (char)(inWord ? LowerAscii(c) : FoldCase(c));
    inWord = true;
  }
}

void CopyNodeName(char* field, size_t size, const std::string& text) {
  CopyNodeName(field, size, text.data(), text.size());
}

// size must be at least 1, as size - 1 would wrap at 0. A size of 30 keeps 29 characters and the
// NUL.
void CopyNodeName(char* field, size_t size, const char* text, size_t len) {
  size_t n = len < size - 1 ? len : size - 1;
  for (size_t i = 0; i < n; i++) {
    uint8_t c = (uint8_t)text[i];
    field[i] = (char)(c < 0x20 || c == 0x7F ? ' ' : c);
  }
  field[n] = '\0';
}
