// Writing messages, in an order that leaves the base readable by the other
// tools whatever write a writer is cut off before.
//
// A new message is stored under the lock in one go: its frame (header and
// contents in one write) where nothing links to it yet, its index record
// past the count, the header's end of the file, the last frame's link to it,
// and then the header that counts it. Cut off before the last write, the
// base is the old one with at most a frame that nothing counts; the next
// writer links over it. A replaced message keeps its old frame until the
// new one is written, linked and indexed: cut off at any write, the base
// holds the old message or the new one, never neither.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "msgapi/squish_base.h"

namespace {

// An empty date text is filled from date_written with the real seconds, so
// that a later re-parse by another tool yields the same stamp. Without any
// date the message gets the current time.
void FillDate(XMSG* x) {
  if (x->ftsc_date[0] != '\0') return;
  unsigned day = x->date_written.date & 31, mon = (x->date_written.date >> 5) & 15;
  if (day == 0 || mon == 0 || mon > 12) {
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    x->date_written = TmDate_to_DosDate(&t);
  }
  FtscDateText(x->date_written, x->ftsc_date);
}

// First free frame, in free-chain order, that can hold `need` bytes; 0 when
// none. Unlinks it from the free chain.
dword TakeFreeFrame(MSGA* area, dword need, SqFrame* got) {
  SqBase& h = SqOf(area)->hdr;
  dword ofs = h.free_frame;
  if (ofs == 0) return 0;
  // A damaged free chain may loop: no chain has more frames than fit in the
  // file, and past a few thousand candidates a new frame at the end is as good.
  uint64_t size = SqFileSize(SqOf(area)->sqd);
  uint64_t steps = (size < h.end_frame ? size : h.end_frame) / kSqFrameSize + 1;
  if (steps > 4096) steps = 4096;
  while (ofs != 0 && steps-- > 0) {
    SqFrame f;
    if (ofs < kSqBaseSize || (uint64_t)ofs + kSqFrameSize > h.end_frame ||
        !SqGetFrame(area, ofs, &f) || f.frame_type != FRAME_FREE)
      return 0;
    if (f.frame_length >= need && (uint64_t)ofs + kSqFrameSize + f.frame_length <= h.end_frame) {
      // A free chain that does not link back is left alone: new frames go
      // to the end of the file instead.
      if (!SqLinksBack(area, ofs, f, h.free_frame, h.last_free_frame)) return 0;
      // At an end of the chain the header lets go of the frame first, then
      // the neighbour: cut off between the two, the neighbour's stale link
      // is one the next opening mends (squish_recover.cpp). The header must
      // stop naming the frame before it becomes a message frame, or the
      // free chain would run into the message chain.
      if (f.prev_frame == 0 || f.next_frame == 0) {
        if (f.prev_frame == 0) h.free_frame = f.next_frame;
        if (f.next_frame == 0) h.last_free_frame = f.prev_frame;
        if (!SqWriteHeader(area)) return 0;
      }
      dword first = f.prev_frame == 0 ? ofs : h.free_frame, last = f.next_frame == 0 ? ofs : h.last_free_frame;
      if (!SqUnlinkFrame(area, f, &first, &last)) return 0;
      *got = f;
      return ofs;
    }
    ofs = f.next_frame;
  }
  return 0;
}

// Allocates a frame for the message in `frame` (room for the frame header,
// then the XMSG, control information,
// body) and links it between prev and next of the message chain. The frame
// header and the contents go in one write before anything links to them: a
// new frame at the end of the file extends it with its real bytes, and
// should the disk be full, nothing else has changed. When `old` is not 0 the
// new frame takes the place of that frame, which prev and next still link
// to. Returns the offset, 0 on failure (msgapierr set); *fh gets the frame
// header written.
dword AllocateAndLink(MSGA* area, std::vector<unsigned char>& frame, dword clen, dword prev,
                      dword next, dword old, SqFrame* fh) {
  dword need = (dword)(frame.size() - kSqFrameSize);
  SquishArea* a = SqOf(area);
  SqBase& h = a->hdr;
  // The frame we link after must be the end of the message chain.
  SqFrame pf, nf;
  if (prev != 0 && (!SqGetFrame(area, prev, &pf) || pf.frame_type != FRAME_NORMAL ||
                    pf.next_frame != (old != 0 ? old : next)))
    return msgapierr = MERR_BADF, 0;
  if (next != 0 && (!SqGetFrame(area, next, &nf) || nf.frame_type != FRAME_NORMAL ||
                    (old != 0 && nf.prev_frame != old)))
    return msgapierr = MERR_BADF, 0;
  SqFrame f;
  dword ofs = TakeFreeFrame(area, need, &f);
  dword length = need;
  if (ofs != 0) length = f.frame_length;
  uint64_t end = (uint64_t)h.end_frame + kSqFrameSize + need;
  if (ofs == 0 && end > 0xFFFFFFFFull) return msgapierr = MERR_NODS, 0;
  SqFrame fresh;
  fresh.frame_length = length;
  fresh.msg_length = need;
  fresh.clen = clen;
  fresh.prev_frame = prev;
  fresh.next_frame = next;
  fresh.frame_type = FRAME_NORMAL;
  EncodeSqFrame(fresh, frame.data());
  if (!SqWrite(a->sqd, frame.data(), frame.size(), ofs != 0 ? ofs : h.end_frame)) {
    int err = errno;
    // Whatever part of a new frame reached the disk goes again (we hold the
    // lock: nobody else writes past end_frame).
    if (ofs == 0 && ftruncate(a->sqd, (off_t)h.end_frame) != 0) errno = err;
    return SqWriteFailed(), 0;
  }
  if (ofs == 0) {
    ofs = h.end_frame;
    h.end_frame = (dword)end;
  }
  *fh = fresh;
  if (prev == 0) h.begin_frame = ofs;
  if (next == 0) h.last_frame = ofs;
  // The header goes before the neighbours' links: should we be cut off here,
  // every old frame still links only to frames inside end_frame.
  if (!SqWriteHeader(area)) return 0;
  unsigned char raw[4];
  PutU32(raw, ofs);
  if (prev != 0 && !SqWrite(a->sqd, raw, 4, (uint64_t)prev + 4)) return SqWriteFailed(), 0;
  if (next != 0 && !SqWrite(a->sqd, raw, 4, (uint64_t)next + 8)) return SqWriteFailed(), 0;
  return ofs;
}

// Undoes AllocateAndLink of a replacement whose index record could not be
// switched: the neighbours link to the old frame again and the new one is
// freed.
void LinkBack(MSGA* area, dword ofs, const SqFrame& fresh, dword old) {
  SquishArea* a = SqOf(area);
  unsigned char raw[4];
  PutU32(raw, old);
  bool ok = true;
  if (fresh.prev_frame != 0)
    ok = SqWrite(a->sqd, raw, 4, (uint64_t)fresh.prev_frame + 4);
  else
    a->hdr.begin_frame = old;
  if (fresh.next_frame != 0)
    ok = ok && SqWrite(a->sqd, raw, 4, (uint64_t)fresh.next_frame + 8);
  else
    a->hdr.last_frame = old;
  if (ok) SqAddFree(area, ofs, fresh);
  SqWriteHeader(area);
}

// Stores a new message as the last one (lock held, header fresh). frame
// holds room for the frame header, then the XMSG (filled in here, once the
// uid is known), the control information and the body.
int AppendLocked(MSGH* msg, const XMSG& x, std::vector<unsigned char>& frame, dword clen) {
  MSGA* area = msg->area;
  SquishArea* a = SqOf(area);
  SquishMsg* m = SqOf(msg);
  SqBase& h = a->hdr;
  // The limits of the base make room first, each removal complete on its own.
  while (h.max_msg != 0 && h.num_msg >= h.max_msg && h.num_msg > h.skip_msg)
    if (!SqKillLocked(area, h.skip_msg + 1)) return -1;
  if (h.uid == 0xFFFFFFFFu || h.num_msg >= kSqMaxMsgs) return msgapierr = MERR_NODS, -1;
  const UMSGID uid = h.uid;
  const dword n = h.num_msg + 1;
  EncodeXmsg(x, uid, frame.data() + kSqFrameSize);
  const dword need = (dword)(frame.size() - kSqFrameSize);
  const dword last = h.last_frame;
  SqFrame lf;
  // A link from the last frame to a frame nothing counts is what a writer
  // cut off before its last write leaves; it is linked over like the
  // other tools do. The frame our previous append wrote under this lock is
  // known without a read.
  if (last != 0 && last != a->appended_frame &&
      (!SqGetFrame(area, last, &lf) || lf.frame_type != FRAME_NORMAL))
    return msgapierr = MERR_BADF, -1;
  a->appended_frame = 0;

  SqFrame f;
  dword ofs = TakeFreeFrame(area, need, &f);
  const bool atEnd = ofs == 0;
  const uint64_t end = (uint64_t)h.end_frame + kSqFrameSize + need;
  if (atEnd && end > 0xFFFFFFFFull) return msgapierr = MERR_NODS, -1;
  if (atEnd) ofs = h.end_frame;
  SqFrame fresh;
  fresh.frame_length = atEnd ? need : f.frame_length;
  fresh.msg_length = need;
  fresh.clen = clen;
  fresh.prev_frame = last;
  fresh.next_frame = 0;
  fresh.frame_type = FRAME_NORMAL;
  EncodeSqFrame(fresh, frame.data());
  // Whatever part of a new frame at the end reached the disk goes again on
  // failure (we hold the lock: nobody else writes past end_frame).
  auto cutBack = [&] {
    int err = errno;
    if (atEnd && ftruncate(a->sqd, (off_t)h.end_frame) != 0) errno = err;
  };
  if (!SqWrite(a->sqd, frame.data(), frame.size(), ofs)) {
    cutBack();
    return SqWriteFailed(), -1;
  }
  if (!SqPutIdx(area, n, SqIdx{ofs, uid, SqIndexHash(x)})) {
    cutBack();
    return -1;
  }
  if (atEnd) {
    // The file's end moves before any link names the frame: a link past
    // end_frame makes the frame that holds it unreadable to the other tools.
    h.end_frame = (dword)end;
    if (!SqWriteHeader(area)) return -1;
  }
  unsigned char raw[4];
  PutU32(raw, ofs);
  if (last != 0 && !SqWrite(a->sqd, raw, 4, (uint64_t)last + 4)) return SqWriteFailed(), -1;
  if (last == 0) h.begin_frame = ofs;
  h.last_frame = ofs;
  h.num_msg = h.high_msg = n;
  h.uid = uid + 1;
  if (!SqWriteHeader(area)) {
    // Counted nowhere: the last frame links to nothing again.
    PutU32(raw, 0);
    if (last != 0) SqWrite(a->sqd, raw, 4, (uint64_t)last + 4);
    return -1;
  }
  a->appended_frame = ofs;
  m->uid = uid;
  m->frame = ofs;
  m->fh = fresh;
  msg->msgn = n;
  area->cur_msg = n;
  return 0;
}

// Stores the new text of message n in a frame of its own, linked in place of
// the old one, which is freed last (lock held, header fresh).
int ReplaceLocked(MSGH* msg, std::vector<unsigned char>& frame, dword clen, const XMSG& x) {
  MSGA* area = msg->area;
  SquishMsg* m = SqOf(msg);
  // The record is where it was found unless kills have moved it down.
  dword n = msg->msgn;
  SqIdx r;
  if (n == 0 || n > SqOf(area)->hdr.num_msg || !SqGetIdx(area, n, &r) || r.umsgid != m->uid)
    n = SqFindUid(area, m->uid);
  if (n == 0 || !SqGetIdx(area, n, &r) || r.ofs != m->old_frame) return msgapierr = MERR_NOENT, -1;
  SqFrame old;
  // The message must still be the one opened.
  if (!SqGetFrame(area, m->old_frame, &old) || !SqFrameUsable(area, m->old_frame, old) ||
      old.frame_length != m->fh.frame_length || old.msg_length != m->fh.msg_length ||
      old.clen != m->fh.clen) {
    if (msgapierr == MERR_NONE) msgapierr = MERR_NOENT;
    return -1;
  }
  SqFrame written;
  dword ofs = AllocateAndLink(area, frame, clen, old.prev_frame, old.next_frame, m->old_frame, &written);
  if (ofs == 0) return -1;
  if (!SqPutIdx(area, n, SqIdx{ofs, m->uid, SqIndexHash(x)})) {
    // Take the half-written message out again so that the base stays clean;
    // this writes only inside the files as they are.
    int err = msgapierr;
    LinkBack(area, ofs, written, m->old_frame);
    msgapierr = err;
    return -1;
  }
  // Only now is the old frame no longer needed. Should freeing it fail, the
  // new message stands and the old frame is left in no chain, for the next
  // pack to reclaim.
  if (SqAddFree(area, m->old_frame, old)) SqWriteHeader(area);
  m->old_frame = 0;
  m->frame = ofs;
  m->fh = written;
  msg->msgn = n;
  return 0;
}

int WriteNew(MSGH* msg, const XMSG& xin, const char* text, dword textlen, dword totlen,
             dword clen, const char* ctxt) {
  MSGA* area = msg->area;
  SquishMsg* m = SqOf(msg);
  if (!text) textlen = 0;
  if (!ctxt) clen = 0;
  if (totlen < textlen) totlen = textlen;
  uint64_t need64 = (uint64_t)kSqXmsgSize + clen + totlen;
  if (need64 > 0x7FFFFFFFull) return msgapierr = MERR_BADA, -1;

  XMSG x = xin;
  FillDate(&x);
  // The frame as it is written: its header goes in front once it is known.
  std::vector<unsigned char> frame(kSqFrameSize + (size_t)need64, 0);
  unsigned char* data = frame.data() + kSqFrameSize;
  if (clen > 0) memcpy(data + kSqXmsgSize, ctxt, clen);
  if (textlen > 0) memcpy(data + kSqXmsgSize + clen, text, textlen);

  if (!SqLock(area, true)) return -1;
  int rc;
  if (m->old_frame != 0) {
    EncodeXmsg(x, m->uid, data);
    rc = ReplaceLocked(msg, frame, clen, x);
  } else {
    rc = AppendLocked(msg, x, frame, clen);
  }
  SqUnlock(area);
  if (rc != 0) return -1;
  m->written = true;
  memcpy(m->xmsg, data, kSqXmsgSize);
  return 0;
}

// Runs under the lock: a tosser killing a message moves the index records
// and may hand the frame to a new message, so the check that the frame still
// holds our message and the writes that follow must not be split by it.
int RewriteLocked(MSGH* msg, const XMSG* xin, const char* text, dword textlen, dword clen,
                  const char* ctxt) {
  MSGA* area = msg->area;
  SquishArea* a = SqOf(area);
  SquishMsg* m = SqOf(msg);
  SqFrame f;
  if (!SqGetFrame(area, m->frame, &f)) return msgapierr = MERR_NOENT, -1;
  if (!SqFrameUsable(area, m->frame, f)) return -1;
  if (f.frame_length != m->fh.frame_length || f.clen != m->fh.clen ||
      f.msg_length != m->fh.msg_length)
    return msgapierr = MERR_NOENT, -1;  // the frame now holds another message
  unsigned char now[kSqXmsgSize];
  if (!SqRead(a->sqd, now, sizeof now, (uint64_t)m->frame + kSqFrameSize))
    return msgapierr = MERR_BADF, -1;
  if ((GetU32(now) & MSGUID) && GetU32(now + 214) != m->uid) return msgapierr = MERR_NOENT, -1;
  uint64_t data = (uint64_t)m->frame + kSqFrameSize + kSqXmsgSize;
  dword body = f.msg_length - kSqXmsgSize - f.clen;
  if (!ctxt) clen = 0;
  if (!text) textlen = 0;
  // The frame's lengths stay as they are: new contents must fit the old ones.
  if (clen > f.clen || textlen > body) return msgapierr = MERR_BADA, -1;
  if (clen > 0) {
    std::vector<unsigned char> c(f.clen, 0);
    memcpy(c.data(), ctxt, clen);
    if (!SqWrite(a->sqd, c.data(), c.size(), data)) return SqWriteFailed(), -1;
  }
  if (textlen > 0 && !SqWrite(a->sqd, text, textlen, data + f.clen)) return SqWriteFailed(), -1;
  if (!xin) return 0;
  XMSG x = *xin;
  FillDate(&x);
  unsigned char raw[kSqXmsgSize];
  EncodeXmsg(x, m->uid, raw);
  if (!SqWrite(a->sqd, raw, sizeof raw, (uint64_t)m->frame + kSqFrameSize))
    return SqWriteFailed(), -1;
  memcpy(m->xmsg, raw, sizeof raw);
  dword n = msg->msgn;
  SqIdx r;
  if (!SqGetIdx(area, n, &r) || r.umsgid != m->uid) n = SqFindUid(area, m->uid);
  if (n != 0 && SqGetIdx(area, n, &r) && r.ofs == m->frame &&
      !SqPutIdx(area, n, SqIdx{m->frame, m->uid, SqIndexHash(x)}))
    return -1;
  return 0;
}

int Rewrite(MSGH* msg, const XMSG* xin, const char* text, dword textlen, dword clen,
            const char* ctxt) {
  if (msg->mode != MOPEN_WRITE && msg->mode != MOPEN_RW) return msgapierr = MERR_BADA, -1;
  if (!SqLock(msg->area, true)) return -1;
  int rc = RewriteLocked(msg, xin, text, textlen, clen, ctxt);
  SqUnlock(msg->area);
  return rc;
}

}  // namespace

int SquishWriteMsg(MSGH* msg, int append, XMSG* xmsg, const char* text, dword textlen,
                   dword totlen, dword clen, const char* ctxt) {
  SquishMsg* m = SqOf(msg);
  if (!m || !msg->area->impl) return msgapierr = MERR_BADH, -1;
  if (append) return msgapierr = MERR_BADA, -1;  // text is written in one piece
  if (m->create) {
    if (m->written || !xmsg) return msgapierr = MERR_BADA, -1;
    return WriteNew(msg, *xmsg, text, textlen, totlen, clen, ctxt);
  }
  return Rewrite(msg, xmsg, text, textlen, clen, ctxt);
}

int SquishEditHeader(MSGA* area, dword n, const MSGEDIT& edit) {
  SquishArea* a = SqOf(area);
  SqIdx r;
  if (n == 0 || n > a->hdr.num_msg || !SqGetIdx(area, n, &r) || r.ofs == 0)
    return msgapierr = MERR_NOENT, -1;
  SqFrame f;
  if (!SqGetFrame(area, r.ofs, &f)) return msgapierr = MERR_BADF, -1;
  if (!SqFrameUsable(area, r.ofs, f)) return -1;
  // The header as stored now: what another program changed since we read it
  // stays, and so does every byte we do not mean to change.
  unsigned char raw[kSqXmsgSize];
  if (!SqRead(a->sqd, raw, sizeof raw, (uint64_t)r.ofs + kSqFrameSize))
    return msgapierr = MERR_BADF, -1;
  if ((GetU32(raw) & MSGUID) && GetU32(raw + 214) != r.umsgid) return msgapierr = MERR_NOENT, -1;
  unsigned char now[kSqXmsgSize];
  memcpy(now, raw, sizeof now);
  PutU32(now, (GetU32(now) | edit.set_attr) & ~edit.clear_attr);
  if (edit.set_replyto) PutU32(now + 174, edit.replyto);
  if (edit.add_reply != 0) {
    bool present = false;
    for (int i = 0; i < 9 && !present; ++i) present = GetU32(now + 178 + 4 * i) == edit.add_reply;
    for (int i = 0; i < 9 && !present; ++i)
      if (GetU32(now + 178 + 4 * i) == 0) {
        PutU32(now + 178 + 4 * i, edit.add_reply);
        break;
      }
  }
  if (memcmp(now, raw, sizeof raw) == 0) return 0;
  if (!SqWrite(a->sqd, now, sizeof now, (uint64_t)r.ofs + kSqFrameSize)) return SqWriteFailed(), -1;
  XMSG x;
  DecodeXmsg(now, &x, nullptr);
  return SqPutIdx(area, n, SqIdx{r.ofs, r.umsgid, SqIndexHash(x)}) ? 0 : -1;
}
