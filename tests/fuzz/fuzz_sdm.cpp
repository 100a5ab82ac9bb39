// *.MSG areas from hostile files: the input becomes a few n.msg files in a
// private directory; the area is opened, walked, read, its first message's
// header rewritten, a message copied into it and one killed; the last
// message is found again by its key, its header fields edited, then killed
// by key.
//
// Input: byte 0 flags (bit 0 echomail area, bit 1 create a copy, bit 2 kill),
// then records of: number byte (file number - 1; bit 7 of the next byte
// selects an upper-case extension), 2-byte little-endian length, data.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "msgapi/msgapi.h"
#include "support/test_support.h"

namespace {

void ReadOne(MSGA* area, MSGH* h) {
  int32_t tl = MsgGetTextLen(h), cl = MsgGetCtrlLen(h);
  std::vector<char> body(tl > 0 ? tl : 1), ctrl(cl > 0 ? cl : 1);
  XMSG x;
  if (MsgReadMsg(h, &x, 0, (dword)body.size(), body.data(), (dword)ctrl.size(), ctrl.data()) < 0)
    return;
  char* k = CvtCtrlToKludge(ctrl.data(), cl > 0 ? (dword)cl : 0);
  std::free(k);
  RemoveFromCtrl(ctrl.data() + 0, "INTL");
  (void)area;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string& dir = ScratchDir();
  EmptyDir(dir);
  uint8_t flags = data[0];
  size_t i = 1;
  while (i + 3 <= size) {
    unsigned number = data[i] + 1u;
    bool upper = data[i + 2] & 0x80;
    size_t len = data[i + 1] | (size_t)(data[i + 2] & 0x7F) << 8;
    i += 3;
    if (len > size - i) len = size - i;
    std::string name = dir + "/" + std::to_string(number) + (upper ? ".MSG" : ".msg");
    if (FILE* f = std::fopen(name.c_str(), "wb")) {
      std::fwrite(data + i, 1, len, f);
      std::fclose(f);
    }
    i += len;
  }

  MINF minf;
  minf.def_zone = 2;
  MsgOpenApi(&minf);
  word type = (flags & 1) ? (word)(MSGTYPE_SDM | MSGTYPE_ECHO) : MSGTYPE_SDM;
  MSGA* area = MsgOpenArea(dir.c_str(), MSGAREA_NORMAL, type);
  if (!area) return 0;
  std::vector<dword> numbers = MsgListNumbers(area);
  for (dword n : numbers) {
    if (MSGH* h = MsgOpenMsg(area, MOPEN_READ, n)) {
      ReadOne(area, h);
      MsgCloseMsg(h);
    }
  }
  for (MSGH* h = MsgOpenMsg(area, MOPEN_READ, MSGNUM_PREV); h;
       h = MsgOpenMsg(area, MOPEN_READ, MSGNUM_PREV))
    MsgCloseMsg(h);
  if (!numbers.empty()) {
    dword first = numbers.front();
    if (MSGH* h = MsgOpenMsg(area, MOPEN_RW, first)) {
      XMSG x;
      int32_t tl = MsgGetTextLen(h), cl = MsgGetCtrlLen(h);
      std::vector<char> body(tl > 0 ? tl : 1), ctrl(cl > 0 ? cl : 1);
      if (MsgReadMsg(h, &x, 0, (dword)body.size(), body.data(), (dword)ctrl.size(), ctrl.data()) >=
          0) {
        x.attr |= MSGREAD;
        MsgWriteMsg(h, 0, &x, nullptr, 0, 0, 0, nullptr);
        body.back() = 0;
        ctrl.back() = 0;
        if (flags & 2) {
          if (MSGH* c = MsgOpenMsg(area, MOPEN_CREATE, 0)) {
            dword blen = (dword)std::strlen(body.data()) + 1;
            dword clen = (dword)std::strlen(ctrl.data()) + 1;
            MsgWriteMsg(c, 0, &x, body.data(), blen, blen, clen, ctrl.data());
            MsgCloseMsg(c);
          }
        }
      }
      MsgCloseMsg(h);
    }
    if (flags & 4) MsgKillMsg(area, numbers.back());
    if (MSGH* h = MsgOpenMsg(area, MOPEN_READ, numbers.back())) {
      XMSG x;
      int32_t cl = MsgGetCtrlLen(h);
      std::vector<char> ctrl(cl > 0 ? cl : 1);
      if (MsgReadMsg(h, &x, 0, 0, nullptr, (dword)ctrl.size(), ctrl.data()) >= 0) {
        MsgCloseMsg(h);
        MSGKEY key;
        MsgMakeKey(area, numbers.back(), &x, ctrl.data(), (dword)ctrl.size(), &key);
        MSGEDIT edit;
        edit.clear_attr = MSGREAD;
        edit.set_replyto = true;
        edit.replyto = 3;
        edit.add_reply = 4;
        MsgEditKey(area, &key, &edit);
        MsgKillKey(area, &key);
      } else {
        MsgCloseMsg(h);
      }
    }
  }
  for (UMSGID uid : {0u, 1u, 2u, 100u, 65535u})
    for (word t : {UID_EXACT, UID_NEXT, UID_PREV}) MsgUidToMsgn(area, uid, t);
  MsgCloseArea(area);
  return 0;
}
