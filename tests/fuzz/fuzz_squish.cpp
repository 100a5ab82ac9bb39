// Squish reader and writer on arbitrary files: the first four bytes choose
// where the input splits into .sqd and .sqi bytes. Every message is walked
// (header, lengths, body, control information), uids are looked up, then a
// message is removed and one added on the same (temporary) files; the
// message shown last is found again by its key, edited and killed.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_read_each.h"
#include "msgapi/msgapi.h"
#include "support/test_support.h"

extern long squishLockWaitMs;

namespace {

void Put(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  if (size) fwrite(data, 1, size, f);
  fclose(f);
}

void Walk(MSGA* area) {
  FuzzReadEach(area);
  for (dword n = 0; n < 4; ++n) {
    MSGH* h = MsgOpenMsg(area, MOPEN_READ, n == 0 ? MSGNUM_NEXT : MSGNUM_PREV);
    if (h) MsgCloseMsg(h);
  }
  UMSGID last = MsgMsgnToUid(area, area->num_msg);
  for (UMSGID uid : {1u, 2u, last, last + 1, 0xFFFFFFFFu})
    for (word type : {UID_EXACT, UID_PREV, UID_NEXT}) MsgUidToMsgn(area, uid, type);
}

// The key of message n as the reader makes it, then the operations on it.
void KeyedOperations(MSGA* area, dword n) {
  MSGH* h = MsgOpenMsg(area, MOPEN_READ, n);
  if (!h) return;
  XMSG x;
  int32_t clen = MsgGetCtrlLen(h);
  std::vector<char> ctrl(clen > 0 && clen < 4096 ? (size_t)clen : 0);
  int32_t got = MsgReadMsg(h, &x, 0, 0, nullptr, (dword)ctrl.size(), ctrl.data());
  MsgCloseMsg(h);
  if (got < 0) return;
  MSGKEY key;
  MsgMakeKey(area, n, &x, ctrl.data(), (dword)ctrl.size(), &key);
  MsgFindKey(area, &key);
  MSGEDIT edit;
  edit.set_attr = MSGREAD;
  edit.add_reply = 7;
  MsgEditKey(area, &key, &edit);
  MsgKillKey(area, &key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || ScratchDir().empty()) return 0;
  squishLockWaitMs = 0;
  uint32_t split;
  memcpy(&split, data, 4);
  data += 4;
  size -= 4;
  split = size ? split % (uint32_t)(size + 1) : 0;
  std::string base = ScratchDir() + "/b";
  Put(base + ".sqd", data, split);
  Put(base + ".sqi", data + split, size - split);
  MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  if (!area) return 0;
  Walk(area);
  MsgKillMsg(area, 1);
  MsgKillMsg(area, area->num_msg);
  MSGH* h = MsgOpenMsg(area, MOPEN_CREATE, 0);
  if (h) {
    XMSG x;
    strcpy(x.to, "All");
    MsgWriteMsg(h, 0, &x, "text\r", 6, 6, 6, "\x01PID: x");
    MsgCloseMsg(h);
  }
  h = MsgOpenMsg(area, MOPEN_RW, 1);
  if (h) {
    XMSG x;
    if (MsgReadMsg(h, &x, 0, 0, nullptr, 0, nullptr) >= 0) {
      x.attr |= MSGREAD;
      MsgWriteMsg(h, 0, &x, nullptr, 0, 0, 0, nullptr);
    }
    MsgCloseMsg(h);
  }
  Walk(area);
  KeyedOperations(area, area->num_msg / 2 + 1);
  MsgCloseArea(area);
  return 0;
}
