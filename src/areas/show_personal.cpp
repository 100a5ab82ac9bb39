// One message of the personal scan, in the reader's personal form.
#include "areas/areas.h"
#include "compose/compose.h"
#include "reader/reader.h"
#include "screen/screen.h"

// Finds the message by its uid, loads it and shows it until the reader's code ends the loop, then
// brings the pushed screen back; a uid without a message number gives 0.
int ShowPersonal(MSGA* handle, Area* area, UMSGID uid) {
  dword msgn = MsgUidToMsgn(handle, uid, UID_EXACT);
  if (msgn == 0) return 0;
  LoadAreaSettings(area);
  PushScreen();
  int code;
  do {
    MessageText* message = LoadMessage(msgn, handle, true, area);
    if (!message) {
      DiscardWaitingKeys();
      ErrorBox(Format("Error reading msg #%d in %s", (int)msgn, area->tag.c_str()).c_str(), -1, 0,
               0);
      PopScreen();
      return -1;
    }
    DiscardWaitingKeys();
    if ((settings.flags & PERSONAL_SKIP_RECEIVED) && (message->header.attr & MSGREAD)) {
      code = -1;
    } else {
      ClearScreen();
      code = ShowMessage(message, area, handle, true);
    }
    // Each pass loads the message afresh, so this one is freed first.
    FreeMessage(message);
  } while (code != -3 && code != -1 && code <= 0);
  PopScreen();
  return code;
}
