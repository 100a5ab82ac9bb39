// The top of the reader screen: date, sender, addressee, subject,
// attributes and the separator. Header entry edits over it.
#include <string>

#include "model/model.h"
#include "screen/screen.h"

// The header can't be const, because DateText may correct the month in its date.
void PaintHeader(XMSG& header, bool showDestination, bool highlightAddressee) {
  const ColorScheme& colors = settings.colors;
  int attr = colors.msgHeader;

  PrintMarks(4, 0, colors.msgLine, std::string((size_t)screenCols, '\xC4').c_str());
  // The formats both pad and cut, so each field overwrites what stood there. Date takes columns 0
  // to 38, and the attributes start at 39.
  PrintAt(0, 0, attr, Format("Date : %-32.32s", DateText(&header.date_written).c_str()).c_str());
  PrintAt(1, 0, attr, Format("From : %-43.43s", header.from).c_str());
  PrintAt(1, 50, attr, Format("%-30.30s", AddressText(header.orig).c_str()).c_str());
  PrintAt(2, 0, attr, Format("To   : %-73.73s", header.to).c_str());
  // Laid over the To line just painted, without padding, so only the name changes colour.
  if (highlightAddressee)
    PrintAt(2, 7, colors.msgSpecial, Format("%.35s", header.to).c_str());
  // Must follow the To line, whose padding runs across column 50.
  if (showDestination) PrintAt(2, 50, attr, Format("%-30.30s", AddressText(header.dest).c_str()).c_str());
  PrintAt(3, 0, attr, Format("Subj : %-73.73s", header.subj).c_str());
  PrintAt(0, 39, attr, Format("%41.41s", AttributeText(header.attr).c_str()).c_str());
}
