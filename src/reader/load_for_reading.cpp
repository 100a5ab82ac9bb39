// Loading the message the reader shows: at the screen's width with the
// spinner on long texts, problems in their boxes, and a message to the user
// marked received in the base (the first showing still says it is new).
#include "reader/reader.h"
#include "screen/screen.h"
#include "store/store.h"

namespace {

void SpinOnStatusLine() { SpinStep(screenRows - 1, 79, settings.colors.msgBar); }

}  // namespace

MessagePtr LoadMessageForReading(dword msgn, MSGA* handle, Area* area, bool quiet) {
  LoadReport report;
  MessagePtr message = LoadMessage(msgn, handle, true, area, screenCols, &report, SpinOnStatusLine);
  if (report.oversized) Notice(OversizedText().c_str());
  if (!message) {
    // Presented for its whole second: the reader goes on to another message
    // at once, which would paint over a box that does not pause.
    if (!quiet) TimedNotice(LoadFailureText(report, msgn).c_str(), 10);
    return nullptr;
  }
  if ((message->textFlags & TEXT_TOUSER) && !MarkReceived(handle, &message->key, message->header))
    ShowFault(AreaFault("Error updating msg to received status!", handle));
  return message;
}
