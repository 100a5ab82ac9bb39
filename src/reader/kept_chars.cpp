// The characters of a message that the local code page lacks, shown over
// the '?' that stands for each in the held text: the cells show what the
// message says while the held bytes stay what searching, quoting and the
// other algorithms work on.
#include <algorithm>
#include <cstring>

#include "reader/reader.h"

namespace {

// The kept characters of a text of LENGTH bytes painted from (ROW, COL) on,
// at most WIDTH cells; TABWIDTH > 0: each tab took that many cells.
void Overlay(const std::vector<KeptChar>& kept, const char* text, size_t length, int row, int col, int width,
             int tabWidth) {
  for (auto it = kept.begin(); it != kept.end() && it->at < length; ++it) {
    int at = (int)it->at;
    if (tabWidth > 0)
      for (int i = 0; i < (int)it->at; i++)
        if (text[i] == '\t') at += tabWidth - 1;
    if (at >= width || col + at >= screenCols || text[it->at] != '?' || !ShowsInOneCell(it->codepoint)) continue;
    CellAt(row, col + at).ch = it->codepoint;
  }
}

}  // namespace

void ShowKeptHeader(const MessageText* message, bool showDestination) {
  const XMSG& h = message->header;
  const KeptChars& k = message->kept;
  Overlay(k.from, h.from, strnlen(h.from, sizeof h.from), 1, 7, 43, 0);
  Overlay(k.to, h.to, strnlen(h.to, sizeof h.to), 2, 7, showDestination ? 43 : 73, 0);
  Overlay(k.subject, h.subj, strnlen(h.subj, sizeof h.subj), 3, 7, 73, 0);
}

void ShowKeptLine(const MessageText* message, const Line* line, int row, int tabWidth) {
  const std::vector<KeptChar>& kept = message->kept.body;
  if (kept.empty() || !message->body || line->text < message->body) return;
  size_t start = (size_t)(line->text - message->body);
  if (message->bodySource && start > std::strlen(message->bodySource)) return;
  size_t length = std::strlen(line->text);
  auto first = std::lower_bound(kept.begin(), kept.end(), start,
                                [](const KeptChar& k, size_t place) { return k.at < place; });
  std::vector<KeptChar> here;
  for (auto it = first; it != kept.end() && it->at < start + length; ++it)
    here.push_back({(uint32_t)(it->at - start), it->codepoint});
  if (!here.empty())
    Overlay(here, line->text, length, row, 0, screenCols, (line->lineFlags & LINE_HASTAB) ? tabWidth : 0);
}
