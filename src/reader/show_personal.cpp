// One message of the personal scan, in the reader's personal form.
#include "reader/reader.h"
#include "screen/screen.h"
#include "store/store.h"

namespace {

bool EndsShowing(Command command) {
  return command == Command::LeaveArea || command == Command::NextMessage || command == Command::ShowNumber;
}

}  // namespace

// Shows the message until ReadMessage returns a command that EndsShowing accepts; after any other
// command it is loaded and shown afresh. Command::None means the uid matches no message, and that
// return comes before PushScreen, so it has nothing to pop.
Command ShowPersonal(RunState& run, MSGA* handle, Area* area, UMSGID uid) {
  dword msgn = MsgUidToMsgn(handle, uid, UID_EXACT);
  if (msgn == 0) return Command::None;
  LoadAreaSettings(run, area);
  PushScreen();
  Command command;
  do {
    MessagePtr message = LoadMessageForReading(msgn, handle, area);
    if (!message) {
      DiscardWaitingKeys();
      Notice(Format("Error reading msg #%d in %s", (int)msgn, area->tag.c_str()).c_str());
      // Every return after PushScreen needs its own PopScreen, this early one included.
      PopScreen();
      return Command::NextMessage;
    }
    DiscardWaitingKeys();
    // NextMessage ends the loop, so a skipped message is never drawn.
    if ((settings.flags & PERSONAL_SKIP_RECEIVED) && (message->header.attr & MSGREAD)) {
      command = Command::NextMessage;
    } else {
      ClearScreen();
      CommandRecord record;
      command = ReadMessage(run, message.get(), area, handle, true, record);
    }
  } while (!EndsShowing(command));
  PopScreen();
  return command;
}
