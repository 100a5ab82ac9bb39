// Removing a message: the index records after it move down one place (the
// last record of the file is blanked), its frame leaves the message chain and
// the header counts one less; only then, with the frame counted and linked
// nowhere, does it join the tail of the free chain (contents stay until
// reused). The last message's record is moved after the header, where it
// already lies past the count. A kill cut off after the first header write
// leaves a sound base with one frame in no chain, which the next pack
// reclaims.
#include "msgapi/squish_base.h"

namespace {

bool SetNext(MSGA* area, dword ofs, dword next) { return SqSetLink(area, ofs, 4, next); }
bool SetPrev(MSGA* area, dword ofs, dword prev) { return SqSetLink(area, ofs, 8, prev); }

// A neighbour named by a link must be a frame inside the base, of the
// expected type, before we write into it.
bool ValidLink(MSGA* area, dword ofs, word type, SqFrame* f) {
  return ofs >= kSqBaseSize && (uint64_t)ofs + kSqFrameSize <= SqOf(area)->hdr.end_frame &&
         SqGetFrame(area, ofs, f) && f->frame_type == type;
}

}  // namespace

bool SqSetLink(MSGA* area, dword ofs, int field, dword value) {
  unsigned char raw[4];
  PutU32(raw, value);
  if (SqWrite(SqOf(area)->sqd, raw, 4, (uint64_t)ofs + field)) return true;
  SqWriteFailed();
  return false;
}

bool SqAddFree(MSGA* area, dword ofs, SqFrame f) {
  SqBase& h = SqOf(area)->hdr;
  if (SqOf(area)->appended_frame == ofs) SqOf(area)->appended_frame = 0;
  f.frame_type = FRAME_FREE;
  f.msg_length = 0;
  f.clen = 0;
  f.next_frame = 0;
  f.prev_frame = h.last_free_frame;
  SqFrame tail;
  if (h.last_free_frame != 0 &&
      (!ValidLink(area, h.last_free_frame, FRAME_FREE, &tail) || tail.next_frame != 0))
    return msgapierr = MERR_BADF, false;
  if (!SqPutFrame(area, ofs, f)) return false;
  if (h.last_free_frame != 0) {
    if (!SetNext(area, h.last_free_frame, ofs)) return false;
  } else {
    h.free_frame = ofs;
  }
  h.last_free_frame = ofs;
  return true;
}

// The neighbours of frame ofs link back to it (*first/*last are the chain's
// ends in the header): a damaged chain is reported, not written into.
bool SqLinksBack(MSGA* area, dword ofs, const SqFrame& f, dword first, dword last) {
  word type = f.frame_type == FRAME_FREE ? FRAME_FREE : FRAME_NORMAL;
  SqFrame p, n;
  bool ok = f.next_frame != ofs && f.prev_frame != ofs;
  if (f.prev_frame != 0)
    ok = ok && ValidLink(area, f.prev_frame, type, &p) && p.next_frame == ofs;
  else
    ok = ok && first == ofs;
  if (f.next_frame != 0)
    ok = ok && ValidLink(area, f.next_frame, type, &n) && n.prev_frame == ofs;
  else
    ok = ok && last == ofs;
  return ok;
}

// Unlinks frame f, whose links SqLinksBack found sound, from its chain;
// *first/*last are the chain's ends in the header.
bool SqUnlinkFrame(MSGA* area, const SqFrame& f, dword* first, dword* last) {
  if (f.prev_frame != 0) {
    if (!SetNext(area, f.prev_frame, f.next_frame)) return false;
  } else {
    *first = f.next_frame;
  }
  if (f.next_frame != 0) {
    if (!SetPrev(area, f.next_frame, f.prev_frame)) return false;
  } else {
    *last = f.prev_frame;
  }
  return true;
}

bool SqKillLocked(MSGA* area, dword n) {
  SquishArea* a = SqOf(area);
  SqBase& h = a->hdr;
  SqIdx r;
  if (n == 0 || n > h.num_msg || !SqGetIdx(area, n, &r) || r.ofs == 0) {
    msgapierr = MERR_NOENT;
    return false;
  }
  SqFrame f;
  if (!SqGetFrame(area, r.ofs, &f)) return msgapierr = MERR_BADF, false;
  if (!SqFrameUsable(area, r.ofs, f)) return false;
  if (!SqLinksBack(area, r.ofs, f, h.begin_frame, h.last_frame)) return msgapierr = MERR_BADF, false;

  // The index goes first: from here on the last counted record is vacated,
  // which tells the next opening of the base to finish the kill (see
  // squish_recover.cpp) should we be cut off before the header is written.
  // The last message is the exception: its record lies past the new count
  // once the header is written, so the header goes first and the other
  // tools see one state fewer in between.
  // The tail is read as far as the file really goes: another program may
  // have cut the index back to its count without changing the header.
  const bool last = n == h.num_msg;
  SqIdxTail tail;
  if (!SqReadIdxTail(area, n, &tail)) return false;
  if (!last && !SqWriteIdxTail(area, n, &tail)) return false;
  if (!SqUnlinkFrame(area, f, &h.begin_frame, &h.last_frame)) return false;
  h.num_msg -= 1;
  h.high_msg = h.num_msg;
  if (h.high_water >= n && h.high_water > 0) h.high_water -= 1;
  if (!SqWriteHeader(area)) return false;
  // Past the count, a record not moved is one the other tools skip: the
  // message is gone whether or not this write succeeds.
  if (last) SqWriteIdxTail(area, n, &tail);
  // The message is gone; a frame that cannot join the free chain (a damaged
  // one is not written into) stays in no chain until the next pack.
  if (SqAddFree(area, r.ofs, f)) SqWriteHeader(area);
  return true;
}

int SquishKillMsg(MSGA* area, dword msgn) {
  if (!area->impl) return msgapierr = MERR_BADH, -1;
  if (!SqLock(area, true)) return -1;
  bool ok = SqKillLocked(area, msgn);
  SqUnlock(area);
  if (!ok) return -1;
  if (area->cur_msg >= msgn && area->cur_msg > 0) area->cur_msg -= 1;
  return 0;
}
