// Zeroing the index records beyond the last message of a Squish area that
// shrank, so that the direct count stops where the messages end.
//
// The area lock keeps every other tool from adding a message meanwhile, and
// the header read under it tells where the real records end, so a message
// added since the caller counted is never zeroed. Zeroes are written in
// place rather than a truncate: a reader that took the old length reads
// ended records, never a hole past the end.
#include <algorithm>
#include <vector>

#include "msgapi/squish_base.h"

int RepairSquishIndex(MSGA* area, dword keep) {
  if (!area || !(area->type & MSGTYPE_SQUISH) || !SqOf(area)) return msgapierr = MERR_BADA, -1;
  if (!SqLock(area, false)) return -1;
  SquishArea* a = SqOf(area);
  dword records = a->hdr.num_msg > keep ? a->hdr.num_msg : keep;
  uint64_t from = (uint64_t)records * kSqIdxSize;
  uint64_t size = SqFileSize(a->sqi);
  bool ok = true;
  if (size > from) {
    std::vector<unsigned char> zeros((size_t)std::min<uint64_t>(size - from, 64 * 1024), 0);
    for (uint64_t at = from; ok && at < size; at += zeros.size()) {
      size_t n = (size_t)std::min<uint64_t>(zeros.size(), size - at);
      ok = SqWrite(a->sqi, zeros.data(), n, at);
    }
    a->idx_cache.clear();
    if (!ok) SqWriteFailed();
  }
  SqUnlock(area);
  return ok ? 0 : -1;
}
