// Finishing or undoing, when a base is opened, what a writer cut off in the
// middle of an update left behind. Only states that our own write order or
// the other tools' can leave are touched, and only with the area lock held
// (taken without waiting: a base another program is working on is left to
// it). Everything else stays for the fix.
//
//   A kill cut off after the index records moved down: the header still
//   counts the message, the last counted record is vacated. The frame leaves
//   the chain, the count is finished and the frame is freed.
//
//   A number reserved by another tool that never wrote its message (its
//   writer died): given back once the files have lain still for a minute,
//   its frame, if it was linked, freed.
//
//   A kill cut off while freeing the frame: the free chain's last frame
//   links to it, the header does not name it yet. A new message cut off
//   after taking the first free frame: the next one still links back to it.
//
//   A new message cut off after the last frame was linked to it but before
//   the header counted it: finished when the frame and its index record are
//   complete, else the link is taken back.
//
//   A kill of the last message cut off after the frame before it let go:
//   the link is put back.
//
//   A change cut off after its new frame was written: the header's change
//   note says which; it is finished (squish_replace.cpp). A frame taken from
//   between two free frames, cut off between their links: the header's note
//   names the three; the neighbours are linked to each other.
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "msgapi/squish_base.h"

namespace {

constexpr dword kVacant = 0xFFFFFFFFu;

// Neither file has changed for a minute: no writer is in the middle of an
// update (the tools hold the lock only for moments).
bool LongStill(const SquishArea* a) {
  struct stat d, i;
  if (fstat(a->sqd, &d) != 0 || fstat(a->sqi, &i) != 0) return false;
  time_t now = time(nullptr);
  return now - d.st_mtime > 60 && now - i.st_mtime > 60;
}

// Records vacated by a kill, still inside the count: the kill moved the
// records down and was cut off before (or while) taking the frame out of the
// chain and writing the header. The chain is made to follow the index again:
// a frame the index no longer names leaves it and joins the free chain.
bool FinishCutOffKill(MSGA* area) {
  SquishArea* a = SqOf(area);
  SqBase& h = a->hdr;
  dword drop = 0;
  uint64_t records = SqIndexRecords(a);
  while (drop < h.num_msg && h.num_msg - drop <= records) {
    unsigned char raw[kSqIdxSize];
    if (!SqRead(a->sqi, raw, sizeof raw, (uint64_t)(h.num_msg - drop - 1) * kSqIdxSize)) break;
    SqIdx r;
    DecodeSqIdx(raw, &r);
    bool vacated = r.ofs == 0 && r.umsgid == kVacant && r.hash == kVacant;
    // A number another tool reserved and never wrote: given back as its own
    // close would, once the files have lain still long enough that its
    // writer cannot be at work.
    bool abandoned = r.ofs == 0 && r.umsgid != 0 && r.umsgid != kVacant && r.hash == kVacant && LongStill(a);
    if (!vacated && !abandoned) break;
    ++drop;
  }
  if (drop == 0) return true;
  const dword count = h.num_msg - drop;
  std::vector<unsigned char> raw((size_t)count * kSqIdxSize);
  if (count > 0 && !SqRead(a->sqi, raw.data(), raw.size(), 0)) return true;
  std::vector<dword> gone;
  dword prev = 0, i = 0, begin = 0;
  uint64_t steps = (uint64_t)count + drop + 1;
  for (dword ofs = h.begin_frame; ofs != 0 && steps-- > 0;) {
    SqFrame f;
    if (!SqGetFrame(area, ofs, &f) || f.frame_type != FRAME_NORMAL) return true;  // work for the fix
    SqIdx r;
    if (i < count) DecodeSqIdx(&raw[(size_t)i * kSqIdxSize], &r);
    if (i < count && r.ofs == ofs) {
      if (f.prev_frame != prev && !SqSetLink(area, ofs, 8, prev)) return false;
      if (prev == 0) begin = ofs;
      prev = ofs;
      ++i;
    } else {
      if (gone.size() == drop) return true;  // more than the kill took out
      gone.push_back(ofs);
      if (prev != 0 && !SqSetLink(area, prev, 4, f.next_frame)) return false;
    }
    ofs = f.next_frame;
  }
  if (i != count) return true;  // the chain and the index differ otherwise
  if (prev != 0 && !SqSetLink(area, prev, 4, 0)) return false;
  h.begin_frame = begin;
  h.last_frame = prev;
  h.num_msg = h.high_msg = count;
  if (h.high_water > count) h.high_water = count;
  a->idx_cache.clear();
  if (!SqWriteHeader(area)) return false;
  for (dword ofs : gone) {
    SqFrame f;
    if (SqGetFrame(area, ofs, &f) && SqAddFree(area, ofs, f)) SqWriteHeader(area);
  }
  return true;
}

// A frame linked from the free chain's last frame that the header does not
// name yet: a kill cut off while freeing its frame.
bool FinishCutOffFree(MSGA* area) {
  SqBase& h = SqOf(area)->hdr;
  SqFrame tail, f;
  // The first free frame still linking back to one taken from the chain's
  // head for a new message.
  SqFrame head;
  if (h.free_frame != 0 && SqGetFrame(area, h.free_frame, &head) && head.frame_type == FRAME_FREE &&
      head.prev_frame != 0 && !SqSetLink(area, h.free_frame, 8, 0))
    return false;
  if (h.last_free_frame == 0 || !SqGetFrame(area, h.last_free_frame, &tail) ||
      tail.frame_type != FRAME_FREE || tail.next_frame == 0)
    return true;
  const dword ofs = tail.next_frame;
  if (ofs >= kSqBaseSize && (uint64_t)ofs + kSqFrameSize <= h.end_frame && ofs != h.last_free_frame &&
      SqGetFrame(area, ofs, &f) && f.frame_type == FRAME_FREE && f.prev_frame == h.last_free_frame &&
      f.next_frame == 0) {
    h.last_free_frame = ofs;
    return SqWriteHeader(area);
  }
  return SqSetLink(area, h.last_free_frame, 4, 0);
}

// The frame the last message links to, which nothing counts yet.
bool FinishCutOffAppend(MSGA* area) {
  SquishArea* a = SqOf(area);
  SqBase& h = a->hdr;
  if (h.last_frame == 0) return true;
  SqFrame last;
  if (!SqGetFrame(area, h.last_frame, &last) || last.frame_type != FRAME_NORMAL || last.next_frame == 0)
    return true;
  const dword ofs = last.next_frame;
  const dword n = h.num_msg + 1;
  SqFrame f;
  SqIdx r;
  unsigned char x[kSqXmsgSize];
  bool complete = ofs >= kSqBaseSize && ofs != h.last_frame && SqGetFrame(area, ofs, &f) &&
                  f.frame_type == FRAME_NORMAL && f.prev_frame == h.last_frame && f.next_frame == 0 &&
                  SqFrameUsable(area, ofs, f) && n <= SqIndexRecords(a) && n <= kSqMaxMsgs;
  if (complete) {
    unsigned char raw[kSqIdxSize];
    complete = SqRead(a->sqi, raw, sizeof raw, (uint64_t)(n - 1) * kSqIdxSize);
    DecodeSqIdx(raw, &r);
    complete = complete && r.ofs == ofs && r.umsgid >= h.uid && r.umsgid != kVacant &&
               SqRead(a->sqd, x, sizeof x, (uint64_t)ofs + kSqFrameSize) &&
               (GetU32(x) & MSGUID) && GetU32(x + 214) == r.umsgid;
  }
  if (complete) {
    h.last_frame = ofs;
    h.num_msg = h.high_msg = n;
    h.uid = r.umsgid + 1;
    a->idx_cache.clear();
    return SqWriteHeader(area);
  }
  return SqSetLink(area, h.last_frame, 4, 0);
}

bool FreeFrameAt(MSGA* area, dword ofs, SqFrame* f) {
  return ofs >= kSqBaseSize && (uint64_t)ofs + kSqFrameSize <= SqOf(area)->hdr.end_frame &&
         SqGetFrame(area, ofs, f) && f->frame_type == FRAME_FREE;
}

// A frame taken from between two free frames, the header noting it: cut off
// before the neighbours' links changed, the take is dropped; cut off between
// the two links, the neighbours are linked to each other and the frame, if
// it is still free, joins the chain's end again.
bool FinishCutOffTake(MSGA* area) {
  SquishArea* a = SqOf(area);
  SqTakeNote t;
  SqFrame q, s, g;
  if (!SqGetTakeNote(a->hdr_raw, &t) || !FreeFrameAt(area, t.prev_frame, &q) ||
      !FreeFrameAt(area, t.next_frame, &s) || (q.next_frame != t.frame && q.next_frame != t.next_frame) ||
      (s.prev_frame != t.frame && s.prev_frame != t.prev_frame))
    return true;
  if (q.next_frame == t.frame && s.prev_frame == t.frame) return SqWriteHeader(area);
  if (q.next_frame != t.next_frame && !SqSetLink(area, t.prev_frame, 4, t.next_frame)) return false;
  if (s.prev_frame != t.prev_frame && !SqSetLink(area, t.next_frame, 8, t.prev_frame)) return false;
  if (FreeFrameAt(area, t.frame, &g) && t.frame != a->hdr.last_free_frame) SqAddFree(area, t.frame, g);
  return SqWriteHeader(area);
}

// The last frame's predecessor no longer links to it, and the header still
// names and counts it: a kill of the last message cut off after its first
// write. The link is put back; the message stays.
bool RelinkCutOffLast(MSGA* area) {
  SquishArea* a = SqOf(area);
  const SqBase& h = a->hdr;
  SqFrame last, prev;
  SqIdx r;
  if (h.last_frame == 0 || h.num_msg < 2 || !SqGetFrame(area, h.last_frame, &last) ||
      last.frame_type != FRAME_NORMAL || last.next_frame != 0 || last.prev_frame < kSqBaseSize ||
      last.prev_frame == h.last_frame || !SqGetFrame(area, last.prev_frame, &prev) ||
      prev.frame_type != FRAME_NORMAL || prev.next_frame != 0 || !SqGetIdx(area, h.num_msg, &r) ||
      r.ofs != h.last_frame)
    return true;
  return SqSetLink(area, last.prev_frame, 4, h.last_frame);
}

}  // namespace

void SqFinishNoted(MSGA* area) {
  SquishArea* a = SqOf(area);
  // Our own update in progress writes its note under this lock.
  if (a->change.new_frame != 0 || a->take.frame != 0) return;
  int err = msgapierr;
  SqFinishNotedChange(area);
  FinishCutOffTake(area);
  msgapierr = err;
}

bool SqRecoverCutOff(MSGA* area) {
  int err = msgapierr;
  if (!SqLock(area, false)) {
    // A pack that cannot be finished leaves a pair of files that do not
    // belong together: that one is not opened.
    if (!squishStateText.empty()) return false;
    msgapierr = err;
    return true;
  }
  // The updates the header notes are finished by the lock itself.
  FinishCutOffKill(area) && FinishCutOffFree(area) && FinishCutOffAppend(area) && RelinkCutOffLast(area);
  SqUnlock(area);
  msgapierr = err;
  return true;
}
