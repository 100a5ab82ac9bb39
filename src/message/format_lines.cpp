// Splits a message buffer into display lines in place: each Line is a slice
// of the buffer, ended by a NUL written over the character where it breaks.
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "message/message.h"

namespace {

constexpr uint8_t MODIFIERS = LINE_HASTAB | LINE_HARDEND;

Line* NewLine(char* text, Line* prev) {
  Line* line = static_cast<Line*>(XCalloc(1, sizeof(Line)));
  line->text = text;
  line->prev = prev;
  if (prev) prev->next = line;
  return line;
}

void Classify(Line* line) {
  uint8_t kind;
  if (line->text[0] == '\x01')
    kind = LINE_KLUDGE;
  else if (IsQuoteLine(line->text))
    kind = LINE_QUOTE;
  else if (line->prev && (line->prev->lineFlags & LINE_KLUDGE) &&
           !(line->prev->lineFlags & LINE_HARDEND))
    kind = LINE_KLUDGE;
  else
    kind = LINE_NORMAL;
  line->lineFlags = static_cast<uint8_t>((line->lineFlags & MODIFIERS) | kind);
}

void SetKind(Line* line, uint8_t kind) {
  line->lineFlags = static_cast<uint8_t>((line->lineFlags & LINE_HASTAB) | kind);
}

bool IsOriginText(const char* text) { return std::strncmp(text, " * Origin:", 10) == 0; }

}  // namespace

bool IsQuoteLine(const char* text) {
  for (int i = 0; i < 7 && text[i] != '\0'; ++i) {
    if (text[i] == '<') return false;
    if (text[i] == '>') return true;
  }
  return false;
}

LineList FormatLines(char* text, int width, FormatProgress progress) {
  if (width < 3) width = 3;  // the cut below needs room for one character
  Line* first = NewLine(text, nullptr);
  Line* current = first;
  Line* origin = nullptr;
  char* start = text;
  char* breakAt = nullptr;
  int column = 0;
  long made = 1;
  char* const end = text + std::strlen(text);
  // Cleared once a line showed that its CR is not near; set for each line.
  bool tryWhole = true;

  // Ends the current line at breakAt, with p the character being looked at.
  auto breakLine = [&](char* p) {
    *breakAt = '\0';
    if (IsOriginText(start)) origin = current;
    Classify(current);
    start = breakAt + 1;
    current = NewLine(start, current);
    // What lies between the break and here already belongs to the new
    // line; it holds no blank or tab (the break is the last of those), so
    // each such character takes one column.
    column = static_cast<int>(p - breakAt);
    breakAt = nullptr;
    tryWhole = true;
    ++made;
    if (progress && made > 100 && (made - 1) % 50 == 0) progress();
  };

  char* p = text;
  while (p < end) {
    // Most lines end with a CR before the width and hold no tab: such a line
    // ends at its CR whatever else it contains, so it is taken in one step.
    // (A CR right after the width-th character still ends the line there.)
    if (tryWhole && column == p - start && column <= width) {
      size_t room = static_cast<size_t>(width - column + 1);
      size_t left = static_cast<size_t>(end - p);
      char* cr = static_cast<char*>(std::memchr(p, '\r', room < left ? room : left));
      if (cr && !std::memchr(p, '\t', static_cast<size_t>(cr - p))) {
        current->lineFlags |= LINE_HARDEND;
        breakAt = cr;
        breakLine(cr);
        p = cr + 1;
        continue;
      }
      // No CR and no tab up to the character that overflows the width: the
      // line wraps there, at its last blank if it has one.
      if (!cr && left > room && !std::memchr(p, '\t', room)) {
        char* overflow = p + room - 1;
        if (char* blank = static_cast<char*>(memrchr(p, ' ', room))) breakAt = blank;
        if (!breakAt) breakAt = start + width - 2;
        breakLine(overflow);
        p = overflow + 1;
        continue;
      }
      tryWhole = false;
    }
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == ' ') {
      breakAt = p;
    } else if (c == '\r') {
      breakAt = p;
      current->lineFlags |= LINE_HARDEND;
      column = width;
    } else if (c == '\t') {
      current->lineFlags |= LINE_HASTAB;
      column += 2;
      breakAt = p;
    }
    ++column;
    if (column > width) {
      // A word longer than the line is cut; the character at the cut is lost.
      if (!breakAt) breakAt = start + width - 2;
      breakLine(p);
    }
    ++p;
  }

  if (current->text[0] == '\0' && current != first && origin) {
    Line* last = current;
    current = last->prev;
    current->next = nullptr;
    std::free(last);
  } else {
    if (IsOriginText(current->text)) origin = current;
    Classify(current);
  }

  if (origin) {
    SetKind(origin, LINE_ORIGIN);
    if (origin->prev && std::strncmp(origin->prev->text, "---", 3) == 0)
      SetKind(origin->prev, LINE_TEAR);
    for (Line* l = origin->next; l; l = l->next)
      if (std::strncmp(l->text, "SEEN-BY:", 8) == 0) SetKind(l, LINE_KLUDGE);
  }
  return LineList(first);
}

void FreeLineChain::operator()(Line* first) const {
  while (first) {
    Line* next = first->next;
    std::free(first);
    first = next;
  }
}
