// What the message base benchmarks do with our library, the same for every
// base type: walk every message, kill from the middle.
#pragma once

#include <string>
#include <vector>

#include "msgapi/msgapi.h"

// Opens the area, reads every message (its header, or all of it) and closes it.
inline void WalkArea(const std::string& path, word type, bool whole) {
  std::vector<char> body(1 << 16), ctrl(1024);
  MSGA* area = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, type);
  XMSG x;
  for (dword m = 1; m <= area->num_msg; ++m) {
    MSGH* h = MsgOpenMsg(area, MOPEN_READ, m);
    if (whole)
      MsgReadMsg(h, &x, 0, (dword)MsgGetTextLen(h), body.data(), (dword)MsgGetCtrlLen(h),
                 ctrl.data());
    else
      MsgReadMsg(h, &x, 0, 0, nullptr, 0, nullptr);
    MsgCloseMsg(h);
  }
  MsgCloseArea(area);
}

// Opens the area, kills `count` messages one after the other from its middle
// and closes it.
inline void KillFromMiddle(const std::string& path, word type, int count) {
  MSGA* area = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, type);
  for (int i = 0; i < count; ++i) MsgKillMsg(area, area->num_msg / 2);
  MsgCloseArea(area);
}
