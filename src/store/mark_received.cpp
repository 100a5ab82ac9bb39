// The received mark of a message addressed to the user.
#include "store/store.h"

bool MarkReceived(MSGA* handle, MSGKEY* key, const XMSG& header) {
  if (header.attr & MSGREAD) return true;
  // Only the bit is written, into the header as stored: the header shown
  // carries addresses taken from kludges.
  MSGEDIT edit;
  edit.set_attr = MSGREAD;
  return MsgEditKey(handle, key, &edit) == 0;
}
