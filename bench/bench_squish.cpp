// Squish operations on a generated base of 100,000 mail-like messages (1-3
// KB bodies with kludges), each reported as a ratio ("x_raw") to doing the
// same with plain reads and writes of the same files in the same run:
//   open            vs both files opened and the 256-byte header read;
//   header walk     vs the index read and, for each record, the frame
//                   header and message header read at its offset;
//   whole reads     vs the index read and each whole frame read at its
//                   offset (its header first, then the rest);
//   appends         vs each frame, its index record, the base header (the
//                   order a writer that may be cut off keeps) and the link
//                   in the frame before it written, and the header once
//                   more at the end; also against the same without the
//                   header before each link;
//   kills           vs the least a shared kill does (RawKills): under the
//                   lock the header, the index tail and the frame read, the
//                   tail written one place down, the chains relinked and
//                   the header written;
//   uid lookups     vs the index read once and searched in memory, with
//                   the area locked and without the lock;
//   first lookup    on a fresh handle, apart from the steady state.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "mail_text.h"
#include "area_ops.h"
#include "msgapi/msgapi.h"
#include "ours_vs_raw.h"
#include "scratch_dir.h"

namespace {

constexpr dword kMessages = 100000;

uint32_t Le32(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The base, generated with our own library once per run.
const std::string& Base() {
  static std::string base = [] {
    std::string b = BenchScratchDir("squish") + "/big";
    if (!WriteMailBase(b, (int)kMessages)) std::abort();
    return b;
  }();
  return base;
}

std::vector<unsigned char> ReadIndex(int fd) {
  struct stat st;
  fstat(fd, &st);
  std::vector<unsigned char> idx((size_t)st.st_size);
  if (pread(fd, idx.data(), idx.size(), 0) != (ssize_t)idx.size()) idx.clear();
  return idx;
}

// The raw reads a reader guided by the index does: the index once, then per
// record the frame and message headers, or the whole frame.
void RawGuidedRead(const std::string& b, bool whole) {
  int d = open((b + ".sqd").c_str(), O_RDONLY);
  int i = open((b + ".sqi").c_str(), O_RDONLY);
  std::vector<unsigned char> idx = ReadIndex(i);
  std::vector<unsigned char> buf(1 << 16);
  size_t total = 0;
  for (size_t r = 0; r + 12 <= idx.size(); r += 12) {
    uint32_t ofs = Le32(&idx[r]);
    if (pread(d, buf.data(), 28 + 238, ofs) != 28 + 238) break;
    total += buf[28];
    if (whole) {
      uint32_t len = Le32(&buf[16]);
      if (len > buf.size()) len = (uint32_t)buf.size();
      if (pread(d, buf.data(), len - 238, ofs + 28 + 238) < 0) break;
      total += buf[0];
    }
  }
  close(i);
  close(d);
  benchmark::DoNotOptimize(total);
}

// Each iteration opens a fresh handle, does `first` on it (nothing, or its
// first lookup) and closes it; against opening both files and reading the
// header raw (and one index record when indexAt is not negative).
template <typename F>
void FreshHandle(benchmark::State& state, F first, off_t indexAt) {
  const std::string& b = Base();
  OursAgainstBestRaw(
      state,
      [&](long n) {
        MSGA* area = MsgOpenArea(b.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
        first(area, n);
        MsgCloseArea(area);
      },
      [&] {
        int d = open((b + ".sqd").c_str(), O_RDWR | O_CLOEXEC);
        int i = open((b + ".sqi").c_str(), O_RDWR | O_CLOEXEC);
        unsigned char hdr[256];
        benchmark::DoNotOptimize(pread(d, hdr, sizeof hdr, 0));
        if (indexAt >= 0) benchmark::DoNotOptimize(pread(i, hdr, 12, indexAt));
        close(i);
        close(d);
      },
      200);
}

void BM_OpenArea(benchmark::State& state) {
  FreshHandle(state, [](MSGA* area, long) { benchmark::DoNotOptimize(area->num_msg); }, -1);
}
BENCHMARK(BM_OpenArea);

template <bool kWhole>
void Walk(benchmark::State& state) {
  const std::string& b = Base();
  OursAgainstBestRaw(
      state, [&](long) { WalkArea(b, MSGTYPE_SQUISH, kWhole); },
      [&] { RawGuidedRead(b, kWhole); });
}

void BM_HeaderWalk(benchmark::State& state) { Walk<false>(state); }
BENCHMARK(BM_HeaderWalk)->Unit(benchmark::kMillisecond);

void BM_ReadWhole(benchmark::State& state) { Walk<true>(state); }
BENCHMARK(BM_ReadWhole)->Unit(benchmark::kMillisecond);

// Overwrites what an earlier round left behind, so each round starts from the full base. A failed
// copy throws and does not return an error.
void CopyBase(const std::string& from, const std::string& to) {
  for (const char* ext : {".sqd", ".sqi"})
    std::filesystem::copy_file(from + ext, to + ext,
                               std::filesystem::copy_options::overwrite_existing);
}

// Raw appends of the same bytes: per message its frame, its index record and
// the link in the frame before it, and the base header once at the end.
// With `ordered`, the base header is also written before each link, as an
// append that may be cut off at any write must: a link past the end the
// header gives makes the frame holding it unreadable to the other tools.
void RawAppends(const std::string& b, const std::vector<size_t>& lengths, bool ordered) {
  int d = open((b + ".sqd").c_str(), O_RDWR);
  int x = open((b + ".sqi").c_str(), O_RDWR);
  struct stat st;
  fstat(d, &st);
  off_t end = st.st_size, prev = 256;
  fstat(x, &st);
  off_t iend = st.st_size;
  std::vector<char> rec(28 + 238 + 4096, 'r');
  for (size_t len : lengths) {
    if (pwrite(d, rec.data(), len, end) < 0) break;
    if (pwrite(x, rec.data(), 12, iend) < 0) break;
    if (ordered && pwrite(d, rec.data(), 256, 0) < 0) break;
    if (pwrite(d, &end, 4, prev + 4) < 0) break;
    prev = end;
    end += (off_t)len;
    iend += 12;
  }
  benchmark::DoNotOptimize(pwrite(d, rec.data(), 256, 0));
  close(d);
  close(x);
}

// 10,000 appends with the area locked, against the raw appends that keep
// the order ("x_raw") and those that do not ("x_raw_unordered").
void BM_Append10000Locked(benchmark::State& state) {
  const std::string& b = Base();
  std::string copy = b + "-append";
  // The messages are made beforehand: both sides are timed storing them only.
  std::vector<XMSG> headers;
  std::vector<std::string> bodies, controls;
  std::vector<size_t> lengths;
  for (int i = 0; i < 10000; ++i) {
    headers.push_back(MailHeader(i));
    bodies.push_back(MailBody(i));
    controls.push_back(MailControl(i));
    lengths.push_back(28 + 238 + controls[i].size() + bodies[i].size() + 1);
  }
  auto ours = [&] {
    MSGA* area = MsgOpenArea(copy.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    MsgLock(area);
    for (int i = 0; i < 10000; ++i) AddMail(area, headers[i], bodies[i], controls[i]);
    MsgUnlock(area);
    MsgCloseArea(area);
  };
  auto prepare = [&] { CopyBase(b, copy); };
  OursThenRaw(state, prepare, ours, [&] { RawAppends(copy, lengths, true); });
  double unordered = BestOf([&] {
    prepare();
    auto t = BenchClock::now();
    RawAppends(copy, lengths, false);
    return SecondsSince(t);
  }, 3);
  state.counters["x_raw_unordered"] = state.counters["ours_ms"] / (unordered * 1000);
  state.counters["raw_unordered_ms"] = unordered * 1000;
}
BENCHMARK(BM_Append10000Locked)->Unit(benchmark::kMillisecond)->Iterations(2);

void PutLe32At(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (unsigned char)(v >> (8 * i));
}

// Raw: the least a kill that shares the base must do, with the files' own
// values: under the lock, a look that the data file still has a name (a
// packer may have put new files in its place), the base header read, the index from the record
// on read (as the file has it now: another program may have rewritten a
// hash in place) and the frame header; the tail written one place down with
// the last record blanked; the neighbours relinked, the frame put at the end
// of the free chain, the base header written once.
void RawKills(const std::string& b, int kills) {
  int d = open((b + ".sqd").c_str(), O_RDWR);
  int x = open((b + ".sqi").c_str(), O_RDWR);
  struct stat st;
  fstat(x, &st);
  const size_t records = (size_t)st.st_size / 12;
  std::vector<unsigned char> idx(records * 12 + 12);
  unsigned char hdr[256], frame[28], link[4];
  struct flock lock = {};
  lock.l_whence = SEEK_SET;
  lock.l_len = 1;
  for (int i = 0; i < kills; ++i) {
    lock.l_type = F_WRLCK;
    if (fcntl(d, F_OFD_SETLKW, &lock) != 0 || fstat(d, &st) != 0 || st.st_nlink == 0 ||
        pread(d, hdr, 256, 0) != 256)
      break;
    uint32_t num = Le32(hdr + 4), n = num / 2;
    size_t len = (records - n + 1) * 12;
    if (pread(x, idx.data(), len, (off_t)(n - 1) * 12) != (ssize_t)len) break;
    uint32_t ofs = Le32(&idx[0]);
    if (pread(d, frame, 28, ofs) != 28) break;
    uint32_t next = Le32(frame + 4), prev = Le32(frame + 8), lastFree = Le32(hdr + 116);
    std::memset(&idx[len], 0xFF, 12);
    std::memset(&idx[len], 0, 4);
    if (pwrite(x, &idx[12], len, (off_t)(n - 1) * 12) < 0) break;
    PutLe32At(link, next);
    if (prev) benchmark::DoNotOptimize(pwrite(d, link, 4, prev + 4)); else PutLe32At(hdr + 104, next);
    PutLe32At(link, prev);
    if (next) benchmark::DoNotOptimize(pwrite(d, link, 4, next + 8)); else PutLe32At(hdr + 108, prev);
    PutLe32At(frame + 4, 0);
    PutLe32At(frame + 8, lastFree);
    frame[24] = 1;
    PutLe32At(link, ofs);
    benchmark::DoNotOptimize(pwrite(d, frame, 28, ofs));
    if (lastFree) benchmark::DoNotOptimize(pwrite(d, link, 4, lastFree + 4)); else PutLe32At(hdr + 112, ofs);
    PutLe32At(hdr + 116, ofs);
    PutLe32At(hdr + 4, num - 1);
    PutLe32At(hdr + 8, num - 1);
    if (pwrite(d, hdr, 256, 0) != 256) break;
    lock.l_type = F_UNLCK;
    fcntl(d, F_OFD_SETLK, &lock);
  }
  close(x);
  close(d);
}

void BM_Kill1000Middle(benchmark::State& state) {
  const std::string& b = Base();
  std::string copy = b + "-kill";
  OursThenRaw(
      state, [&] { CopyBase(b, copy); },
      [&] { KillFromMiddle(copy, MSGTYPE_SQUISH, 1000); },
      [&] { RawKills(copy, 1000); });
}
BENCHMARK(BM_Kill1000Middle)->Unit(benchmark::kMillisecond)->Iterations(2);

std::vector<UMSGID> Probes() {
  std::mt19937 rng(7);
  std::vector<UMSGID> probes(10000);
  for (UMSGID& u : probes) u = rng() % (kMessages + 10) + 1;
  return probes;
}

// Raw: the index read once, each lookup a binary search in memory.
void RawLookups(const std::string& b, const std::vector<UMSGID>& probes) {
  int x = open((b + ".sqi").c_str(), O_RDONLY);
  std::vector<unsigned char> idx = ReadIndex(x);
  close(x);
  size_t records = idx.size() / 12;
  for (UMSGID u : probes) {
    size_t lo = 0, hi = records;
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (Le32(&idx[mid * 12 + 4]) < u) lo = mid + 1; else hi = mid;
    }
    benchmark::DoNotOptimize(lo);
  }
}

// 10,000 lookups on a handle that has made one before (steady state), with
// the area locked or not.
void UidLookups(benchmark::State& state, bool locked) {
  const std::string& b = Base();
  MSGA* area = MsgOpenArea(b.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  if (locked) MsgLock(area);
  std::vector<UMSGID> probes = Probes();
  MsgUidToMsgn(area, 1, UID_NEXT);
  OursAgainstBestRaw(
      state,
      [&](long) {
        for (UMSGID u : probes) benchmark::DoNotOptimize(MsgUidToMsgn(area, u, UID_NEXT));
      },
      [&] { RawLookups(b, probes); });
  if (locked) MsgUnlock(area);
  MsgCloseArea(area);
}

void BM_UidLookupsLocked(benchmark::State& state) { UidLookups(state, true); }
BENCHMARK(BM_UidLookupsLocked)->Unit(benchmark::kMillisecond);

void BM_UidLookupsUnlocked(benchmark::State& state) { UidLookups(state, false); }
BENCHMARK(BM_UidLookupsUnlocked)->Unit(benchmark::kMillisecond);

// The first lookup of a fresh handle, open included, against opening the
// files and reading the header and the one index record raw.
void BM_FirstLookupFreshHandle(benchmark::State& state) {
  std::vector<UMSGID> probes = Probes();
  FreshHandle(
      state,
      [&](MSGA* area, long n) {
        benchmark::DoNotOptimize(MsgUidToMsgn(area, probes[(size_t)n % probes.size()], UID_NEXT));
      },
      (off_t)(probes[0] % kMessages) * 12);
}
BENCHMARK(BM_FirstLookupFreshHandle);

}  // namespace
