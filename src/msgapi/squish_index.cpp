// Index records, read a block at a time as they are needed and kept while
// the base header is unchanged (every addition, removal or replacement by any program changes
// it; a header rewrite elsewhere changes only a hash, which we never write
// back from the cache). Lookups search
// records 1..num_msg only: the file may hold vacated or pre-allocated records
// beyond them.
#include <limits.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

void EncodeRecords(const SqIdx* in, unsigned char* raw, size_t n) {
  if (kSameLayout) {
    memcpy(raw, static_cast<const void*>(in), n * kSqIdxSize);
    return;
  }
  for (size_t i = 0; i < n; ++i) EncodeSqIdx(in[i], raw + i * kSqIdxSize);
}

constexpr dword kVacant = 0xFFFFFFFFu;

// Loads the block of record n: its records up to num_msg, as far as the file
// holds them, in one read.
bool LoadBlock(SquishArea* a, dword n) {
  SqIdxBlocks& c = a->idx_cache;
  // The length is taken again with the first records after a change.
  bool none = true;
  for (const auto& b : c.blocks) none = none && !b;
  if (none) a->sqi_records = -1;
  uint64_t records = SqIndexRecords(a);
  dword last = records < a->hdr.num_msg ? (dword)records : a->hdr.num_msg;
  size_t b = (n - 1) / SqIdxBlocks::kRecords;
  dword first = (dword)(b * SqIdxBlocks::kRecords) + 1;
  if (n > last) return false;
  dword count = std::min<dword>(SqIdxBlocks::kRecords, last - first + 1);
  unsigned char raw[SqIdxBlocks::kRecords * kSqIdxSize];
  if (!SqRead(a->sqi, raw, (size_t)count * kSqIdxSize, (uint64_t)(first - 1) * kSqIdxSize)) return false;
  if (b >= c.blocks.size()) {
    c.blocks.resize(b + 1);
    c.counts.resize(b + 1, 0);
  }
  if (!c.blocks[b]) c.blocks[b].reset(new SqIdx[SqIdxBlocks::kRecords]);
  DecodeRecords(raw, &c.blocks[b][0], count);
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
  if (b < c.blocks.size() && c.blocks[b] && i == c.counts[b]) {
    c.blocks[b][i] = r;
    c.counts[b]++;
  } else if (i == 0 && b == c.blocks.size() && b > 0 && c.blocks[b - 1] &&
             c.counts[b - 1] == SqIdxBlocks::kRecords) {
    c.blocks.emplace_back(new SqIdx[SqIdxBlocks::kRecords]);
    c.counts.push_back(1);
    c.blocks[b][0] = r;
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


int64_t SqReadIdxRange(MSGA* area, dword from, uint64_t last, unsigned char* out) {
  SquishArea* a = SqOf(area);
  SqIdxBlocks& c = a->idx_cache;
  constexpr dword K = SqIdxBlocks::kRecords;
  uint64_t m = from;
  while (m <= last) {
    size_t b = (size_t)((m - 1) / K), i = (size_t)((m - 1) % K);
    if (b < c.blocks.size() && c.blocks[b] && i < c.counts[b]) {
      // The rest of this block's kept records at once.
      size_t n = (size_t)std::min<uint64_t>(c.counts[b] - i, last - m + 1);
      EncodeRecords(&c.blocks[b][i], out + (m - from) * kSqIdxSize, n);
      m += n;
      continue;
    }
    // A run of records not kept: read in one go, up to the next kept block.
    uint64_t end = m;
    for (;;) {
      uint64_t next = ((end - 1) / K + 1) * K + 1;  // first record of the next block
      if (next > last) {
        end = last;
        break;
      }
      size_t nb = (size_t)((next - 1) / K);
      if (nb < c.blocks.size() && c.blocks[nb] && c.counts[nb] > 0) {
        end = next - 1;
        break;
      }
      end = next;
    }
    size_t want = (size_t)(end - m + 1) * kSqIdxSize;
    ssize_t got = SqReadUpTo(a->sqi, out + (m - from) * kSqIdxSize, want, (m - 1) * kSqIdxSize);
    if (got < 0) return -1;
    if ((size_t)got < want) return (int64_t)(m - from) + got / (int64_t)kSqIdxSize;
    m = end + 1;
  }
  return (int64_t)(last - from + 1);
}

void SqIdxMovedDown(MSGA* area, dword n, const unsigned char* moved, uint64_t count) {
  SquishArea* a = SqOf(area);
  SqIdxBlocks& c = a->idx_cache;
  constexpr dword K = SqIdxBlocks::kRecords;
  const dword num = a->hdr.num_msg - 1;  // the count once the kill is done
  const size_t b = (n - 1) / K;
  // The block of n holds the records before it: without them it goes.
  if (b >= c.blocks.size() || !c.blocks[b]) {
    c.DropFrom(n);
    return;
  }
  uint64_t known = std::min<uint64_t>(n + count - 1, num);  // records n.. in moved
  size_t blocks = known >= n ? (size_t)((known - 1) / K) + 1 : b + 1;
  c.blocks.resize(std::max(blocks, b + 1));
  c.counts.resize(c.blocks.size(), 0);
  for (size_t k = b; k < c.blocks.size(); ++k) {
    dword first = (dword)(k * K) + 1;
    uint64_t end = std::min<uint64_t>(first + K - 1, known);
    if (!c.blocks[k]) c.blocks[k].reset(new SqIdx[K]);
    dword start = std::max(first, n);
    if (end >= start)
      DecodeRecords(moved + (size_t)(start - n) * kSqIdxSize, &c.blocks[k][start - first], (size_t)(end - start + 1));
    c.counts[k] = end >= first ? (uint16_t)(end - first + 1) : 0;
  }
}

int SqIdxRemoveKept(MSGA* area, dword n, uint64_t records) {
  SquishArea* a = SqOf(area);
  SqIdxBlocks& c = a->idx_cache;
  constexpr dword K = SqIdxBlocks::kRecords;
  const dword num = a->hdr.num_msg;
  if (!kSameLayout || n == 0 || n > num || records < num) return 0;
  const size_t first = (n - 1) / K, last = (num - 1) / K;
  if (last >= c.blocks.size()) return 0;
  for (size_t k = first; k <= last; ++k)
    if (!c.blocks[k] || c.counts[k] != std::min<uint64_t>(K, num - k * K)) return 0;
  // Records past num_msg (vacated ones, as a rule) move along from the file.
  std::vector<unsigned char> beyond((size_t)(records - num) * kSqIdxSize + kSqIdxSize);
  ssize_t got = records > num ? SqReadUpTo(a->sqi, beyond.data(), beyond.size() - kSqIdxSize, (uint64_t)num * kSqIdxSize) : 0;
  if (got < 0) return msgapierr = MERR_BADF, -1;
  size_t past = (size_t)got / kSqIdxSize * kSqIdxSize;
  EncodeSqIdx(SqIdx{0, 0xFFFFFFFFu, 0xFFFFFFFFu}, beyond.data() + past);
  // Records n + 1 .. num move down one place in memory, block by block.
  for (size_t k = first; k <= last; ++k) {
    size_t from = k == first ? (n - 1) % K : 0, to = c.counts[k] - 1;
    memmove(&c.blocks[k][from], &c.blocks[k][from + 1], (to - from) * sizeof(SqIdx));
    if (k < last) c.blocks[k][to] = c.blocks[k + 1][0];
  }
  // Written from there: the moved records, those past them, the vacated one.
  std::vector<iovec> parts;
  for (size_t k = first; k <= last; ++k) {
    size_t from = k == first ? (n - 1) % K : 0, count = c.counts[k] - from - (k == last ? 1 : 0);
    if (count > 0) parts.push_back(iovec{&c.blocks[k][from], count * sizeof(SqIdx)});
  }
  parts.push_back(iovec{beyond.data(), past + kSqIdxSize});
  ++squishWriteGen;
  uint64_t at = (uint64_t)(n - 1) * kSqIdxSize;
  size_t part = 0;
  while (part < parts.size()) {
    ssize_t put = pwritev(a->sqi, &parts[part], (int)std::min<size_t>(parts.size() - part, IOV_MAX), (off_t)at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      SqWriteFailed();
      c.clear();
      return -1;
    }
    at += (uint64_t)put;
    for (size_t left = (size_t)put; left > 0 && part < parts.size();) {
      if (left >= parts[part].iov_len) {
        left -= parts[part++].iov_len;
      } else {
        parts[part].iov_base = static_cast<char*>(parts[part].iov_base) + left;
        parts[part].iov_len -= left;
        left = 0;
      }
    }
  }
  a->sqi_records = (int64_t)(num + past / kSqIdxSize);
  // The last kept record is the count's end no more.
  if (--c.counts[last] == 0) c.DropFrom((dword)(last * K) + 1);
  return 1;
}

