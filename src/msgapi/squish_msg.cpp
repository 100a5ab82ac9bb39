// Opening and reading messages. Readers take no lock: whatever another
// program is doing to a message (reserved, being written, being replaced,
// just removed) makes it "no such message" for this operation, never damage.
#include <errno.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "msgapi/squish_base.h"

bool SqGetFrame(MSGA* area, dword ofs, SqFrame* f) {
  unsigned char raw[kSqFrameSize];
  if (!SqRead(SqOf(area)->sqd, raw, sizeof raw, ofs)) return false;
  DecodeSqFrame(raw, f);
  return f->id == kSqFrameId;
}

bool SqPutFrame(MSGA* area, dword ofs, const SqFrame& f) {
  unsigned char raw[kSqFrameSize];
  EncodeSqFrame(f, raw);
  if (SqWrite(SqOf(area)->sqd, raw, sizeof raw, ofs)) return true;
  SqWriteFailed();
  return false;
}

bool SqFrameUsable(MSGA* area, dword ofs, const SqFrame& f) {
  const SqBase& h = SqOf(area)->hdr;
  msgapierr = MERR_BADF;
  if (ofs < kSqBaseSize || (uint64_t)ofs + kSqFrameSize > h.end_frame) return false;
  if (f.id != kSqFrameId) return false;
  if (f.frame_type == FRAME_FREE || f.frame_type == FRAME_UPDATE) {
    msgapierr = MERR_NOENT;
    return false;
  }
  if (f.frame_type != FRAME_NORMAL) return false;
  if (f.next_frame > h.end_frame || f.prev_frame > h.end_frame) return false;
  if ((uint64_t)ofs + kSqFrameSize + f.frame_length > h.end_frame) return false;
  if (f.msg_length > f.frame_length || f.msg_length < kSqXmsgSize ||
      f.clen > f.msg_length - kSqXmsgSize)
    return false;
  uint64_t end = (uint64_t)ofs + kSqFrameSize + f.msg_length;
  SquishArea* a = SqOf(area);
  if (end > a->sqd_size) a->sqd_size = SqFileSize(a->sqd);
  if (end > a->sqd_size) return false;
  msgapierr = MERR_NONE;
  return true;
}

namespace {

constexpr size_t kWindow = 65536;

// Reads for readers go through a window of the data file, so that walking
// many messages costs one read per window rather than one per message.
// Outside the lock the base header is read again after each window: when it
// is still the one the cached index records belong to, no kill, addition or
// reuse of a frame can have happened before the window was read (each one
// changes the header before a frame changes hands), so frames read from the
// window match those records without a look at the index file for each.
const unsigned char* PeekData(SquishArea* a, size_t n, uint64_t ofs) {
  if (n > kWindow / 4) return nullptr;
  bool hit = a->win_gen == squishWriteGen && !a->win.empty() && ofs >= a->win_ofs &&
             ofs + n <= a->win_ofs + a->win.size();
  if (!hit) {
    a->win.resize(kWindow);
    ssize_t got = PreadSome(a->sqd, a->win.data(), kWindow, ofs);
    a->win.resize(got > 0 ? (size_t)got : 0);
    a->win_ofs = ofs;
    a->win_gen = squishWriteGen;
    unsigned char raw[kSqBaseSize];
    a->win_checked = a->lock_depth > 0 || (SqRead(a->sqd, raw, sizeof raw, 0) &&
                                            memcmp(raw, a->hdr_raw, sizeof raw) == 0);
    if (a->win.size() < n) return nullptr;
  }
  return a->win.data() + (ofs - a->win_ofs);
}

bool ReadData(SquishArea* a, void* buf, size_t n, uint64_t ofs) {
  if (n > kWindow / 4) return SqRead(a->sqd, buf, n, ofs);
  const unsigned char* at = PeekData(a, n, ofs);
  if (!at) return false;
  memcpy(buf, at, n);
  return true;
}

// The frame just read still holds the message of index record n: its own
// uid is the record's, and the record, read again from the file after the
// frame, still names both. A kill and a reuse of the frame since the record
// was read would show in either.
bool StillIndexed(SquishArea* a, dword n, const SqIdx& r, const unsigned char* xmsg) {
  if ((GetU32(xmsg) & MSGUID) && GetU32(xmsg + 214) != r.umsgid) return false;
  unsigned char raw[kSqIdxSize];
  if (!SqRead(a->sqi, raw, sizeof raw, (uint64_t)(n - 1) * kSqIdxSize)) return false;
  SqIdx now;
  DecodeSqIdx(raw, &now);
  return now.ofs == r.ofs && now.umsgid == r.umsgid;
}

bool SameFrame(const SqFrame& x, const SqFrame& y) {
  return x.id == y.id && x.next_frame == y.next_frame && x.prev_frame == y.prev_frame &&
         x.frame_length == y.frame_length && x.msg_length == y.msg_length && x.clen == y.clen &&
         x.frame_type == y.frame_type;
}

MSGH* NewHandle(MSGA* area, word mode, dword n, std::unique_ptr<SquishMsg> impl) {
  auto* h = new MSGH;
  h->area = area;
  h->mode = mode;
  h->msgn = n;
  h->impl = impl.release();
  ++SqOf(area)->open_msgs;
  return h;
}

// Starts a new message. Nothing is written before its text: the number,
// the uid and the frame are all taken under the lock when it is stored, so a
// writer that dies or gives up before then leaves the base untouched. The
// lock is tried now so that a busy area fails here, as it always has.
MSGH* Reserve(MSGA* area) {
  if (!SqLock(area, true)) return nullptr;
  dword n = SqOf(area)->hdr.num_msg + 1;
  SqUnlock(area);
  auto impl = std::make_unique<SquishMsg>();
  impl->create = true;
  area->cur_msg = n;
  return NewHandle(area, MOPEN_CREATE, 0, std::move(impl));
}

// Starts replacing message n. Nothing changes on disk yet: the message stays
// readable until its new contents are stored in a frame of their own, so a
// writer that dies or is given up before that leaves it as it was.
MSGH* StartReplace(MSGA* area, dword n) {
  if (!SqLock(area, true)) return nullptr;
  SqIdx r;
  SqFrame f;
  bool ok = n <= SqOf(area)->hdr.num_msg && SqGetIdx(area, n, &r) && r.ofs != 0;
  if (!ok) msgapierr = MERR_NOENT;
  ok = ok && SqGetFrame(area, r.ofs, &f) && SqFrameUsable(area, r.ofs, f);
  SqUnlock(area);
  if (!ok) return nullptr;
  auto impl = std::make_unique<SquishMsg>();
  impl->uid = r.umsgid;
  impl->create = true;
  impl->old_frame = r.ofs;
  impl->fh = f;
  area->cur_msg = n;
  return NewHandle(area, MOPEN_CREATE, n, std::move(impl));
}

}  // namespace

MSGH* SquishOpenMsg(MSGA* area, word mode, dword msgn) {
  if (!area->impl) return msgapierr = MERR_BADH, nullptr;
  if (mode > MOPEN_RW) return msgapierr = MERR_BADA, nullptr;
  if (!SqRefresh(area)) return nullptr;
  bool relative = msgn == MSGNUM_CUR || msgn == MSGNUM_PREV || msgn == MSGNUM_NEXT;
  dword n = MsgResolveNumber(area, msgn);
  if (mode == MOPEN_CREATE && n == 0 && !relative) return Reserve(area);
  if (n == 0 || n > area->num_msg) return msgapierr = MERR_NOENT, nullptr;
  if (mode == MOPEN_CREATE) return StartReplace(area, n);
  SqIdx r;
  auto impl = std::make_unique<SquishMsg>();
  unsigned char raw[kSqFrameSize + kSqXmsgSize];
  for (int attempt = 0;; ++attempt) {
    if (!SqGetIdx(area, n, &r) || r.ofs == 0) return msgapierr = MERR_NOENT, nullptr;
    bool whole = ReadData(SqOf(area), raw, sizeof raw, r.ofs);
    if (!whole && !ReadData(SqOf(area), raw, kSqFrameSize, r.ofs)) {
      // A frame header that cannot be read lies past the end of a cut file.
      msgapierr = MERR_BADF;
      return nullptr;
    }
    DecodeSqFrame(raw, &impl->fh);
    if (!SqFrameUsable(area, r.ofs, impl->fh)) return nullptr;
    if (!whole) return msgapierr = MERR_BADF, nullptr;
    SquishArea* a = SqOf(area);
    // Under our lock nobody else changes the base; a window checked against
    // the header needs no look at the index either.
    bool checked = a->lock_depth > 0 || (a->win_checked && a->win_gen == squishWriteGen);
    if (checked && !((GetU32(raw + kSqFrameSize) & MSGUID) && GetU32(raw + kSqFrameSize + 214) != r.umsgid))
      break;
    if (StillIndexed(a, n, r, raw + kSqFrameSize)) break;
    // Cached records and read-ahead may predate a kill that handed the frame
    // to a message still being written: look once more from the files.
    if (attempt > 0) return msgapierr = MERR_NOENT, nullptr;
    SqOf(area)->idx_cache.clear();
    SqOf(area)->win.clear();
  }
  memcpy(impl->xmsg, raw + kSqFrameSize, kSqXmsgSize);
  impl->frame = r.ofs;
  impl->uid = r.umsgid;
  area->cur_msg = n;
  return NewHandle(area, mode, n, std::move(impl));
}

int SquishCloseMsg(MSGH* msg) {
  MSGA* area = msg->area;
  SquishMsg* m = SqOf(msg);
  int rc = 0;
  // Neither a new message nor a replacement changed anything before its
  // write: there is nothing to give back.
  if (area->impl) --SqOf(area)->open_msgs;
  delete m;
  delete msg;
  return rc;
}

// Message handles live for one read or write, so the header read at open is
// what a reader gets; the texts are read now, with the frame header in the
// same read to notice a message removed or replaced since the open.
int32_t SquishReadMsg(MSGH* msg, XMSG* xmsg, dword ofs, dword bytes, char* text, dword clen,
                      char* ctxt) {
  SquishMsg* m = SqOf(msg);
  MSGA* area = msg->area;
  if (!m || m->frame == 0) return msgapierr = MERR_BADA, -1;
  if (!SqRefresh(area)) return -1;
  const SqFrame& f = m->fh;
  dword body = f.msg_length - kSqXmsgSize - f.clen;
  bool want_ctrl = ctxt && clen > 0;
  bool want_body = text && bytes > 0 && ofs < body;
  if (text && bytes > 0 && !want_body) text[0] = '\0';
  if (!want_ctrl && !want_body) {
    if (xmsg) DecodeXmsg(m->xmsg, xmsg, nullptr);
    return 0;
  }
  dword n = want_body ? (body - ofs < bytes ? body - ofs : bytes) : 0;
  if (n > (dword)INT32_MAX) n = INT32_MAX;
  // One read from the frame start to the end of what is wanted; a body read
  // from far inside the message skips the bytes before it.
  uint64_t head = kSqFrameSize + kSqXmsgSize + (uint64_t)f.clen;
  uint64_t skip = want_body && ofs > 4096 ? ofs : 0;
  uint64_t span = head + (want_body ? (uint64_t)ofs - skip + n : 0);
  std::vector<unsigned char> buf;
  const unsigned char* data = skip == 0 ? PeekData(SqOf(area), span, m->frame) : nullptr;
  if (data) {
    // In the window: used in place.
  } else if (skip == 0) {
    buf.resize(span);
    if (!SqRead(SqOf(area)->sqd, buf.data(), span, m->frame)) return msgapierr = MERR_BADF, -1;
    data = buf.data();
  } else {
    buf.resize(head + n);
    if (!SqRead(SqOf(area)->sqd, buf.data(), head, m->frame) ||
        !SqRead(SqOf(area)->sqd, buf.data() + head, n, m->frame + head + ofs))
      return msgapierr = MERR_BADF, -1;
    data = buf.data();
  }
  SqFrame now;
  DecodeSqFrame(data, &now);
  if (!SameFrame(now, f)) {
    SqRefresh(area);
    SqFrameUsable(area, m->frame, now);
    if (msgapierr == MERR_NONE) msgapierr = MERR_NOENT;
    return -1;
  }
  const unsigned char* now_xmsg = data + kSqFrameSize;
  if ((GetU32(now_xmsg) & MSGUID) && GetU32(now_xmsg + 214) != m->uid)
    return msgapierr = MERR_NOENT, -1;  // the frame went to another message
  if (xmsg) DecodeXmsg(now_xmsg, xmsg, nullptr);
  if (want_ctrl) {
    dword c = clen < f.clen ? clen : f.clen;
    memcpy(ctxt, data + kSqFrameSize + kSqXmsgSize, c);
    if (c < clen) ctxt[c] = '\0';
  }
  if (want_body) {
    memcpy(text, data + head + (skip ? 0 : ofs), n);
    if (n < bytes) text[n] = '\0';
  }
  return (int32_t)n;
}

int32_t SquishGetTextLen(MSGH* msg) {
  SquishMsg* m = SqOf(msg);
  if (!m || m->frame == 0) return -1;
  dword len = m->fh.msg_length - kSqXmsgSize - m->fh.clen;
  return len > (dword)INT32_MAX ? -1 : (int32_t)len;
}

int32_t SquishGetCtrlLen(MSGH* msg) {
  SquishMsg* m = SqOf(msg);
  if (!m || m->frame == 0) return -1;
  return m->fh.clen > (dword)INT32_MAX ? -1 : (int32_t)m->fh.clen;
}
