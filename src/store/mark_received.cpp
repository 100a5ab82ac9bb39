// The received mark of a message addressed to the user.
#include "store/store.h"

bool MarkReceived(MSGA* handle, dword msgn, const XMSG& header) {
  if (header.attr & MSGREAD) return true;
  XMSG marked = header;
  marked.attr |= MSGREAD;
  MSGH* msg = MsgOpenMsg(handle, MOPEN_WRITE, msgn);
  bool ok = msg && MsgWriteMsg(msg, 0, &marked, nullptr, 0, 0, 0, nullptr) == 0;
  if (msg && MsgCloseMsg(msg) != 0) ok = false;
  return ok;
}
