// Pack, re-index and fix of a Squish base, each under the area lock.
//
// Uids are kept through all three, so reply links, the .sql lastread slots
// and every reader's saved position still name the same messages; only a
// message that has no usable uid of its own gets a new one above the rest.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <unordered_set>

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

namespace {

// Why the rebuild cannot keep the frame at ofs, or nullptr when it can. The
// rebuild copies the header and msg_length bytes of contents and writes its
// own links and frame length, so only what it copies is judged: links that
// point anywhere do not make a message lost.
const char* WhyNotKept(MSGA* area, dword ofs, uint64_t size, SqFrame* f) {
  SquishArea* a = SqOf(area);
  unsigned char raw[kSqFrameSize];
  if (ofs < kSqBaseSize) return "its offset lies inside the base header";
  if ((uint64_t)ofs + kSqFrameSize > size || !SqRead(a->sqd, raw, sizeof raw, ofs))
    return "its frame lies past the end of the file";
  DecodeSqFrame(raw, f);
  if (f->id != kSqFrameId) return "no frame starts there (wrong frame id)";
  if (f->frame_type == FRAME_FREE) return "its frame is a free (killed) frame";
  if (f->frame_type != FRAME_NORMAL && f->frame_type != FRAME_UPDATE) return "its frame type is unknown";
  if (f->msg_length < kSqXmsgSize) return "its length is too short for a message header";
  if (f->clen > f->msg_length - kSqXmsgSize) return "its control information is longer than the message";
  if ((uint64_t)ofs + kSqFrameSize + f->msg_length > size) return "its text runs past the end of the file";
  unsigned char xr[kSqXmsgSize];
  if (!SqRead(a->sqd, xr, sizeof xr, (uint64_t)ofs + kSqFrameSize)) return "its header cannot be read";
  return nullptr;
}

UMSGID OwnUid(MSGA* area, dword ofs, UMSGID fallback) {
  unsigned char xr[kSqXmsgSize];
  if (!SqRead(SqOf(area)->sqd, xr, sizeof xr, (uint64_t)ofs + kSqFrameSize)) return fallback;
  XMSG x;
  UMSGID own = 0;
  DecodeXmsg(xr, &x, &own);
  return (x.attr & MSGUID) ? own : fallback;
}

}  // namespace

int32_t MsgFixArea(const char* path) { return MsgFixAreaTelling(path, nullptr); }

int32_t MsgFixAreaTelling(const char* path, std::vector<std::string>* dropped) {
  LockedBase base(path);
  if (!base.area) return -1;
  MSGA* area = base.area;
  SquishArea* a = SqOf(area);
  const uint64_t size = SqFileSize(a->sqd);
  std::vector<SqKeep> keep;
  std::unordered_set<dword> have, judged;
  auto drop = [&](const std::string& what, dword ofs, const char* why) {
    if (!judged.insert(ofs).second) return;
    if (dropped) dropped->push_back(what + ", frame at " + std::to_string(ofs) + ": " + why);
  };
  // The message chain as far as it can be followed; a frame whose contents
  // are sound is kept whatever its links say.
  const uint64_t limit = size / kSqFrameSize + 1;
  uint64_t steps = 0;
  dword brokenAt = 0;
  const char* brokenWhy = nullptr;
  std::string brokenWhat;
  for (dword ofs = a->hdr.begin_frame; ofs != 0 && steps < limit && !have.count(ofs); ++steps) {
    SqFrame f;
    f.id = 0;
    if (const char* why = WhyNotKept(area, ofs, size, &f)) {
      // Told below, under its number when the index names it. A link into
      // what is no frame at all is a broken link, not a lost message.
      if (f.id == kSqFrameId) {
        brokenAt = ofs;
        brokenWhy = why;
        brokenWhat = "Message " + std::to_string(keep.size() + 1) + " of the chain";
      }
      break;
    }
    have.insert(ofs);
    keep.push_back({ofs, f, OwnUid(area, ofs, 0)});
    ofs = f.next_frame;
  }
  // Every frame the index names that the walk did not reach, also records
  // past num_msg: a kill or a batch cut off half-way leaves messages that
  // only the index still knows.
  uint64_t records = SqIndexRecords(a);
  if (records > kSqMaxMsgs) records = kSqMaxMsgs;
  for (uint64_t n = 1; n <= records; ++n) {
    unsigned char raw[kSqIdxSize];
    if (!SqRead(a->sqi, raw, sizeof raw, (n - 1) * kSqIdxSize)) break;
    SqIdx r;
    DecodeSqIdx(raw, &r);
    bool counted = n <= a->hdr.num_msg;
    std::string what = "Message " + std::to_string(n) + " (uid " + std::to_string(r.umsgid) + ")";
    if (what.size() > 40) what = "Message " + std::to_string(n);
    if (r.ofs == 0) {
      // A number reserved by a writer that never wrote is no message.
      if (counted && r.umsgid != 0 && r.umsgid != 0xFFFFFFFFu && r.hash != 0xFFFFFFFFu && dropped)
        dropped->push_back(what + ": the index names no frame");
      continue;
    }
    if (have.count(r.ofs)) continue;
    SqFrame f;
    if (const char* why = WhyNotKept(area, r.ofs, size, &f)) {
      if (counted) drop(what, r.ofs, why);
      continue;
    }
    have.insert(r.ofs);
    keep.push_back({r.ofs, f, OwnUid(area, r.ofs, r.umsgid)});
  }
  if (brokenWhy) drop(brokenWhat, brokenAt, brokenWhy);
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
