// Pack, re-index and fix of a Squish base, each under the area lock.
//
// Uids are kept through all three, so reply links, the .sql lastread slots
// and every reader's saved position still name the same messages; only a
// message that has no usable uid of its own gets a new one above the rest.
#include <sys/stat.h>

#include <algorithm>

#include "msgapi/squish_maintain.h"

namespace {

// The open, locked area, closed again on every way out.
struct LockedBase {
  MSGA* area = nullptr;
  explicit LockedBase(const char* path) {
    area = MsgOpenArea(path, MSGAREA_NORMAL, MSGTYPE_SQUISH);
    if (area && MsgLock(area) != 0) {
      int err = msgapierr;
      MsgCloseArea(area);
      area = nullptr;
      msgapierr = err == MERR_NONE ? MERR_SHARE : err;
    }
  }
  ~LockedBase() {
    if (!area) return;
    int err = msgapierr;
    MsgUnlock(area);
    MsgCloseArea(area);
    msgapierr = err;
  }
};

// Messages in index order, from records 1..num_msg. A record its writer
// reserved but never filled (a writer killed before its first write) is
// left out, as the writer itself would have done on closing.
bool IndexMessages(MSGA* area, std::vector<SqKeep>* out) {
  const dword count = SqOf(area)->hdr.num_msg;
  out->reserve(count);
  for (dword n = 1; n <= count; ++n) {
    SqIdx r;
    if (!SqGetIdx(area, n, &r)) return msgapierr = MERR_BADF, false;
    if (r.ofs == 0) continue;
    SqFrame f;
    if (!SqGetFrame(area, r.ofs, &f) || !SqFrameUsable(area, r.ofs, f)) return msgapierr = MERR_BADF, false;
    out->push_back({r.ofs, f, r.umsgid});
  }
  return true;
}

bool UidsRise(const std::vector<SqKeep>& keep) {
  dword last = 0;
  for (const SqKeep& k : keep) {
    if (k.uid == 0 || k.uid == 0xFFFFFFFFu || k.uid <= last) return false;
    last = k.uid;
  }
  return true;
}

}  // namespace

int32_t MsgPackArea(const char* path) {
  LockedBase base(path);
  if (!base.area) return -1;
  std::vector<SqKeep> keep;
  if (!IndexMessages(base.area, &keep)) return -1;
  // Uids must rise in a base; a damaged index gets its order from the fix.
  if (!UidsRise(keep)) return msgapierr = MERR_BADF, -1;
  if (!SqRewriteBase(base.area, keep)) return -1;
  return (int32_t)keep.size();
}

int32_t MsgReindexArea(const char* path) {
  LockedBase base(path);
  if (!base.area) return -1;
  bool broken = false;
  std::vector<SqKeep> keep = SqChainMessages(base.area, &broken);
  // A chain that cannot be walked to its end would lose the messages after
  // the break: that is work for the fix, which also looks at the index.
  if (broken) return msgapierr = MERR_BADF, -1;
  bool ok;
  if (UidsRise(keep)) {
    ok = SqRewriteIndex(base.area, keep);
  } else {
    SqOrderByUid(base.area, &keep);
    ok = SqRewriteBase(base.area, keep);
  }
  return ok ? (int32_t)keep.size() : -1;
}

int32_t MsgFixArea(const char* path) {
  LockedBase base(path);
  if (!base.area) return -1;
  MSGA* area = base.area;
  bool broken = false;
  std::vector<SqKeep> keep = SqChainMessages(area, &broken);
  // Every message frame the index names that the chain walk did not reach,
  // also records past num_msg: a kill or a batch cut off half-way leaves
  // messages that only the index still knows.
  SquishArea* a = SqOf(area);
  struct stat st;
  uint64_t records = fstat(a->sqi, &st) == 0 ? (uint64_t)st.st_size / kSqIdxSize : 0;
  if (records > kSqMaxMsgs) records = kSqMaxMsgs;
  std::vector<dword> have;
  for (const SqKeep& k : keep) have.push_back(k.ofs);
  std::sort(have.begin(), have.end());
  for (uint64_t n = 0; n < records; ++n) {
    unsigned char raw[kSqIdxSize];
    if (!SqRead(a->sqi, raw, sizeof raw, n * kSqIdxSize)) break;
    SqIdx r;
    DecodeSqIdx(raw, &r);
    if (r.ofs == 0 || std::binary_search(have.begin(), have.end(), r.ofs)) continue;
    SqFrame f;
    if (!SqGetFrame(area, r.ofs, &f) || !SqFrameUsable(area, r.ofs, f)) continue;
    unsigned char xr[kSqXmsgSize];
    if (!SqRead(a->sqd, xr, sizeof xr, (uint64_t)r.ofs + kSqFrameSize)) continue;
    XMSG x;
    UMSGID own = 0;
    DecodeXmsg(xr, &x, &own);
    keep.push_back({r.ofs, f, (x.attr & MSGUID) ? own : r.umsgid});
    have.insert(std::upper_bound(have.begin(), have.end(), r.ofs), r.ofs);
  }
  SqOrderByUid(area, &keep);
  if (!SqRewriteBase(area, keep)) return -1;
  return (int32_t)keep.size();
}

int MsgInspectArea(const char* path, MsgAreaReport* report) {
  *report = MsgAreaReport{};
  MSGA* area = MsgOpenArea(path, MSGAREA_NORMAL, MSGTYPE_SQUISH);
  if (!area) return -1;
  SquishArea* a = SqOf(area);
  report->messages = a->hdr.num_msg;
  report->dataBytes = SqFileSize(a->sqd);
  bool broken = false;
  std::vector<SqKeep> chain = SqChainMessages(area, &broken);
  report->chainMessages = (dword)chain.size();
  report->chainOk = !broken;
  std::vector<SqKeep> indexed;
  bool indexRead = IndexMessages(area, &indexed);
  report->indexOk = indexRead && indexed.size() == chain.size() && chain.size() == a->hdr.num_msg;
  for (size_t i = 0; report->indexOk && i < chain.size(); ++i)
    report->indexOk = indexed[i].ofs == chain[i].ofs && indexed[i].uid == chain[i].uid;
  // The free chain, bounded like any walk over links read from disk.
  const uint64_t limit = a->hdr.end_frame / kSqFrameSize + 1;
  for (dword ofs = a->hdr.free_frame; ofs != 0 && report->freeFrames < limit;) {
    SqFrame f;
    if (!SqGetFrame(area, ofs, &f) || f.frame_type != FRAME_FREE) break;
    ++report->freeFrames;
    report->freeBytes += kSqFrameSize + (uint64_t)f.frame_length;
    ofs = f.next_frame;
  }
  MsgCloseArea(area);
  msgapierr = MERR_NONE;
  return 0;
}
