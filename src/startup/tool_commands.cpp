// The reader's commands that the message tools run: list mode, search,
// move/copy/forward, print, write, maintenance and the shell.
#include "areas/areas.h"
#include "compose/compose.h"
#include "reader/reader.h"
#include "startup/startup.h"
#include "tools/tools.h"

namespace {

// The target areas of move and copy: the list starts on the area picked last
// in this run, else on the current one.
AreaPicker PickerFor(RunState& run, Area* current) {
  return [&run, current](const char* title) {
    AreaPickOptions options;
    options.title = title;
    Area* start = run.lastMoveTarget ? run.lastMoveTarget : current;
    Area* picked = AreaListScreen(run, FirstArea(settings.areas), true, start, options);
    if (picked) run.lastMoveTarget = picked;
    return picked;
  };
}

// A search hit in the reader's personal form: leaving the area or the
// program stops the search, moving on goes on to the next hit, anything
// else shows the hit again.
HitResult ShowHit(RunState& run, MessageText* message, Area* area, MSGA* handle) {
  CommandRecord record;
  record.area = area;
  record.handle = handle;
  record.message = message;
  record.shown = handle->cur_msg;
  record.lastread = message->uid;
  switch (ReadMessage(run, message, area, handle, true, record)) {
    case Command::LeaveArea:
    case Command::Quit:
      return HitResult::Stop;
    case Command::NextMessage:
    case Command::ShowNumber:
      return HitResult::GoOn;
    default:
      return HitResult::ShowAgain;
  }
}

}  // namespace

Command OpenFoundMessage(RunState& run, CommandRecord& record, Area* area, UMSGID uid) {
  // In the area being read: shown there, as after Goto.
  if (record.handle && area == record.area) {
    if (dword n = MsgUidToMsgn(record.handle, uid, UID_EXACT)) {
      record.target = n;
      return Command::ShowNumber;
    }
  }
  run.visitRequest = VisitRequest{area, uid};
  return Command::VisitArea;
}

Command RunToolCommand(RunState& run, CommandRecord& record) {
  Area* area = record.area;
  switch (record.command) {
    case Command::ListMode:
    case Command::ListModeSecondForm: {
      int n = MessageList(run, record.handle, area, record.shown, record.command == Command::ListModeSecondForm,
                          PickerFor(run, area));
      if (n <= 0) return Command::LeaveArea;
      record.target = (dword)n;
      return Command::ShowNumber;
    }
    case Command::IndexSearch: {
      FoundMessage found;
      if (!IndexSearch(run, area, record.handle, &found)) return Command::ShowAgain;
      return OpenFoundMessage(run, record, found.area, found.uid);
    }
    case Command::Search:
      TextSearch(run, record.handle, area, record.shown,
                 [&run](MessageText* message, Area* hitArea, MSGA* handle) { return ShowHit(run, message, hitArea, handle); });
      return Command::ShowAgain;
    case Command::MoveCopyForward:
      if (record.message)
        MoveCopyForward(run, record.handle, area, record.message->key, PickerFor(run, area),
                        [&run](MSGA* to, Area* dest) { return BuildHeader(run, to, nullptr, MODE_NEW, dest, 0); });
      return Command::ShowAgain;
    case Command::Print:
    case Command::WriteToFile:
      if (record.message) PrintMessage(run, record.message, area, record.command == Command::Print);
      return Command::KeepReading;
    case Command::Maintenance: {
      // Maintenance closes the area and opens it again: only the handle's
      // owner can hand it over (the area list's owner holds none yet).
      if (!record.owner) return Command::Unhandled;
      MaintainResult result = MaintainArea(area, *record.owner, record.lastread);
      record.handle = record.owner->get();
      return result == MaintainResult::LeaveArea ? Command::AreaClosed : Command::ShowAgain;
    }
    case Command::Shell:
      RunShell();
      return Command::KeepReading;
    default:
      return Command::Unhandled;
  }
}
