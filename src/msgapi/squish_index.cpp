// Index records, read a block at a time as they are needed and kept while
// the base header is unchanged (every addition, removal or replacement by
// any program changes it; a header rewrite elsewhere changes only a hash,
// which we never write back from the cache). Lookups search records
// 1..num_msg only: the file may hold vacated or pre-allocated records
// beyond them.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "msgapi/squish_base.h"

namespace {

// Records as the file has them and as kept: on a little-endian machine the
// same bytes, so moving many is one copy.
constexpr bool kSameLayout = sizeof(SqIdx) == kSqIdxSize && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

void DecodeRecords(const unsigned char* raw, SqIdx* out, size_t n) {
  if (kSameLayout) {
    memcpy(static_cast<void*>(out), raw, n * kSqIdxSize);
    return;
  }
  for (size_t i = 0; i < n; ++i) DecodeSqIdx(raw + i * kSqIdxSize, &out[i]);
}

constexpr dword kVacant = 0xFFFFFFFFu;

// Loads the block of record n: its records up to num_msg, as far as the file
// holds them, in one read.
bool LoadBlock(SquishArea* a, dword n) {
  SqIdxBlocks& c = a->idx_cache;
  // The length is taken again with the first records after a change.
  if (c.counts.empty()) a->sqi_records = -1;
  uint64_t records = SqIndexRecords(a);
  dword last = records < a->hdr.num_msg ? (dword)records : a->hdr.num_msg;
  size_t b = (n - 1) / SqIdxBlocks::kRecords;
  dword first = (dword)(b * SqIdxBlocks::kRecords) + 1;
  if (n > last) return false;
  dword count = std::min<dword>(SqIdxBlocks::kRecords, last - first + 1);
  SqIdx* place = c.Place(first, a->hdr.num_msg);
  uint64_t at = (uint64_t)(first - 1) * kSqIdxSize;
  if (kSameLayout) {
    if (!SqRead(a->sqi, place, (size_t)count * kSqIdxSize, at)) return false;
  } else {
    unsigned char raw[SqIdxBlocks::kRecords * kSqIdxSize];
    if (!SqRead(a->sqi, raw, (size_t)count * kSqIdxSize, at)) return false;
    DecodeRecords(raw, place, count);
  }
  if (b >= c.counts.size()) c.counts.resize(b + 1, 0);
  c.counts[b] = (uint16_t)count;
  return true;
}

// First record in 1..m whose uid is >= uid (m + 1 when none). The answer
// lies in [lo, hi]: records before lo are below uid, those from hi on are
// not. Ids mostly rise by one a message, so while the range spans blocks a
// guess from its two ends goes straight to the right block: a lookup reads
// a few blocks whatever the size of the area. Halving does the rest.
dword LowerBound(MSGA* area, dword m, UMSGID uid) {
  constexpr dword K = SqIdxBlocks::kRecords;
  dword lo = 1, hi = m + 1;
  for (int round = 0; round < 4 && hi - lo > K; ++round) {
    SqIdx a, b, f, l;
    if (!SqGetIdx(area, lo, &a) || !SqGetIdx(area, hi - 1, &b)) break;
    if (a.umsgid >= uid) return lo;
    if (b.umsgid < uid) return hi;
    dword guess = lo + (dword)((uint64_t)(uid - a.umsgid) * (hi - 1 - lo) / (b.umsgid - a.umsgid));
    dword first = std::max(lo, (guess - 1) / K * K + 1), last = std::min(hi - 1, (guess - 1) / K * K + K);
    if (!SqGetIdx(area, first, &f) || !SqGetIdx(area, last, &l)) break;
    if (f.umsgid >= uid) {
      hi = first;
    } else if (l.umsgid < uid) {
      lo = last + 1;
    } else {
      lo = first + 1;
      hi = last;
      break;
    }
  }
  while (lo < hi) {
    dword mid = lo + (hi - lo) / 2;
    SqIdx r;
    if (SqGetIdx(area, mid, &r) && r.umsgid < uid)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The searchable records: 1..num_msg less a tail of records that a writer
// counted in the header but has not filled in yet.
dword SearchBound(MSGA* area) {
  dword m = SqOf(area)->hdr.num_msg;
  uint64_t records = SqIndexRecords(SqOf(area));
  if (m > records) m = (dword)records;
  SqIdx r;
  while (m > 0 && (!SqGetIdx(area, m, &r) || r.umsgid == 0 || r.umsgid == kVacant)) --m;
  return m;
}
}  // namespace

bool SqGetIdx(MSGA* area, dword n, SqIdx* r) {
  SquishArea* a = SqOf(area);
  if (n == 0) return false;
  SqIdx* cached = a->idx_cache.Find(n);
  if (!cached) {
    if (n > a->hdr.num_msg || !LoadBlock(a, n)) return false;
    cached = a->idx_cache.Find(n);
    if (!cached) return false;
  }
  if (cached->ofs == 0) {
    // Reserved when we looked: its writer fills the record without touching
    // the base header, so the cache cannot tell that it has been filled.
    unsigned char raw[kSqIdxSize];
    if (SqRead(a->sqi, raw, sizeof raw, (uint64_t)(n - 1) * kSqIdxSize)) DecodeSqIdx(raw, cached);
  }
  *r = *cached;
  return true;
}

bool SqPutIdx(MSGA* area, dword n, const SqIdx& r) {
  SquishArea* a = SqOf(area);
  unsigned char raw[kSqIdxSize];
  EncodeSqIdx(r, raw);
  if (!SqWrite(a->sqi, raw, sizeof raw, (uint64_t)(n - 1) * kSqIdxSize)) {
    SqWriteFailed();
    a->idx_cache.clear();
    a->sqi_records = -1;
    return false;
  }
  if (a->sqi_records >= 0 && n > (uint64_t)a->sqi_records) a->sqi_records = n;
  SqIdxBlocks& c = a->idx_cache;
  if (SqIdx* kept = c.Find(n)) {
    *kept = r;
    return true;
  }
  // The record after the last one kept (an append) joins its block; any
  // other is read when needed.
  size_t b = (n - 1) / SqIdxBlocks::kRecords, i = (n - 1) % SqIdxBlocks::kRecords;
  if (b < c.counts.size() && i == c.counts[b]) {
    *c.Place(n, n) = r;
    c.counts[b]++;
  } else if (i == 0 && b == c.counts.size() && b > 0 && c.counts[b - 1] == SqIdxBlocks::kRecords) {
    *c.Place(n, n) = r;
    c.counts.push_back(1);
  } else {
    c.DropFrom(n);
  }
  return true;
}

dword SqFindUid(MSGA* area, UMSGID uid) {
  if (uid == 0 || uid == kVacant) return 0;
  dword m = SqOf(area)->hdr.num_msg;
  dword pos = LowerBound(area, m, uid);
  SqIdx r;
  if (pos <= m && SqGetIdx(area, pos, &r) && r.umsgid == uid) return pos;
  // A writer killed in the middle of a kill leaves a vacated record counted
  // in num_msg, which breaks the order the search relies on.
  for (dword n = 1; n <= m; ++n)
    if (SqGetIdx(area, n, &r) && r.umsgid == uid) return n;
  return 0;
}

UMSGID SquishMsgnToUid(MSGA* area, dword msgn) {
  if (!area->impl || !SqRefresh(area)) return 0;
  SqIdx r;
  if (msgn == 0 || msgn > SqOf(area)->hdr.num_msg || !SqGetIdx(area, msgn, &r)) return 0;
  return r.umsgid == kVacant ? 0 : r.umsgid;
}

dword SquishUidToMsgn(MSGA* area, UMSGID uid, word type) {
  if (!area->impl || uid == 0 || !SqRefresh(area)) return 0;
  dword m = SearchBound(area);
  dword pos = LowerBound(area, m, uid);
  SqIdx r;
  bool exact = pos <= m && SqGetIdx(area, pos, &r) && r.umsgid == uid;
  if (exact) return pos;
  switch (type) {
    case UID_PREV:
      return pos - 1;
    case UID_NEXT:
      return pos <= m ? pos : 0;
    default:
      return 0;
  }
}


SqIdx* SqIdxBlocks::Place(dword n, uint64_t last) {
  if (last > room_) {
    // Grown by half again at least, so that appends one by one move it
    // seldom; a large area's array comes straight from the system, whose
    // pages take memory only once records are read into them.
    uint64_t room = std::max<uint64_t>({last, room_ + room_ / 2, kRecords});
    void* grown = realloc(places_.get(), (size_t)room * sizeof(SqIdx));
    if (!grown) OutOfMemory(false);
    places_.release();
    places_.reset(static_cast<SqIdx*>(grown));
    room_ = room;
  }
  return places_.get() + (n - 1);
}

bool SqReadIdxTail(MSGA* area, dword n, SqIdxTail* t) {
  SquishArea* a = SqOf(area);
  SqIdxBlocks& c = a->idx_cache;
  constexpr dword K = SqIdxBlocks::kRecords;
  const uint64_t records = SqIndexRecords(a);
  t->count = a->hdr.num_msg - 1;
  t->none = n > records;
  if (t->none) return true;
  const size_t len = (size_t)(records - n) * kSqIdxSize;
  const size_t b = (n - 1) / K;
  // With the records before n kept, the file's records n + 1.. are read
  // straight into the places n.., which moves them down one, and written
  // from there; else through a buffer, and the blocks from n on are read
  // again when needed. Either way the kept records from n on count as
  // unknown until they are written.
  t->inPlace = kSameLayout && b < c.counts.size() && c.counts[b] >= (n - 1) % K;
  if (t->inPlace) {
    t->moved = reinterpret_cast<unsigned char*>(c.Place(n, records));
  } else {
    t->buffer.reset(new unsigned char[len + kSqIdxSize]);
    t->moved = t->buffer.get();
  }
  c.DropFrom(n);
  if (t->inPlace) c.counts.resize(b + 1, 0), c.counts[b] = (uint16_t)((n - 1) % K);
  ssize_t got = SqReadUpTo(a->sqi, t->moved, len, (uint64_t)n * kSqIdxSize);
  if (got < 0) return msgapierr = MERR_BADF, false;
  t->records = n + (uint64_t)got / kSqIdxSize;
  a->sqi_records = (int64_t)t->records;
  EncodeSqIdx(SqIdx{0, kVacant, kVacant}, t->moved + (size_t)(t->records - n) * kSqIdxSize);
  return true;
}

bool SqWriteIdxTail(MSGA* area, dword n, SqIdxTail* t) {
  SquishArea* a = SqOf(area);
  SqIdxBlocks& c = a->idx_cache;
  constexpr dword K = SqIdxBlocks::kRecords;
  if (t->none) return true;
  size_t bytes = (size_t)(t->records - n + 1) * kSqIdxSize;
  if (!SqWrite(a->sqi, t->moved, bytes, (uint64_t)(n - 1) * kSqIdxSize)) {
    SqWriteFailed();
    c.clear();
    a->sqi_records = -1;
    return false;
  }
  if (!t->inPlace) return true;
  // Counted: the records up to the new count, as far as the file has them.
  const size_t b = (n - 1) / K;
  uint64_t known = std::min<uint64_t>(t->records, t->count);
  size_t blocks = std::max<size_t>(b + 1, known > 0 ? (size_t)((known - 1) / K) + 1 : 0);
  c.counts.resize(blocks, 0);
  for (size_t k = b; k < c.counts.size(); ++k) {
    uint64_t first = (uint64_t)k * K + 1;
    c.counts[k] = known >= first ? (uint16_t)std::min<uint64_t>(K, known - first + 1) : 0;
  }
  return true;
}
