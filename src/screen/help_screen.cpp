// One page of the help file in a box sized to its text.
//
// kelpo.hlp layout:
//   offset 0, 160 bytes: 20 directory entries of 8 bytes, entry i for page i:
//     +0 uint32 LE  file offset of the page's text
//     +4 uint32 LE  length of the text in bytes
//   then the page texts: code-page text, CR ends a line, a zero byte ends
//   the page early.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "model/model.h"

namespace {

constexpr int kPages = 20;
constexpr size_t kDirectorySize = kPages * 8;

bool ReadAll(int fd, void* buf, size_t len, off_t offset) { return PreadAll(fd, buf, len, (uint64_t)offset); }

// Reads page `page`; false when the file is shorter than its directory says.
bool ReadPage(int fd, int page, std::string* text) {
  unsigned char dir[kDirectorySize];
  if (!ReadAll(fd, dir, sizeof dir, 0)) return false;
  if (page < 0 || page >= kPages) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  uint64_t offset = GetLe32(dir + 8 * page), length = GetLe32(dir + 8 * page + 4);
  if (offset > (uint64_t)st.st_size || length > (uint64_t)st.st_size - offset) return false;
  text->assign((size_t)length, '\0');
  if (length && !ReadAll(fd, text->data(), (size_t)length, (off_t)offset)) return false;
  text->resize(strnlen(text->data(), text->size()));
  return true;
}

}  // namespace

// A CR ends a line; a line wider than `width` breaks at its last blank that
// fits, or hard at the width when it has none. Line feeds are dropped, so a
// file with CR LF reads the same.
std::vector<std::string> WrapHelpText(const std::string& text, int width) {
  if (width < 1) width = 1;
  std::vector<std::string> lines;
  std::string line;
  auto flushLong = [&](bool end) {
    while ((int)line.size() > width) {
      size_t blank = line.rfind(' ', (size_t)width);
      if (blank != std::string::npos && blank > 0) {
        lines.push_back(line.substr(0, blank));
        line.erase(0, blank + 1);
      } else {
        lines.push_back(line.substr(0, (size_t)width));
        line.erase(0, (size_t)width);
      }
    }
    if (end) {
      lines.push_back(line);
      line.clear();
    }
  };
  for (char c : text) {
    if (c == '\r') flushLong(true);
    else if (c != '\n') line += c;
  }
  flushLong(true);
  return lines;
}

std::vector<std::string> HelpFileCandidates() {
  std::vector<std::string> paths = {settings.homeDir + "/kelpo.hlp"};
  std::string exeDir = ExecutableDirectory();
  if (!exeDir.empty()) {
    // Beside the binary (a build directory), or where the install target
    // puts it for a binary in .../bin.
    paths.push_back(exeDir + "/kelpo.hlp");
    paths.push_back(exeDir + "/../share/kelpo/kelpo.hlp");
  }
  return paths;
}

void ShowHelp(int page) {
  std::vector<std::string> candidates = HelpFileCandidates();
  std::string path = candidates[0];
  int fd = -1;
  for (const std::string& candidate : candidates) {
    fd = open(candidate.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) break;
  }
  if (fd < 0) {
    Notice(Format("Error opening helpfile (%s)!", path.c_str()).c_str());
    return;
  }
  std::string text;
  bool ok = ReadPage(fd, page, &text);
  close(fd);
  if (!ok) {
    Notice("Error reading helpfile!");
    return;
  }

  // Wrapped and centred for the screen as it is, at entry and after a resize.
  auto paint = [&text] {
    std::vector<std::string> lines = WrapHelpText(text, screenCols - 4);
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    // A page longer than the screen shows what fits.
    size_t maxLines = screenRows > 4 ? (size_t)(screenRows - 4) : 1;
    if (lines.size() > maxLines) lines.resize(maxLines);
    int n = (int)lines.size();
    int w = 0;
    for (const std::string& l : lines) w = (int)l.size() > w ? (int)l.size() : w;
    int top = (screenRows - n - 3) / 2;
    int left = (screenCols - w - 4) / 2;
    int bottom = top + n + 3, right = left + w + 3;
    DrawFrame(top, left, bottom, right, 0, settings.colors.popFrame);
    FillRect(top + 1, left + 1, bottom - 1, right - 1, settings.colors.popText, ' ');
    // The help file is the program's own text in code page 437, whatever the
    // local code page of the mail.
    for (int i = 0; i < n; i++) PrintMarks(top + 2 + i, left + 2, settings.colors.popText, lines[(size_t)i].c_str());
  };
  PushScreen();
  {
    PaintLayer layer(paint);
    paint();
    GetKey();
  }
  // The screen under the page as it was; after a resize, painted anew.
  PopScreen();
}
