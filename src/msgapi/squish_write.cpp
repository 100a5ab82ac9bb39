// Writing messages, in an order that leaves the base readable by the other
// tools whatever write a writer is cut off before.
//
// A new message is stored under the lock in one go: its frame (header and
// contents in one write) where nothing links to it yet, its index record
// past the count, the header's end of the file, the last frame's link to it,
// and then the header that counts it. Cut off before the last write, the
// base is the old one with at most a frame that nothing counts; the next
// writer links over it. A changed message is stored in a frame of its own
// (squish_replace.cpp).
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

}  // namespace

dword SqTakeFreeFrame(MSGA* area, dword need, SqFrame* got) {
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
      // Between two free frames, the header first notes the frame taken,
      // so that the next opening can finish a take cut off between the
      // neighbours' two links; the next header written drops the note.
      SquishArea* a = SqOf(area);
      if (f.prev_frame == 0 || f.next_frame == 0) {
        if (f.prev_frame == 0) h.free_frame = f.next_frame;
        if (f.next_frame == 0) h.last_free_frame = f.prev_frame;
      } else {
        a->take = SqTakeNote{ofs, f.prev_frame, f.next_frame};
      }
      bool ok = SqWriteHeader(area);
      dword first = f.prev_frame == 0 ? ofs : h.free_frame, last = f.next_frame == 0 ? ofs : h.last_free_frame;
      ok = ok && SqUnlinkFrame(area, f, &first, &last);
      a->take = SqTakeNote{};
      if (!ok) return 0;
      *got = f;
      return ofs;
    }
    ofs = f.next_frame;
  }
  return 0;
}

dword SqWriteNewFrame(MSGA* area, const std::vector<unsigned char>& data, dword clen, dword prev, dword next,
                      SqFrame* fh) {
  SquishArea* a = SqOf(area);
  const SqBase& h = a->hdr;
  const dword need = (dword)data.size();
  SqFrame taken;
  dword ofs = SqTakeFreeFrame(area, need, &taken);
  const bool atEnd = ofs == 0;
  if (atEnd && (uint64_t)h.end_frame + kSqFrameSize + need > 0xFFFFFFFFull) return msgapierr = MERR_NODS, 0;
  if (atEnd) ofs = h.end_frame;
  SqFrame fresh;
  fresh.frame_length = atEnd ? need : taken.frame_length;
  fresh.msg_length = need;
  fresh.clen = clen;
  fresh.prev_frame = prev;
  fresh.next_frame = next;
  fresh.frame_type = FRAME_NORMAL;
  std::vector<unsigned char> frame(kSqFrameSize + data.size());
  EncodeSqFrame(fresh, frame.data());
  memcpy(frame.data() + kSqFrameSize, data.data(), data.size());
  if (!SqWrite(a->sqd, frame.data(), frame.size(), ofs)) {
    int err = errno;
    SqDropNewFrame(area, ofs, fresh);
    errno = err;
    return SqWriteFailed(), 0;
  }
  *fh = fresh;
  return ofs;
}

void SqDropNewFrame(MSGA* area, dword ofs, const SqFrame& fh) {
  SquishArea* a = SqOf(area);
  // We hold the lock: nobody else writes past end_frame.
  if (ofs == a->hdr.end_frame) {
    if (ftruncate(a->sqd, (off_t)ofs) != 0) return;
  } else if (SqAddFree(area, ofs, fh)) {
    SqWriteHeader(area);
  }
}

namespace {

// Stores a new message as the last one (lock held, header fresh). data
// holds the XMSG (filled in here, once the uid is known), the control
// information and the body.
int AppendLocked(MSGH* msg, const XMSG& x, std::vector<unsigned char>& data, dword clen) {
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
  EncodeXmsg(x, uid, data.data());
  const dword need = (dword)data.size();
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

  SqFrame fresh;
  const dword ofs = SqWriteNewFrame(area, data, clen, last, 0, &fresh);
  if (ofs == 0) return -1;
  const bool atEnd = ofs == h.end_frame;
  if (!SqPutIdx(area, n, SqIdx{ofs, uid, SqIndexHash(x)})) {
    SqDropNewFrame(area, ofs, fresh);
    return -1;
  }
  if (atEnd) {
    // The file's end moves before any link names the frame: a link past
    // end_frame makes the frame that holds it unreadable to the other tools.
    h.end_frame = ofs + kSqFrameSize + need;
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

// Stores the new text of message n in a frame of its own (lock held,
// header fresh; squish_replace.cpp).
int ReplaceLocked(MSGH* msg, const std::vector<unsigned char>& data, dword clen) {
  MSGA* area = msg->area;
  SquishMsg* m = SqOf(msg);
  // The record is where it was found unless kills have moved it down.
  dword n = msg->msgn;
  SqIdx r;
  if (n == 0 || n > SqOf(area)->hdr.num_msg || !SqGetIdx(area, n, &r) || r.umsgid != m->uid)
    n = SqFindUid(area, m->uid);
  if (n == 0 || !SqGetIdx(area, n, &r) || r.ofs != m->old_frame) return msgapierr = MERR_NOENT, -1;
  if (SqReplaceLocked(area, m, n, data, clen) != 0) return -1;
  m->old_frame = 0;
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
  std::vector<unsigned char> data((size_t)need64, 0);
  if (clen > 0) memcpy(&data[kSqXmsgSize], ctxt, clen);
  if (textlen > 0) memcpy(&data[kSqXmsgSize + clen], text, textlen);

  if (!SqLock(area, true)) return -1;
  int rc;
  if (m->old_frame != 0) {
    EncodeXmsg(x, m->uid, data.data());
    rc = ReplaceLocked(msg, data, clen);
  } else {
    rc = AppendLocked(msg, x, data, clen);
  }
  SqUnlock(area);
  if (rc != 0) return -1;
  m->written = true;
  memcpy(m->xmsg, data.data(), kSqXmsgSize);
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
