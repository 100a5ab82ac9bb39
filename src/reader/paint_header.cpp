// The reader's status line at the bottom.
#include <algorithm>
#include <string>

#include "reader/reader.h"
#include "screen/screen.h"

void PaintStatusLine(MessageText* message, Area* area, MSGA* handle) {
  // A long field stops at the row's end instead of running on into row 1.
  std::string links = ReplyLinkText(message, handle);
  if ((int)links.size() > screenCols - 26) links.resize((size_t)std::max(0, screenCols - 26));
  PrintAt(0, 26, settings.colors.msgHeader, links.c_str());
  // The high number as the library read it with this message: a tosser may
  // have added to the area since the visit began.
  std::string status = Format("Area: %-33.33s      100%%  Current: %5ld, high: %5ld  ",
                              area->description.c_str(), long(handle->cur_msg), long(handle->high_msg));
  if ((int)status.size() > screenCols) status.resize((size_t)screenCols);
  PrintLine(screenRows - 1, 0, settings.colors.msgBar, status.c_str());
}
