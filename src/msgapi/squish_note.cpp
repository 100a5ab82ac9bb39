// Notes in the base header's reserved bytes, for the two updates whose
// half-done state the next opening could not otherwise find without reading
// every frame: a change (squish_replace.cpp) and a frame taken from the
// middle of the free chain. The other tools write zeros there with every
// header, as we do outside these updates; a note is a magic word, its
// fields and a check word.
#include "msgapi/squish_base.h"

namespace {

constexpr size_t kNoteAt = 132;  // the reserved bytes after sz_sqhdr
constexpr dword kChangeId = 0x676E6843u;  // "Chng"
constexpr dword kTakeId = 0x656B6154u;    // "Take"

void Put(unsigned char* hdr, dword id, dword a, dword b, dword c, dword d) {
  unsigned char* p = hdr + kNoteAt;
  PutU32(p, id);
  PutU32(p + 4, a);
  PutU32(p + 8, b);
  PutU32(p + 12, c);
  PutU32(p + 16, d);
  PutU32(p + 20, id ^ a ^ b ^ c ^ d);
}

bool Get(const unsigned char* hdr, dword id, dword* a, dword* b, dword* c, dword* d) {
  const unsigned char* p = hdr + kNoteAt;
  if (GetU32(p) != id) return false;
  *a = GetU32(p + 4);
  *b = GetU32(p + 8);
  *c = GetU32(p + 12);
  *d = GetU32(p + 16);
  return GetU32(p + 20) == (id ^ *a ^ *b ^ *c ^ *d);
}

}  // namespace

void SqPutNotes(const SquishArea* a, unsigned char* hdr) {
  if (a->change.new_frame != 0)
    Put(hdr, kChangeId, a->change.n, a->change.uid, a->change.old_frame, a->change.new_frame);
  else if (a->take.frame != 0)
    Put(hdr, kTakeId, a->take.frame, a->take.prev_frame, a->take.next_frame, 0);
}

bool SqGetChangeNote(const unsigned char* hdr, SqChangeNote* c) {
  return Get(hdr, kChangeId, &c->n, &c->uid, &c->old_frame, &c->new_frame) && c->new_frame != 0;
}

bool SqGetTakeNote(const unsigned char* hdr, SqTakeNote* t) {
  dword unused;
  return Get(hdr, kTakeId, &t->frame, &t->prev_frame, &t->next_frame, &unused) && t->frame != 0 &&
         t->prev_frame != 0 && t->next_frame != 0;
}
