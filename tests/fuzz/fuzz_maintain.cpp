// Pack, re-index, fix and inspection of arbitrary Squish files (the first
// four bytes choose where the input splits into .sqd and .sqi bytes). Once
// the fix has written a base, that base must be sound by every other
// measure: the inspection finds chain and index in agreement, re-index and
// pack keep the same messages, and every message reads.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// The uids of every readable message; false when one cannot be read.
bool ReadAll(const std::string& base, std::vector<UMSGID>* uids) {
  uids->clear();
  MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  if (!area) return false;
  bool ok = true;
  std::vector<char> body, ctrl;
  for (dword n = 1; n <= area->num_msg && ok; ++n) {
    MSGH* h = MsgOpenMsg(area, MOPEN_READ, n);
    if (!h) {
      ok = false;
      break;
    }
    XMSG x;
    int32_t len = MsgGetTextLen(h), clen = MsgGetCtrlLen(h);
    body.resize(len > 0 ? (size_t)len : 0);
    ctrl.resize(clen > 0 ? (size_t)clen : 0);
    ok = len >= 0 && clen >= 0 &&
         MsgReadMsg(h, &x, 0, (dword)body.size(), body.data(), (dword)ctrl.size(), ctrl.data()) >= 0;
    MsgCloseMsg(h);
    uids->push_back(MsgMsgnToUid(area, n));
  }
  MsgCloseArea(area);
  return ok;
}

void Check(bool condition, const char* what) {
  if (condition) return;
  fprintf(stderr, "maintenance invariant broken: %s\n", what);
  abort();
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
  std::string base = ScratchDir() + "/m";
  Put(base + ".sqd", data, split);
  Put(base + ".sqi", data + split, size - split);

  MsgAreaReport report;
  MsgInspectArea(base.c_str(), &report);
  MsgReindexArea(base.c_str());
  MsgPackArea(base.c_str());
  int32_t kept = MsgFixArea(base.c_str());
  if (kept < 0) return 0;

  std::vector<UMSGID> fixed, again;
  Check(ReadAll(base, &fixed), "a message of the fixed base does not read");
  Check((int32_t)fixed.size() == kept, "the fix kept another count than the base holds");
  for (size_t i = 1; i < fixed.size(); ++i) Check(fixed[i - 1] < fixed[i], "uids do not rise");
  Check(MsgInspectArea(base.c_str(), &report) == 0 && report.chainOk && report.indexOk && report.freeFrames == 0,
        "the inspection finds the fixed base damaged");
  Check(MsgReindexArea(base.c_str()) == kept, "re-index of the fixed base");
  Check(MsgPackArea(base.c_str()) == kept, "pack of the fixed base");
  Check(ReadAll(base, &again) && again == fixed, "re-index and pack changed the messages");
  return 0;
}
