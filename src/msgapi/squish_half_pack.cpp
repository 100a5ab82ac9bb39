// A pack that was cut off between its two renames: the new data file is in
// place, the old index still at the path and the new one under
// <base>_tmp.sqi. Found with the area lock held and no packer at work (the
// temporary index has not changed for a while), the replacement is finished:
// the temporary index goes into place when it fits the data file, a stale
// one is removed when the index at the path fits, and otherwise a new index
// is written from the data file's chain. What cannot be finished is
// described in squishStateText, in short lines.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "msgapi/squish_base.h"

std::string squishStateText;

namespace {

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TempIndexPath(const SquishArea* a) {
  return a->sqd_path.substr(0, a->sqd_path.size() - 4) + "_tmp" + a->sqi_path.substr(a->sqi_path.size() - 4);
}

bool ReadHeader(int sqd, SqBase* h) {
  unsigned char raw[kSqBaseSize];
  if (!SqRead(sqd, raw, sizeof raw, 0)) return false;
  DecodeSqBase(raw, h);
  return SqBaseUsable(*h);
}

// The message frame at ofs, with its own uid (0 when it has none).
bool MessageFrame(int sqd, const SqBase& h, dword ofs, SqFrame* f, UMSGID* own) {
  unsigned char raw[kSqFrameSize + kSqXmsgSize];
  if (ofs < kSqBaseSize || (uint64_t)ofs + sizeof raw > h.end_frame || !SqRead(sqd, raw, sizeof raw, ofs))
    return false;
  DecodeSqFrame(raw, f);
  if (f->id != kSqFrameId || f->frame_type != FRAME_NORMAL) return false;
  const unsigned char* x = raw + kSqFrameSize;
  *own = (GetU32(x) & MSGUID) ? GetU32(x + 214) : 0;
  return true;
}

// Every counted record of the index names a message frame of its own uid,
// the uids rising.
bool IndexFits(int sqd, const SqBase& h, int sqi) {
  struct stat st;
  if (fstat(sqi, &st) != 0 || (uint64_t)st.st_size < (uint64_t)h.num_msg * kSqIdxSize) return false;
  std::vector<unsigned char> raw((size_t)h.num_msg * kSqIdxSize);
  if (!raw.empty() && !SqRead(sqi, raw.data(), raw.size(), 0)) return false;
  UMSGID last = 0;
  for (dword n = 0; n < h.num_msg; ++n) {
    SqIdx r;
    DecodeSqIdx(&raw[(size_t)n * kSqIdxSize], &r);
    SqFrame f;
    UMSGID own = 0;
    if (r.umsgid <= last || !MessageFrame(sqd, h, r.ofs, &f, &own) || (own != 0 && own != r.umsgid)) return false;
    last = r.umsgid;
  }
  return true;
}

// The index records of the data file's chain, when it walks from first to
// last frame with the header's count and rising uids of their own.
bool ChainIndex(int sqd, const SqBase& h, std::vector<unsigned char>* out) {
  dword prev = 0;
  UMSGID last = 0;
  for (dword ofs = h.begin_frame; ofs != 0;) {
    SqFrame f;
    UMSGID own = 0;
    if (out->size() / kSqIdxSize >= h.num_msg || !MessageFrame(sqd, h, ofs, &f, &own) || f.prev_frame != prev ||
        own <= last)
      return false;
    unsigned char x[kSqXmsgSize];
    if (!SqRead(sqd, x, sizeof x, (uint64_t)ofs + kSqFrameSize)) return false;
    XMSG xm;
    DecodeXmsg(x, &xm, nullptr);
    unsigned char rec[kSqIdxSize];
    EncodeSqIdx(SqIdx{ofs, own, SqIndexHash(xm)}, rec);
    out->insert(out->end(), rec, rec + sizeof rec);
    last = own;
    prev = ofs;
    ofs = f.next_frame;
  }
  return prev == h.last_frame && out->size() / kSqIdxSize == h.num_msg;
}

}  // namespace

bool SqTempIndexRecent(const SquishArea* a, long ms) {
  struct stat st;
  if (stat(TempIndexPath(a).c_str(), &st) != 0) return false;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  long long age = ((long long)now.tv_sec - st.st_mtim.tv_sec) * 1000 + (now.tv_nsec - st.st_mtim.tv_nsec) / 1000000;
  return age < ms;
}

bool SqFinishHalfPack(SquishArea* a) {
  const std::string tmp = TempIndexPath(a);
  // Told in two lines that fit a box: what was found, what to run.
  const std::string found = "A pack of " + NameOf(a->sqd_path) + " was cut off between its renames";
  SqBase h;
  if (!ReadHeader(a->sqd, &h)) {
    squishStateText = found + ";\nits new data file is damaged: run the fix.";
    return msgapierr = MERR_BADF, false;
  }
  int t = open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
  bool tmpFits = t >= 0 && IndexFits(a->sqd, h, t);
  if (t >= 0) close(t);
  if (tmpFits) {
    if (rename(tmp.c_str(), a->sqi_path.c_str()) == 0) return true;
    squishStateText = found + ";\nrename " + NameOf(tmp) + " to " + NameOf(a->sqi_path) + " by hand.";
    return msgapierr = MERR_NODS, false;
  }
  int cur = open(a->sqi_path.c_str(), O_RDONLY | O_CLOEXEC);
  bool curFits = cur >= 0 && IndexFits(a->sqd, h, cur);
  if (cur >= 0) close(cur);
  if (curFits) {
    // The temporary index is the incomplete one of a packer that died.
    unlink(tmp.c_str());
    return true;
  }
  std::vector<unsigned char> records;
  if (ChainIndex(a->sqd, h, &records)) {
    int fd = open(tmp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    bool ok = fd >= 0 && (records.empty() || SqWrite(fd, records.data(), records.size(), 0)) && fsync(fd) == 0;
    if (fd >= 0 && close(fd) != 0) ok = false;
    if (ok && rename(tmp.c_str(), a->sqi_path.c_str()) == 0) return true;
    squishStateText = found + ";\nits index could not be written anew: free some space.";
    return msgapierr = MERR_NODS, false;
  }
  squishStateText = found + ":\nnew data file, old index, " + NameOf(tmp) + " incomplete.\nRun the packer again, or " +
                    "remove " + NameOf(tmp) + " and run the fix (Alt-U).";
  return msgapierr = MERR_BADF, false;
}
