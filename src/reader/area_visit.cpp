// The area visit: opens an area, shows its messages one at a time with the
// reader and acts on the reader's navigation codes until the user leaves.
#include "areas/areas.h"
#include "compose/compose.h"
#include "reader/reader.h"
#include "screen/screen.h"
#include "store/store.h"

namespace {

constexpr int MAX_LOAD_FAILURES = 6;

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
  dword next = (dword)area->lastRead;
  dword reference = next;
  int failures = 0;
  ClearScreen();
  for (;;) {
    MessageText* message = LoadMessage(next, handle, true, area);
    if (!HeapCheck()) ErrorBox("Heap corrupt! Please report to the author!", -1, 254, 1);
    if (!message) {
      if (++failures >= MAX_LOAD_FAILURES) {
        ErrorBox("Errors, exiting area", 4, 0, 1);
        MsgCloseArea(handle);
        return 0;
      }
      if (handle->high_msg > reference) {
        next = ++reference;
      } else if ((dword)area->lowMsg < reference) {
        next = --reference;
      } else {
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
    if (dword now = MsgFindKey(handle, &shownKey)) reference = now;
    if (MSGH* shown = MsgOpenMsg(handle, MOPEN_READ, reference)) MsgCloseMsg(shown);
    failures = 0;
    FreeMessage(message);

    if (IsLeavingCode(code)) {
      WriteLastreadShown(area, handle, &shownKey);
      RefreshAreaCounts(area, handle);
      if (MsgCloseArea(handle) != 0) ErrorBox("Error closing area!", 2, 0, 1);
      return code;
    }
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
