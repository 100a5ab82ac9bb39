// The area visit: opens an area, shows its messages one at a time with the
// reader and acts on the reader's navigation codes until the user leaves.
#include "areas/areas.h"
#include "compose/compose.h"
#include "reader/reader.h"
#include "screen/screen.h"
#include "store/store.h"

namespace {

bool IsLeavingCode(int code) { return code == -3 || code == -23 || code == -28 || code == -29; }

MSGA* OpenArea(Area* area) { return MsgOpenArea(area->path.c_str(), MSGAREA_CRIFNEC, area->baseType); }

// The screen of an area without messages. Returns true when the area has
// messages after all (another program may have added some meanwhile).
bool EmptyAreaScreen(Area* area, MSGA* handle) {
  auto paint = [] {
    ClearScreen();
    PrintAt(12, 25, 3, "No Messages!");
    PrintAt(14, 25, 3, "Press ALT-E to enter a message.");
  };
  PaintLayer layer(paint);
  paint();
  int key = GetKey();
  if (key == K_ESC || key == K_LEAVE) return false;
  return RefreshAreaCounts(area, handle) > 0;
}

// The message after (dir 1) or before (dir -1) number n that exists, 0 when
// none: Squish numbers run 1..num_msg, *.MSG numbers have gaps.
dword Neighbour(MSGA* handle, dword n, int dir) {
  if (n == 0) return 0;
  if (handle->type & MSGTYPE_SQUISH) return dir > 0 ? (n < handle->num_msg ? n + 1 : 0) : n - 1;
  return dir > 0 ? MsgUidToMsgn(handle, n + 1, UID_NEXT) : (n > 1 ? MsgUidToMsgn(handle, n - 1, UID_PREV) : 0);
}

}  // namespace

int RunAreaVisit(Area* area) {
  MSGA* handle = OpenArea(area);
  if (!handle) {
    ErrorBox("Error opening area.", -1, 0, 0);
    return 0;
  }
  int32_t scannedHigh = area->highMsg > 0 ? area->highMsg : 0;
  RefreshAreaCounts(area, handle);

  // Only a Squish index can be left longer than its base by a tool that cut
  // the base back.
  if (area->highMsg < scannedHigh && (area->baseType & MSGTYPE_SQUISH)) {
    MsgCloseArea(handle);
    RepairSquishIndex(area);
    handle = OpenArea(area);
    if (!handle) return 0;
    RefreshAreaCounts(area, handle);
  }
  LoadAreaSettings(area);

  if (area->msgCount <= 0 && !EmptyAreaScreen(area, handle)) {
    MsgCloseArea(handle);
    return 0;
  }
  MSGKEY shownKey;  // the message shown last
  bool shownAny = false;
  dword next = (dword)area->lastRead;
  dword reference = next;
  const dword entry = next;
  int direction = 1;  // of travel: unreadable messages are stepped past this way
  ClearScreen();
  for (;;) {
    MessageText* message = LoadMessage(next, handle, true, area);
    if (!HeapCheck()) ErrorBox("Heap corrupt! Please report to the author!", -1, 254, 1);
    if (!message) {
      // The message that failed, then the next one that way. Entering the
      // area, the way back is tried once the way forward is used up.
      dword failed = next == MSGNUM_NEXT   ? Neighbour(handle, reference, 1)
                     : next == MSGNUM_PREV ? Neighbour(handle, reference, -1)
                                           : next;
      next = failed != 0 ? Neighbour(handle, failed, direction) : 0;
      if (next == 0 && !shownAny && direction > 0) {
        direction = -1;
        next = Neighbour(handle, entry, -1);
      }
      if (next == 0) {
        // Nothing readable is left that way: the visit ends, saying so, and
        // keeps the place of what was shown.
        ErrorBox("Errors, exiting area", -1, 0, 0);
        if (shownAny) WriteLastreadShown(area, handle, &shownKey);
        RefreshAreaCounts(area, handle);
        MsgCloseArea(handle);
        return 0;
      }
      continue;
    }
    reference = handle->cur_msg;

    int code;
    if (!startInListMode) {
      startInListMode = true;
      code = -17;
    } else {
      code = ShowMessage(message, area, handle, false);
    }
    // Held by what was shown, not by number or uid: a packer may have
    // renumbered the area while the message was on the screen.
    shownKey = message->key;
    shownAny = true;
    if (dword now = MsgFindKey(handle, &shownKey)) reference = now;
    if (MSGH* shown = MsgOpenMsg(handle, MOPEN_READ, reference)) MsgCloseMsg(shown);
    FreeMessage(message);

    if (IsLeavingCode(code)) {
      WriteLastreadShown(area, handle, &shownKey);
      RefreshAreaCounts(area, handle);
      if (MsgCloseArea(handle) != 0) ErrorBox("Error closing area!", 2, 0, 1);
      return code;
    }
    direction = code == -2 || code == -13 ? -1 : 1;
    switch (code) {
      case -1:
        next = MSGNUM_NEXT;
        break;
      case -2:
        if ((dword)area->lowMsg < handle->cur_msg) {
          next = MSGNUM_PREV;
        } else {
          Beep();
          next = (dword)area->lowMsg;
        }
        break;
      case -12:
        next = FirstMsgNumber(handle);
        break;
      case -13:
        next = handle->high_msg;
        break;
      case -24:
        EditAreaGreetings(area);
        next = reference;
        break;
      default:
        // 0, and the codes of commands that have no screen of their own yet
        // (list mode among them): show the current message again.
        next = code > 0 ? (dword)code : reference;
        break;
    }
  }
}
