// Reads the first messages of an opened area whole and from their middle,
// with buffers capped, as a reader would: what the base fuzz targets run on
// every area they could open.
#pragma once

#include <vector>

#include "msgapi/msgapi.h"

inline void FuzzReadEach(MSGA* area) {
  dword count = area->num_msg < 300 ? area->num_msg : 300;
  std::vector<char> body(65536), ctrl(4096);
  for (dword n = 1; n <= count; ++n) {
    MSGH* h = MsgOpenMsg(area, MOPEN_READ, n);
    if (!h) continue;
    XMSG x;
    int32_t len = MsgGetTextLen(h), clen = MsgGetCtrlLen(h);
    dword want = len < 0 ? 0 : (dword)len > body.size() ? (dword)body.size() : (dword)len;
    dword cwant = clen < 0 ? 0 : (dword)clen > ctrl.size() ? (dword)ctrl.size() : (dword)clen;
    MsgReadMsg(h, &x, 0, want, body.data(), cwant, ctrl.data());
    MsgReadMsg(h, nullptr, want / 2, want, body.data(), 0, nullptr);
    MsgCloseMsg(h);
  }
}
