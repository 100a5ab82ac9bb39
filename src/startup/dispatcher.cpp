// The dispatcher: runs the commands that screens hand on, in the subsystem
// each belongs to. It is the one place where the screens meet.
#include "areas/areas.h"
#include "compose/compose.h"
#include "reader/reader.h"
#include "screen/screen.h"
#include "startup/startup.h"
#include "store/store.h"

namespace {

// The state of the run: the dispatcher's, handed to each screen it starts.
RunState& Run() {
  static RunState run;
  return run;
}

// A pick list whose choice becomes the current entry; the reader then goes
// on where it was.
Command Pick(int (*pick)(), int* current) {
  if (int i = pick(); i >= 0) *current = i;
  return Command::KeepReading;
}

// Writing may add a message and delete the original: the reader comes back
// to the message it showed, found again by its key, or the nearest one.
Command Compose(RunState& run, CommandRecord& record, int mode) {
  UMSGID uid = SavePosition(run.saved, record.handle);
  if (record.message) SavePosition(run.saved, record.handle, record.message->key);
  MessageText* original = mode == MODE_NEW ? nullptr : record.message;
  ComposeMessage(run, original, record.area, record.handle, mode, mode == MODE_NEW ? 0 : uid, nullptr);
  dword shown = RestorePosition(run.saved, record.handle);
  if (shown == 0) return record.handle->num_msg ? Command::FirstMessage : Command::LeaveArea;
  record.target = shown;
  return Command::ShowNumber;
}

bool IsNetmail(const Area* area) { return area->kind == AREA_NETMAIL; }

// A reply elsewhere is most often a private answer: the list starts on the
// first netmail area.
Command ReplyElsewhere(RunState& run, CommandRecord& record) {
  PushScreen();
  ClearScreen();
  Area* first = FirstArea(settings.areas);
  Area* start = record.area;
  for (Area* a = first; a; a = a->next)
    if (IsNetmail(a)) {
      start = a;
      break;
    }
  AreaPickOptions options;
  options.title = "Reply in which area?";
  Area* picked = AreaListScreen(run, first, true, start, options);
  PopScreen();
  ReplyInOtherArea(run, record.message, record.area, picked);
  return Command::ShowAgain;
}

// The request list comes back on the neighbour the user moved to: Ctrl-F is
// queued for it.
Command RequestFromShown(RunState& run, CommandRecord& record) {
  if (!record.message) return Command::KeepReading;
  Area* current = record.area;
  // A request goes out as netmail: only netmail areas are offered.
  RequestResult result = RequestFiles(run, record.message, current, record.handle, [&run, current] {
    AreaPickOptions options;
    options.title = "Send the request from which area?";
    options.offer = IsNetmail;
    return AreaListScreen(run, FirstArea(settings.areas), true, current, options);
  });
  if (result == RequestResult::Previous || result == RequestResult::Next) {
    StuffKey(K_CTRL_F);
    return result == RequestResult::Previous ? Command::PreviousMessage : Command::NextMessage;
  }
  return Command::ShowAgain;
}

}  // namespace

RunState& DispatcherRunState() { return Run(); }

Command DispatchCommand(CommandRecord& record) {
  RunState& run = Run();
  switch (record.command) {
    case Command::NewMessage:
      return Compose(run, record, MODE_NEW);
    case Command::Reply:
      return Compose(run, record, MODE_REPLY);
    case Command::FollowUp:
      return Compose(run, record, MODE_FOLLOWUP);
    case Command::QuickReply:
      return Compose(run, record, MODE_QUICKREPLY);
    case Command::ReplyOtherArea:
      return ReplyElsewhere(run, record);
    case Command::Change:
    case Command::ChangeHeader:
      ChangeMessage(run, record.message, record.area, record.handle, record.command == Command::Change);
      return Command::ShowAgain;
    case Command::Greetings:
      EditAreaGreetings(record.area);
      return Command::ShowAgain;
    case Command::PickAka:
      return Pick(PickAka, &run.currentAkaIndex);
    case Command::PickName:
      return Pick(PickName, &run.currentNameIndex);
    case Command::FileRequest:
      return RequestFromShown(run, record);
    case Command::Thread: {
      Area* area = nullptr;
      UMSGID uid = 0;
      if (!ThreadView(record.message, record.area, record.handle, record.lastread, &area, &uid))
        return Command::ShowAgain;
      return OpenFoundMessage(run, record, area, uid);
    }
    case Command::ShowPersonal:
      return ShowPersonal(run, record.handle, record.area, record.uid);
    default:
      return RunToolCommand(run, record);
  }
}
