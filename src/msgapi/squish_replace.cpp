// Changing a message: its new contents go into a frame of their own, which
// takes the old frame's place in the chain; the old frame is freed last. Cut
// off at any write, no state holds neither text.
//
//   1. the new frame, header and contents in one write, where nothing links
//      to it (taken from the free chain, or past the end of the file);
//   2. the base header: the file's new end, the chain's ends when the
//      message is the first or the last, and a change note in its reserved
//      bytes (message number, uid, old and new frame);
//   3. the neighbours' links to the new frame;
//   4. the index record;
//   5. the old frame joins the free chain; the header that ends it carries
//      no note any more.
//
// Between 2 and the end the chain, the index and the free chain cannot agree
// (three places, one write each), but the note says what is under way: the
// next opening under the lock runs steps 3 to 5 again (each one finds its
// work done or does it) and the base is the new one. Every header another
// tool writes has zeros there, as ours have outside a change; a note that no
// longer fits the files is left alone.
#include "msgapi/squish_base.h"

namespace {

// The note names a message frame that holds message uid, complete: it was
// written in one piece before the note, so a readable own uid means all of it.
bool NewFrameReady(MSGA* area, const SqChangeNote& c, SqFrame* g, XMSG* x) {
  unsigned char raw[kSqXmsgSize];
  UMSGID own = 0;
  if (!SqGetFrame(area, c.new_frame, g) || !SqFrameUsable(area, c.new_frame, *g) ||
      !SqRead(SqOf(area)->sqd, raw, sizeof raw, (uint64_t)c.new_frame + kSqFrameSize))
    return false;
  DecodeXmsg(raw, x, &own);
  return (GetU32(raw) & MSGUID) && own == c.uid;
}

// The link of neighbour ofs (`field` 4: its next, 8: its prev) as it is
// now: the old frame or already the new one, else 0.
dword NeighbourLink(MSGA* area, dword ofs, int field, const SqChangeNote& c) {
  SqFrame f;
  if (!SqGetFrame(area, ofs, &f) || f.frame_type != FRAME_NORMAL) return 0;
  dword now = field == 4 ? f.next_frame : f.prev_frame;
  return now == c.old_frame || now == c.new_frame ? now : 0;
}

// Steps 3 to 5 for the change in SqOf(area)->change (lock held, header
// fresh). False, with nothing more written, when the files do not hold that
// change; the note then stays as it is.
bool FinishChange(MSGA* area) {
  SquishArea* a = SqOf(area);
  SqBase& h = a->hdr;
  const SqChangeNote c = a->change;
  SqFrame g;
  XMSG x;
  if (c.new_frame == c.old_frame || !NewFrameReady(area, c, &g, &x)) return msgapierr = MERR_BADF, false;
  SqIdx r;
  if (c.n == 0 || c.n > h.num_msg || !SqGetIdx(area, c.n, &r) || r.umsgid != c.uid ||
      (r.ofs != c.old_frame && r.ofs != c.new_frame))
    return msgapierr = MERR_BADF, false;
  // Everything is checked before the first write.
  const dword p = g.prev_frame, nx = g.next_frame;
  const dword pl = p != 0 ? NeighbourLink(area, p, 4, c) : 0, nl = nx != 0 ? NeighbourLink(area, nx, 8, c) : 0;
  if ((p != 0 && pl == 0) || (nx != 0 && nl == 0)) return msgapierr = MERR_BADF, false;
  dword* ends[2] = {p == 0 ? &h.begin_frame : nullptr, nx == 0 ? &h.last_frame : nullptr};
  for (dword* end : ends)
    if (end && *end != c.old_frame && *end != c.new_frame) return msgapierr = MERR_BADF, false;
  // The chain's ends in the header, then the neighbours.
  bool moved = false;
  for (dword* end : ends)
    if (end && *end != c.new_frame) {
      *end = c.new_frame;
      moved = true;
    }
  if (moved && !SqWriteHeader(area)) return false;
  if (pl == c.old_frame && !SqSetLink(area, p, 4, c.new_frame)) return false;
  if (nl == c.old_frame && !SqSetLink(area, nx, 8, c.new_frame)) return false;
  if (r.ofs != c.new_frame && !SqPutIdx(area, c.n, SqIdx{c.new_frame, c.uid, SqIndexHash(x)})) return false;
  // The change stands. The old frame goes to the free chain, unless a
  // cut-off freeing got there first.
  SqFrame f;
  if (SqGetFrame(area, c.old_frame, &f) && (uint64_t)c.old_frame + kSqFrameSize <= h.end_frame) {
    SqFrame tail;
    if (f.frame_type == FRAME_NORMAL) {
      SqAddFree(area, c.old_frame, f);
    } else if (f.frame_type == FRAME_FREE && h.last_free_frame != c.old_frame) {
      if (h.last_free_frame != 0 && SqGetFrame(area, h.last_free_frame, &tail) && tail.next_frame == c.old_frame)
        h.last_free_frame = c.old_frame;
      else
        SqAddFree(area, c.old_frame, f);
    }
  }
  a->change = SqChangeNote{};
  SqWriteHeader(area);
  return true;
}

// Undoes steps 2 and 3 after a failed write: the neighbours and the header
// name the old frame again, the header without the note, and the new frame
// is freed.
void LinkBack(MSGA* area, const SqFrame& fresh) {
  SquishArea* a = SqOf(area);
  const SqChangeNote c = a->change;
  bool ok = true;
  if (fresh.prev_frame != 0) ok = SqSetLink(area, fresh.prev_frame, 4, c.old_frame);
  else a->hdr.begin_frame = c.old_frame;
  if (fresh.next_frame != 0) ok = SqSetLink(area, fresh.next_frame, 8, c.old_frame) && ok;
  else a->hdr.last_frame = c.old_frame;
  a->change = SqChangeNote{};
  if (ok && SqWriteHeader(area) && SqAddFree(area, c.new_frame, fresh)) SqWriteHeader(area);
}

}  // namespace

int SqReplaceLocked(MSGA* area, SquishMsg* m, dword n, const std::vector<unsigned char>& data, dword clen) {
  SquishArea* a = SqOf(area);
  SqBase& h = a->hdr;
  const dword old = m->old_frame;
  SqFrame f;
  // The message must still be the one opened, and its neighbours link to it.
  if (!SqGetFrame(area, old, &f) || !SqFrameUsable(area, old, f) || f.frame_length != m->fh.frame_length ||
      f.msg_length != m->fh.msg_length || f.clen != m->fh.clen) {
    if (msgapierr == MERR_NONE) msgapierr = MERR_NOENT;
    return -1;
  }
  if (!SqLinksBack(area, old, f, h.begin_frame, h.last_frame)) return msgapierr = MERR_BADF, -1;
  SqFrame fresh;
  const dword ofs = SqWriteNewFrame(area, data, clen, f.prev_frame, f.next_frame, &fresh);
  if (ofs == 0) return -1;
  const bool atEnd = ofs == h.end_frame;
  const SqBase before = h;
  if (atEnd) h.end_frame = ofs + kSqFrameSize + (dword)data.size();
  if (f.prev_frame == 0) h.begin_frame = ofs;
  if (f.next_frame == 0) h.last_frame = ofs;
  a->change = SqChangeNote{n, m->uid, old, ofs};
  if (!SqWriteHeader(area)) {
    a->change = SqChangeNote{};
    h = before;
    SqDropNewFrame(area, ofs, fresh);
    return -1;
  }
  if (!FinishChange(area)) {
    // Nothing but links was changed: take the new frame out again so that
    // the base stays clean.
    int err = msgapierr;
    LinkBack(area, fresh);
    msgapierr = err == MERR_NONE ? MERR_NODS : err;
    return -1;
  }
  m->frame = ofs;
  m->fh = fresh;
  return 0;
}

bool SqFinishNotedChange(MSGA* area) {
  SquishArea* a = SqOf(area);
  SqChangeNote c;
  if (!SqGetChangeNote(a->hdr_raw, &c)) return true;
  // The number is where the change found the message unless a kill has
  // moved it since.
  SqIdx r;
  if (c.n == 0 || c.n > a->hdr.num_msg || !SqGetIdx(area, c.n, &r) || r.umsgid != c.uid)
    c.n = SqFindUid(area, c.uid);
  a->change = c;
  bool ok = FinishChange(area);
  a->change = SqChangeNote{};
  return ok;
}
