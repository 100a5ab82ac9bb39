// The reader on one message together with the commands of other subsystems
// that its keys start: those go to the dispatcher, and the ones that come
// back to the same message re-enter the reader where it was.
#include "reader/reader.h"
#include "screen/screen.h"

Command ReadMessage(RunState& run, MessageText* message, Area* area, MSGA* handle, bool personal,
                    CommandRecord& record) {
  record.top = 0;
  for (;;) {
    Command command = ShowMessage(run, message, area, handle, personal, &record);
    if (!StartsSubsystem(command)) return command;
    record.command = command;
    Command next;
    {
      // The message stays under the command's screens, for a resize.
      // A command that replaces the handle (maintenance) leaves it in the
      // record; without one there is no message to paint.
      PaintLayer under([&] {
        if (record.handle) RelayReader(run, message, area, record.handle, &record.top);
      });
      next = Dispatch(record);
    }
    // A command may have replaced the handle (maintenance reopens the area).
    handle = record.handle;
    if (next != Command::Unhandled && next != Command::KeepReading) return next;
    // Keys whose subsystem is not there beep, as any key without a command.
    if (next == Command::Unhandled) Beep();
    // The command may have opened other messages: the shown one is the
    // library's current message again before the reader reads its number.
    if (MSGH* shown = MsgOpenMsg(handle, MOPEN_READ, record.shown)) MsgCloseMsg(shown);
  }
}
