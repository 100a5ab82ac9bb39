// The pick list of an attach's matching files, and the cursor keys that it
// shares with the request list. Only the visible rows are painted per key,
// so a list of thousands of files moves as fast as a short one.
#include <algorithm>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "screen/screen.h"

bool MoveListCursor(int key, int count, int visible, int* cursor, int* top) {
  if (count <= 0) return false;
  const int lastTop = std::max(0, count - visible);
  switch (key) {
    case K_UP:
      if (*cursor == 0) {
        *cursor = count - 1;
        *top = lastTop;
      } else if (--*cursor < *top) {
        *top = *cursor;
      }
      return true;
    case K_DOWN:
      if (*cursor >= count - 1) {
        *cursor = 0;
        *top = 0;
      } else if (++*cursor >= *top + visible) {
        *top = *cursor - visible + 1;
      }
      return true;
    case K_HOME:
      *cursor = *top = 0;
      return true;
    case K_END:
      *cursor = count - 1;
      *top = lastTop;
      return true;
    case K_PGUP:
      if (*top == 0) {
        *cursor = 0;
      } else {
        *cursor = std::max(0, *cursor - visible);
        *top = *cursor;
      }
      return true;
    case K_PGDN:
      if (*top >= lastTop) {
        *cursor = count - 1;
      } else {
        *top = std::min(*cursor + visible, lastTop);
        if (*cursor < *top) *cursor = *top;
      }
      return true;
    default:
      return false;
  }
}

namespace {

std::string KiloText(uint64_t bytes) { return Format("%llu", (unsigned long long)(bytes / 1024)); }

}  // namespace

bool PickAttachFiles(std::vector<AttachFile>& files) {
  const ColorScheme& colors = settings.colors;
  const int count = (int)files.size();
  const int visible = count <= screenRows - 7 ? count : screenRows - 8;
  const int right = screenCols - 1;
  // The name column takes what the size column leaves: whole names show.
  const int nameWidth = std::max(12, screenCols - 18);
  Window* w = WindowCreate(5, 0, 6 + visible, right, colors.asFrame, colors.asText, 0, 0, ' ');
  WindowOpen(w);
  ShowHint("<ENTER> or <SPACE> to select, CTRL-ENTER to accept");
  int cursor = 0, top = 0;
  auto paint = [&] {
    for (int i = top; i < top + visible && i < count; ++i) {
      const AttachFile& f = files[(size_t)i];
      std::string row = Format("%c %-*.*s %10s K ", f.selected ? '*' : ' ', nameWidth, nameWidth, f.name.c_str(),
                               KiloText(f.size).c_str());
      PrintAt(w->top + 1 + i - top, w->left + 1, i == cursor ? colors.asHigh : colors.asText, row.c_str());
    }
  };
  // Below the entries, on the frame: the entries keep their whole width.
  auto total = [&] {
    int n = 0;
    uint64_t bytes = 0;
    for (const AttachFile& f : files)
      if (f.selected) ++n, bytes += f.size;
    PrintAt(w->bottom, w->left + 30, colors.asText,
            Format(" A total of %d files selected (%sK). ", n, KiloText(bytes).c_str()).c_str());
  };
  // After a resize the window comes back centred with its entries, the
  // total and the hint.
  PaintLayer layer(w, [&] {
    paint();
    total();
    ShowHintAgain();
  });
  bool accepted = false;
  for (;;) {
    paint();
    int key = GetKey();
    const KeyRow<FileListKey>* row = FindKey(AttachListKeys(), key == K_LEAVE ? K_ESC : key);
    if (!row) continue;
    if (row->action == FileListKey::Select) {
      files[(size_t)cursor].selected = !files[(size_t)cursor].selected;
      total();
    } else if (row->action == FileListKey::SelectAll || row->action == FileListKey::SelectNone) {
      for (AttachFile& f : files) f.selected = row->action == FileListKey::SelectAll;
      total();
    } else if (row->action == FileListKey::Accept) {
      accepted = true;
      break;
    } else if (row->action == FileListKey::Cancel) {
      break;
    } else if (row->action == FileListKey::Help) {
      ShowHelp(HELP_FILE_LIST);
    } else {
      MoveListCursor(key, count, visible, &cursor, &top);
    }
  }
  WindowClose(w);
  return accepted;
}
