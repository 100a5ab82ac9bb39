/*
 * Converts the header, frame, index and message records of a Squish base between their
 * little-endian bytes on disk and the structs used in memory. Decoders copy what they find without
 * judging it, so a damaged header comes through as it is and SqBaseUsable decides whether it may
 * be used. Encoders overwrite the whole record, and fix some fields themselves instead of taking
 * them from the struct. The functions do no file access and keep no state; the buffer must hold a
 * full record of the matching size.
 */
#include "msgapi/squish_format.h"

#include <cstring>

namespace {
void GetAddr(const unsigned char* p, NETADDR* a) {
  a->zone = GetU16(p);
  a->net = GetU16(p + 2);
  a->node = GetU16(p + 4);
  a->point = GetU16(p + 6);
}
void PutAddr(unsigned char* p, const NETADDR& a) {
  PutU16(p, a.zone);
  PutU16(p + 2, a.net);
  PutU16(p + 4, a.node);
  PutU16(p + 6, a.point);
}
// Fixed text fields from disk may lack their NUL; the caller's copy never does.
void GetText(const unsigned char* p, size_t n, char* out) {
  memcpy(out, p, n);
  out[n - 1] = '\0';
}
void PutText(unsigned char* p, size_t n, const char* in) {
  // Stopping at n - 1 keeps at least one zero from the memset behind the text: a 40-character name
  // in a 36-byte field is stored as 35 characters and a NUL.
  size_t len = strnlen(in, n - 1);
  memset(p, 0, n);
  memcpy(p, in, len);
}
}  // namespace

static_assert(sizeof(XMSG::from) == 36 && sizeof(XMSG::to) == 36 && sizeof(XMSG::subj) == 72);
static_assert(sizeof(XMSG::ftsc_date) == 20);
// The terms follow the order of the fields, so partial sums give the offsets used below: 4 + 36 +
// 36 + 72 = 148 for orig, and the nine replies from 178 end at 214, where the own uid sits.
static_assert(4 + 36 + 36 + 72 + 8 + 8 + 4 + 4 + 2 + 4 + 9 * 4 + 4 + 20 == kSqXmsgSize);
static_assert(2 + 2 + 5 * 4 + 80 + 6 * 4 + 2 + 2 + 124 == kSqBaseSize);
static_assert(6 * 4 + 2 + 2 == kSqFrameSize);
static_assert(3 * 4 == kSqIdxSize);

void DecodeSqBase(const unsigned char* p, SqBase* b) {
  b->len = GetU16(p);
  b->num_msg = GetU32(p + 4);
  b->high_msg = GetU32(p + 8);
  b->skip_msg = GetU32(p + 12);
  b->high_water = GetU32(p + 16);
  b->uid = GetU32(p + 20);
  b->begin_frame = GetU32(p + 104);
  b->last_frame = GetU32(p + 108);
  b->free_frame = GetU32(p + 112);
  b->last_free_frame = GetU32(p + 116);
  b->end_frame = GetU32(p + 120);
  b->max_msg = GetU32(p + 124);
  b->keep_days = GetU16(p + 128);
  b->sz_sqhdr = GetU16(p + 130);
}

void EncodeSqBase(const SqBase& b, unsigned char* p) {
  memset(p, 0, kSqBaseSize);
  PutU16(p, kSqBaseSize);
  PutU32(p + 4, b.num_msg);
  PutU32(p + 8, b.high_msg);
  PutU32(p + 12, b.skip_msg);
  PutU32(p + 16, b.high_water);
  PutU32(p + 20, b.uid);
  PutU32(p + 104, b.begin_frame);
  PutU32(p + 108, b.last_frame);
  PutU32(p + 112, b.free_frame);
  PutU32(p + 116, b.last_free_frame);
  PutU32(p + 120, b.end_frame);
  PutU32(p + 124, b.max_msg);
  PutU16(p + 128, b.keep_days);
  PutU16(p + 130, kSqFrameSize);
}

// Both ends of a chain must be zero together, since a chain with only one end cannot be walked or
// extended. Offsets are only held against end_frame here; the frames they name are not read.
// SqRefresh keeps its previous header when this returns false.
bool SqBaseUsable(const SqBase& b) {
  // Written as 64-bit sums so that a uid of 0xFFFFFFFF cannot wrap.
  return b.len >= 256 && b.len < 1024 && b.num_msg == b.high_msg &&
         (uint64_t)b.num_msg <= (uint64_t)b.uid + 1 && b.num_msg <= kSqMaxMsgs &&
         b.sz_sqhdr == kSqFrameSize && b.end_frame >= kSqBaseSize &&
         b.begin_frame <= b.end_frame && b.last_frame <= b.end_frame &&
         b.free_frame <= b.end_frame && b.last_free_frame <= b.end_frame &&
         (b.begin_frame == 0) == (b.last_frame == 0) &&
         (b.free_frame == 0) == (b.last_free_frame == 0);
}

void DecodeSqFrame(const unsigned char* p, SqFrame* f) {
  f->id = GetU32(p);
  f->next_frame = GetU32(p + 4);
  f->prev_frame = GetU32(p + 8);
  f->frame_length = GetU32(p + 12);
  f->msg_length = GetU32(p + 16);
  f->clen = GetU32(p + 20);
  f->frame_type = GetU16(p + 24);
}

void EncodeSqFrame(const SqFrame& f, unsigned char* p) {
  // The id comes from the constant, not from f.id, whereas decoding hands back whatever id the
  // disk holds.
  PutU32(p, kSqFrameId);
  PutU32(p + 4, f.next_frame);
  PutU32(p + 8, f.prev_frame);
  PutU32(p + 12, f.frame_length);
  PutU32(p + 16, f.msg_length);
  PutU32(p + 20, f.clen);
  PutU16(p + 24, f.frame_type);
  PutU16(p + 26, 0);
}

void DecodeSqIdx(const unsigned char* p, SqIdx* r) {
  r->ofs = GetU32(p);
  r->umsgid = GetU32(p + 4);
  r->hash = GetU32(p + 8);
}

void EncodeSqIdx(const SqIdx& r, unsigned char* p) {
  PutU32(p, r.ofs);
  PutU32(p + 4, r.umsgid);
  PutU32(p + 8, r.hash);
}

void DecodeXmsg(const unsigned char* p, XMSG* x, UMSGID* own_uid) {
  x->attr = GetU32(p);
  GetText(p + 4, 36, x->from);
  GetText(p + 40, 36, x->to);
  GetText(p + 76, 72, x->subj);
  GetAddr(p + 148, &x->orig);
  GetAddr(p + 156, &x->dest);
  x->date_written.date = GetU16(p + 164);
  x->date_written.time = GetU16(p + 166);
  x->date_arrived.date = GetU16(p + 168);
  x->date_arrived.time = GetU16(p + 170);
  // The cast restores the sign: a stored 0xFFC4 (65476) becomes -60.
  x->utc_ofs = (int16_t)GetU16(p + 172);
  x->replyto = GetU32(p + 174);
  for (int i = 0; i < 9; ++i) x->replies[i] = GetU32(p + 178 + 4 * i);
  x->replies[9] = 0;
  if (own_uid) *own_uid = GetU32(p + 214);
  // ftsc_date holds 20 characters without a NUL when full; the caller's field
  // has room for 19, which is all a well-formed date text needs.
  GetText(p + 218, 20, x->ftsc_date);
}

void EncodeXmsg(const XMSG& x, UMSGID own_uid, unsigned char* p) {
  memset(p, 0, kSqXmsgSize);
  PutU32(p, x.attr | MSGUID);
  PutText(p + 4, 36, x.from);
  PutText(p + 40, 36, x.to);
  PutText(p + 76, 72, x.subj);
  PutAddr(p + 148, x.orig);
  PutAddr(p + 156, x.dest);
  PutU16(p + 164, x.date_written.date);
  PutU16(p + 166, x.date_written.time);
  PutU16(p + 168, x.date_arrived.date);
  PutU16(p + 170, x.date_arrived.time);
  PutU16(p + 172, (word)x.utc_ofs);
  PutU32(p + 174, x.replyto);
  for (int i = 0; i < 9; ++i) PutU32(p + 178 + 4 * i, x.replies[i]);
  PutU32(p + 214, own_uid);
  PutText(p + 218, 20, x.ftsc_date);
}

dword SqIndexHash(const XMSG& x) {
  // The extra zeroed byte ends the name even when all 36 characters of the field are in use.
  char to[sizeof x.to + 1] = {};
  memcpy(to, x.to, strnlen(x.to, sizeof x.to));
  // The read flag is part of the stored value: a name hash of 0x01234567 becomes 0x81234567 once
  // MSGREAD is set, so the index record depends on attr as well as on the name.
  return SquishHash(to) | ((x.attr & MSGREAD) ? 0x80000000u : 0);
}
