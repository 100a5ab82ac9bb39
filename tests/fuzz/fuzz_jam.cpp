// JAM reader and writer on arbitrary files: the first twelve bytes give the
// sizes of the .jhr, .jdx and .jlr parts of the input, the rest is .jdt.
// The start-up count and the lastread record are read, every message is
// walked (header, subfields, lengths, body, control information, answers),
// uids are looked up, then messages are added, edited and killed on the same
// (temporary) files and everything is walked again; last the base is
// inspected, fixed and packed.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_read_each.h"
#include "msgapi/msgapi.h"
#include "support/test_support.h"

extern long jamLockWaitMs;

namespace {

void Put(const std::string& path, const uint8_t* data, size_t size) {
  WriteFile(path, std::string(reinterpret_cast<const char*>(data), size));
}

void Walk(MSGA* area) {
  FuzzReadEach(area);
  UMSGID last = MsgMsgnToUid(area, area->num_msg);
  for (UMSGID uid : {1u, 2u, last, last + 1, 0xFFFFFFFFu})
    for (word type : {UID_EXACT, UID_PREV, UID_NEXT}) MsgUidToMsgn(area, uid, type);
}

uint32_t Take(const uint8_t*& data, size_t& size) {
  uint32_t v;
  memcpy(&v, data, 4);
  data += 4;
  size -= 4;
  return size ? v % (uint32_t)(size + 1) : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12 || ScratchDir().empty()) return 0;
  jamLockWaitMs = 0;
  size_t parts[3];
  for (size_t& p : parts) p = 0;
  const uint8_t* p = data + 12;
  size_t rest = size - 12;
  for (int i = 0; i < 3; ++i) {
    const uint8_t* at = data + 4 * i;
    size_t dummy = rest + 4;
    parts[i] = Take(at, dummy);
    if (parts[i] > rest) parts[i] = rest;
    rest -= parts[i];
  }
  std::string base = ScratchDir() + "/b";
  Put(base + ".jhr", p, parts[0]);
  Put(base + ".jdx", p + parts[0], parts[1]);
  Put(base + ".jlr", p + parts[0] + parts[1], parts[2]);
  Put(base + ".jdt", p + parts[0] + parts[1] + parts[2], rest);

  JamQuickCount count;
  std::vector<dword> crcs = {JamNameCrc("All")};
  JamCountIndex(base, "Test Sysop", 1, &crcs, &count);
  JamLastread lr;
  JamReadLastread(base, "Test Sysop", 1, &lr);
  for (word type : {word(MSGTYPE_JAM | MSGTYPE_ECHO), word(MSGTYPE_JAM)}) {
    MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, type);
    if (!area) return 0;
    Walk(area);
    if (type == MSGTYPE_JAM) {
      MsgCloseArea(area);
      break;
    }
    MsgKillMsg(area, 1);
    MSGH* h = MsgOpenMsg(area, MOPEN_CREATE, 0);
    if (h) {
      XMSG x;
      strcpy(x.to, "All");
      x.replyto = 2;
      MsgWriteMsg(h, 0, &x, "text\r\x01Via x\rSEEN-BY: 1/1\r", 26, 26, 16, "\x01PID: x\x01MSGID: 1");
      MsgCloseMsg(h);
    }
    h = MsgOpenMsg(area, MOPEN_RW, 1);
    if (h) {
      XMSG x;
      if (MsgReadMsg(h, &x, 0, 0, nullptr, 0, nullptr) >= 0) {
        x.attr |= MSGREAD;
        x.replies[8] = area->num_msg;
        MsgWriteMsg(h, 0, &x, nullptr, 0, 0, 0, nullptr);
      }
      MsgCloseMsg(h);
    }
    h = MsgOpenMsg(area, MOPEN_CREATE, area->num_msg);
    if (h) {
      XMSG x;
      MsgWriteMsg(h, 0, &x, "new\r", 5, 5, 0, nullptr);
      MsgCloseMsg(h);
    }
    MsgKillMsg(area, area->num_msg / 2 + 1);
    Walk(area);
    MsgCloseArea(area);
  }
  JamWriteLastread(base, "Test Sysop", 1, 3);
  MsgAreaReport report;
  JamInspectArea(base.c_str(), MSGTYPE_JAM | MSGTYPE_ECHO, &report);
  JamFixArea(base.c_str(), MSGTYPE_JAM | MSGTYPE_ECHO);
  JamPackArea(base.c_str(), MSGTYPE_JAM | MSGTYPE_ECHO);
  return 0;
}
