// The start-up screen: title panel, the check list that the configuration
// readers tick off, and room for their messages below.
#include <algorithm>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "startup/startup.h"
#include "store/store.h"

namespace {

constexpr int kFrameAttr = 3;
constexpr int kTextAttr = 7;
constexpr int kPanelWidth = 27;

// Three rows of 27 cells: shaded kelp fronds on both sides of a short text.
constexpr int kFrondAttr = 0x02;
constexpr int kPanelTextAttr = 0x0B;
const char kFrondLeft[] = "\xB0\xB1\xB2\xDB";
const char kFrondRight[] = "\xDB\xB2\xB1\xB0";
const char* const kPanelTexts[3] = {
    "  FidoNet  reader  ",
    "   Squish  *.MSG   ",
    "   ssh  tmux  tty  ",
};

const char kCredit[] = "Free software for the nodes of today";
static_assert(sizeof kCredit - 1 <= 41, "the credit line has room for 41 characters");

// A window drawn once and left standing: no background is kept.
void DrawStanding(int top, int left, int bottom, int right, int fillChar) {
  WindowHandle w = WindowCreate(top, left, bottom, right, kFrameAttr, kTextAttr, 0, 1, fillChar);
  WindowOpen(w);
  w.Close();
}

void PaintPanel() {
  int left = screenCols - 28;
  for (int row = 0; row < 3; row++) {
    const char* text = kPanelTexts[row];
    PrintMarks(1 + row, left, kFrondAttr, kFrondLeft);
    PrintAt(1 + row, left + 4, kPanelTextAttr, text);
    PrintMarks(1 + row, left + kPanelWidth - 4, kFrondAttr, kFrondRight);
  }
}

}  // namespace

void PaintStartupScreen() {
  int last = screenCols - 1;
  DrawStanding(0, 0, 4, last, ' ');
  DrawStanding(4, 0, screenRows - 1, last, 0xB1);

  PaintPanel();
  int separator = screenCols - 29;
  PutCell(0, separator, kFrameAttr, 0xC2);
  for (int row = 1; row <= 3; row++) PutCell(row, separator, kFrameAttr, 0xB3);
  PutCell(4, separator, kFrameAttr, 0xC1);

  PrintAt(1, 19, kTextAttr, KELPO_PROGRAM);
  PrintAt(2, 11, kTextAttr, "A message editor for Squish");
  PrintAt(3, 5, kTextAttr, kCredit);

  PutCell(4, 0, kFrameAttr, 0xC3);
  PutCell(4, last, kFrameAttr, 0xB4);

  DrawStanding(10, 4, 18, 75, ' ');
  PrintAt(12, 6, kTextAttr, "[ ] Kelpo configuration file");
  PrintAt(14, 6, kTextAttr, "[ ] Squish configuration file");
  PrintAt(16, 6, kTextAttr, "[ ] Areas.bbs file");
}

namespace {

// "Label: TAG1 TAG2 ..." in at most `width` characters; the tags that do not
// fit are counted.
std::string TagLine(const char* label, const std::vector<std::string>& tags, size_t width) {
  std::string line = std::string(" ") + label + ":";
  for (size_t i = 0; i < tags.size(); ++i) {
    size_t rest = 0;
    for (size_t k = i; k < tags.size(); ++k) rest += 1 + tags[k].size();
    if (line.size() + rest + 1 <= width) {
      for (size_t k = i; k < tags.size(); ++k) line += " " + tags[k];
      return line + " ";
    }
    std::string more = Format(" and %d more ", (int)(tags.size() - i - 1));
    if (line.size() + 1 + tags[i].size() + more.size() > width)
      return line + Format(" and %d more ", (int)(tags.size() - i));
    line += " " + tags[i];
  }
  return line + " ";
}

}  // namespace

AreaFolderReport AreaFolderLines() {
  std::vector<std::string> missing, toCreate;
  for (const auto& owned : settings.areas.all) {
    const Area* a = owned.get();
    AreaFolder folder = CheckAreaFolder(a);
    if (folder == AreaFolder::ParentMissing) missing.push_back(a->tag);
    if (folder == AreaFolder::ToCreate) toCreate.push_back(a->tag);
  }
  AreaFolderReport report;
  const size_t width = (size_t)std::max(20, screenCols - 10);
  if (!missing.empty()) report.lines.push_back(TagLine("Directory missing, not opened", missing, width));
  if (!toCreate.empty())
    report.lines.push_back(TagLine("New *.MSG directories, made on first use", toCreate, width));
  report.missing = !missing.empty();
  return report;
}

void PaintAreaFolderLines(const std::vector<std::string>& lines) {
  // Rows 20 and 22: between the import notes and the prompt, and below it.
  const int rows[] = {20, 22};
  for (size_t i = 0; i < lines.size() && i < 2; ++i) PrintAt(rows[i], 5, kTextAttr, lines[i].c_str());
}
