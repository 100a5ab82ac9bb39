// The area visit: opens an area, shows its messages one at a time with the
// reader and acts on the commands that come back until the user leaves.
#include <cerrno>

#include "finder/finder.h"
#include "reader/reader.h"
#include "screen/screen.h"
#include "store/store.h"

namespace {

// Boxes for unreadable messages in a row before the rest of the run is
// stepped over silently.
constexpr int MAX_LOAD_BOXES = 6;

bool IsLeaving(Command command) {
  return command == Command::LeaveArea || command == Command::Quit || command == Command::NextAreaWithMail ||
         command == Command::PreviousAreaWithMail || command == Command::VisitArea;
}

AreaHandle OpenArea(Area* area) { return AreaHandle(MsgOpenArea(area->path.c_str(), MSGAREA_CRIFNEC, area->baseType)); }

// The screen of an area without messages. Returns true when the area has
// messages after all (another program may have added some meanwhile).
bool EmptyAreaScreen(Area* area, AreaHandle& owner) {
  MSGA* handle = owner.get();
  auto paint = [] {
    ClearScreen();
    PrintAt(12, 25, 3, "No Messages!");
    PrintAt(14, 25, 3, "Press ALT-E to enter a message.");
  };
  PaintLayer layer(paint);
  paint();
  int key = GetKey();
  const KeyRow<Command>* row = FindKey(EmptyAreaKeys(), key == K_LEAVE ? K_ESC : key);
  if (row && row->action == Command::LeaveArea) return false;
  if (row && row->action == Command::NewMessage) {
    CommandRecord record;
    record.command = Command::NewMessage;
    record.area = area;
    record.handle = handle;
    record.owner = &owner;
    Dispatch(record);
  }
  return RefreshAreaCounts(area, handle) > 0;
}

// The message after (dir 1) or before (dir -1) number n that exists, 0 when
// none: Squish and JAM numbers run 1..num_msg, *.MSG numbers have gaps.
dword Neighbour(MSGA* handle, dword n, int dir) {
  if (n == 0) return 0;
  if (handle->type & (MSGTYPE_SQUISH | MSGTYPE_JAM)) return dir > 0 ? (n < handle->num_msg ? n + 1 : 0) : n - 1;
  return dir > 0 ? MsgUidToMsgn(handle, n + 1, UID_NEXT) : (n > 1 ? MsgUidToMsgn(handle, n - 1, UID_PREV) : 0);
}

}  // namespace

Command RunAreaVisit(RunState& run, Area* area) {
  // The area's new mail goes into the search index first.
  IndexQueueArea(area);
  AreaHandle owner = OpenArea(area);
  int error = errno;
  MSGA* handle = owner.get();  // lent to the commands; maintenance replaces it through `owner`
  if (!handle) {
    // A base left half-way by another program says what was found; the
    // maintenance menu is on Alt-U in the area list.
    if (squishStateText.empty()) ShowFault(AreaOpenFault(area, error));
    for (size_t at = 0; at < squishStateText.size();) {
      size_t end = squishStateText.find('\n', at);
      if (end == std::string::npos) end = squishStateText.size();
      Notice(squishStateText.substr(at, end - at).c_str());
      at = end + 1;
    }
    return Command::None;
  }
  int32_t scannedHigh = area->highMsg > 0 ? area->highMsg : 0;
  RefreshAreaCounts(area, handle);

  // Only a Squish index can be left longer than its base by a tool that cut
  // the base back. While another program holds the area the index stays as
  // it is (the direct count then overstates the area until the next visit).
  if (area->highMsg < scannedHigh && (area->baseType & MSGTYPE_SQUISH)) {
    if (RepairSquishIndex(handle, area->highMsg > 0 ? (dword)area->highMsg : 0) != 0 && msgapierr == MERR_SHARE)
      TimedNotice("Area in use by another program: its index was not repaired.", 10);
    RefreshAreaCounts(area, handle);
  }
  LoadAreaSettings(run, area);

  if (area->msgCount <= 0 && !EmptyAreaScreen(area, owner)) return Command::None;
  handle = owner.get();
  MSGKEY shownKey;  // the message shown last
  bool shownAny = false;
  dword next = (dword)area->lastRead;
  // A message chosen elsewhere (a search hit) is shown first, as after Goto.
  if (run.visitRequest.area == area) {
    if (dword n = run.visitRequest.uid ? MsgUidToMsgn(handle, run.visitRequest.uid, UID_EXACT) : 0) next = n;
    run.visitRequest = VisitRequest{};
  }
  dword reference = next;
  const dword entry = next;
  int direction = 1;  // of travel: unreadable messages are stepped past this way
  int failures = 0;   // in a row; past the first few they are stepped over without a box
  bool damageTold = false;
  ClearScreen();
  for (;;) {
    // By its number, so that a box names the message that failed.
    dword target = next == MSGNUM_NEXT   ? Neighbour(handle, reference, 1)
                   : next == MSGNUM_PREV ? Neighbour(handle, reference, -1)
                                         : next;
    MessagePtr message =
        target != 0 ? LoadMessageForReading(target, handle, area, failures >= MAX_LOAD_BOXES) : nullptr;
    if (!message) {
      ++failures;
      // A damaged base is said once a visit, with the fix offered; a message
      // that is only not there (removed, still being written) is not damage.
      if (msgapierr == MERR_BADF && !damageTold && (area->baseType & MSGTYPE_SQUISH)) {
        damageTold = true;
        std::string ask = Format("This area is damaged: message %u cannot be read. Open the maintenance menu to fix it? (y/N)",
                                 (unsigned)target);
        if (AskYesNo(ask.c_str())) {
          CommandRecord fix;
          fix.command = Command::Maintenance;
          fix.area = area;
          fix.handle = handle;
          fix.owner = &owner;
          fix.lastread = shownAny ? shownKey.uid : MsgMsgnToUid(handle, entry);
          Dispatch(fix);
          handle = owner.get();
          if (!handle) return Command::None;
          next = target <= handle->num_msg ? target : handle->num_msg;
          continue;
        }
      }
      // The next message the way of travel. Entering the area, the way back
      // is tried once the way forward is used up.
      next = target != 0 ? Neighbour(handle, target, direction) : 0;
      if (next == 0 && !shownAny && direction > 0) {
        direction = -1;
        next = Neighbour(handle, entry, -1);
      }
      if (next == 0) {
        // Nothing readable is left that way: the visit ends, saying so, and
        // keeps the place of what was shown.
        Notice("Errors, exiting area");
        if (shownAny) ShowFault(WriteLastreadShown(area, handle, &shownKey));
        RefreshAreaCounts(area, handle);
        return Command::None;
      }
      continue;
    }
    reference = handle->cur_msg;
    failures = 0;

    CommandRecord record;
    record.area = area;
    record.handle = handle;
    record.owner = &owner;
    record.message = message.get();
    record.shown = reference;
    record.lastread = message->uid;
    Command command;
    if (!run.startInListMode) {
      run.startInListMode = true;
      record.command = Command::ListMode;
      command = Dispatch(record);
      handle = owner.get();
      // Without list mode the message is shown in the reader.
      if (command == Command::Unhandled || command == Command::KeepReading)
        command = ReadMessage(run, message.get(), area, handle, false, record);
    } else {
      command = ReadMessage(run, message.get(), area, handle, false, record);
    }
    handle = owner.get();
    // Held by what was shown, not by number or uid: a packer may have
    // renumbered the area while the message was on the screen.
    shownKey = message->key;
    shownAny = true;
    message.reset();
    record.message = nullptr;
    if (command == Command::AreaClosed) return Command::LeaveArea;
    if (dword now = MsgFindKey(handle, &shownKey))
      reference = now;
    else if (reference > handle->high_msg)
      reference = handle->high_msg;  // gone, and the area shrank under it
    if (MSGH* shown = MsgOpenMsg(handle, MOPEN_READ, reference)) MsgCloseMsg(shown);

    if (IsLeaving(command)) {
      ShowFault(WriteLastreadShown(area, handle, &shownKey));
      RefreshAreaCounts(area, handle);
      if (MsgCloseArea(owner.release()) != 0) TimedNotice("Error closing area!", 2, NOTICE_STAYS);
      // What was written or deleted here goes into the search index next.
      IndexQueueArea(area);
      return command;
    }
    direction = command == Command::PreviousMessage || command == Command::LastMessage ? -1 : 1;
    switch (command) {
      case Command::NextMessage:
        next = MSGNUM_NEXT;
        break;
      case Command::PreviousMessage:
        if ((dword)area->lowMsg < handle->cur_msg) {
          next = MSGNUM_PREV;
        } else {
          Beep();
          next = (dword)area->lowMsg;
        }
        break;
      case Command::FirstMessage:
        next = FirstMsgNumber(handle);
        break;
      case Command::LastMessage:
        next = handle->high_msg;
        break;
      case Command::ShowNumber:
        next = record.target;
        break;
      default:
        // Show the current message again.
        next = reference;
        break;
    }
  }
}
