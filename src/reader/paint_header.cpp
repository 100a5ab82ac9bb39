// The top of the reader screen (date, sender, addressee, subject,
// attributes, separator) and its status line at the bottom.
#include <algorithm>
#include <string>

#include "reader/reader.h"
#include "screen/screen.h"

void PaintHeader(MessageText* message, bool showDestination, bool highlightAddressee) {
  const ColorScheme& colors = settings.colors;
  XMSG& header = message->header;
  int attr = colors.msgHeader;

  PrintMarks(4, 0, colors.msgLine, std::string((size_t)screenCols, '\xC4').c_str());
  PrintAt(0, 0, attr, Format("Date : %-32.32s", DateText(&header.date_written)).c_str());
  PrintAt(1, 0, attr, Format("From : %-43.43s", header.from).c_str());
  PrintAt(1, 50, attr, Format("%-30.30s", AddressText(header.orig)).c_str());
  PrintAt(2, 0, attr, Format("To   : %-73.73s", header.to).c_str());
  if (highlightAddressee)
    PrintAt(2, 7, colors.msgSpecial, Format("%.35s", header.to).c_str());
  if (showDestination) PrintAt(2, 50, attr, Format("%-30.30s", AddressText(header.dest)).c_str());
  PrintAt(3, 0, attr, Format("Subj : %-73.73s", header.subj).c_str());
  PrintAt(0, 39, attr, Format("%41.41s", AttributeText(header.attr)).c_str());
}

void PaintStatusLine(MessageText* message, Area* area, MSGA* handle) {
  // A long field stops at the row's end instead of running on into row 1.
  std::string links = ReplyLinkText(message, handle);
  if ((int)links.size() > screenCols - 26) links.resize((size_t)std::max(0, screenCols - 26));
  PrintAt(0, 26, settings.colors.msgHeader, links.c_str());
  std::string status = Format("Area: %-33.33s      100%%  Current: %5ld, high: %5ld  ",
                              area->description.c_str(), long(handle->cur_msg), long(area->highMsg));
  if ((int)status.size() > screenCols) status.resize((size_t)screenCols);
  PrintLine(screenRows - 1, 0, settings.colors.msgBar, status.c_str());
}
