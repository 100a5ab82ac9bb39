// A Squish base written anew from a list of its message frames: the new data
// file and index go under <base>_tmp names and are renamed over the base,
// data file first, as the packer of the husky tools does (our own lock code
// and theirs wait while the index is still under its temporary name). Until
// the first rename the originals are untouched; a failed write removes the
// temporary files and leaves the base as it was.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "msgapi/squish_maintain.h"

namespace {

// Sequential output with a large buffer; the first error sticks.
struct OutFile {
  int fd = -1;
  std::string buf;
  uint64_t written = 0;
  bool ok = true;

  void Put(const void* p, size_t n) {
    buf.append(static_cast<const char*>(p), n);
    if (buf.size() >= (1u << 20)) Flush();
  }
  void Flush() {
    if (ok && !buf.empty()) ok = SqWrite(fd, buf.data(), buf.size(), written);
    written += buf.size();
    buf.clear();
  }
};

std::string TempName(const std::string& path) {
  // "<base>.sqd" -> "<base>_tmp.sqd", keeping the extension's case.
  return path.substr(0, path.size() - 4) + "_tmp" + path.substr(path.size() - 4);
}

// A new file with the original's mode and owner. A temporary file left by a
// pack that was cut off is ours to replace: we hold the area lock.
int CreateLike(const std::string& path, int original) {
  struct stat st;
  mode_t mode = 0660;
  bool haveStat = fstat(original, &st) == 0;
  if (haveStat) mode = st.st_mode & 07777;
  unlink(path.c_str());
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  if (haveStat) {
    fchmod(fd, mode);  // the umask may have cut the mode at creation
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Only root may give a file away; as the owner the file is ours anyway.
    }
  }
  return fd;
}

bool FinishFile(OutFile& out) {
  out.Flush();
  if (out.ok && fsync(out.fd) != 0) out.ok = false;
  if (close(out.fd) != 0) out.ok = false;
  out.fd = -1;
  return out.ok;
}

}  // namespace

bool SqRewriteBase(MSGA* area, const std::vector<SqKeep>& keep) {
  SquishArea* a = SqOf(area);
  const std::string tmpSqd = TempName(a->sqd_path);
  const std::string tmpSqi = TempName(a->sqi_path);
  OutFile data, index;
  data.fd = CreateLike(tmpSqd, a->sqd);
  if (data.fd < 0) {
    msgapierr = MERR_NODS;
    return false;
  }
  index.fd = CreateLike(tmpSqi, a->sqi);
  if (index.fd < 0) {
    close(data.fd);
    unlink(tmpSqd.c_str());
    msgapierr = MERR_NODS;
    return false;
  }

  SqBase nb = a->hdr;
  nb.num_msg = nb.high_msg = (dword)keep.size();
  nb.free_frame = nb.last_free_frame = 0;
  nb.begin_frame = nb.last_frame = 0;
  dword highestUid = 0;
  unsigned char raw[kSqBaseSize] = {};
  data.Put(raw, sizeof raw);  // the header is written last, once it is known

  uint64_t ofs = kSqBaseSize, prev = 0;
  std::vector<unsigned char> frame;
  bool readOk = true, tooBig = false;
  for (size_t i = 0; i < keep.size() && readOk; ++i) {
    const SqKeep& k = keep[i];
    frame.resize(k.frame.msg_length);
    if (!SqRead(a->sqd, frame.data(), frame.size(), (uint64_t)k.ofs + kSqFrameSize)) {
      readOk = false;
      break;
    }
    // The own uid in the header is what a later re-index trusts.
    XMSG x;
    UMSGID own = 0;
    DecodeXmsg(frame.data(), &x, &own);
    EncodeXmsg(x, k.uid, frame.data());
    if (k.uid > highestUid) highestUid = k.uid;

    uint64_t next = i + 1 < keep.size() ? ofs + kSqFrameSize + frame.size() : 0;
    if (ofs + kSqFrameSize + frame.size() > 0xFFFFFFF0ull) {
      tooBig = true;
      break;
    }
    SqFrame f;
    f.next_frame = (dword)next;
    f.prev_frame = (dword)prev;
    f.frame_length = f.msg_length = k.frame.msg_length;
    f.clen = k.frame.clen;
    f.frame_type = FRAME_NORMAL;
    unsigned char fh[kSqFrameSize];
    EncodeSqFrame(f, fh);
    data.Put(fh, sizeof fh);
    data.Put(frame.data(), frame.size());

    SqIdx r;
    r.ofs = (dword)ofs;
    r.umsgid = k.uid;
    r.hash = SqIndexHash(x);
    unsigned char ir[kSqIdxSize];
    EncodeSqIdx(r, ir);
    index.Put(ir, sizeof ir);

    if (i == 0) nb.begin_frame = (dword)ofs;
    nb.last_frame = (dword)ofs;
    prev = ofs;
    ofs += kSqFrameSize + frame.size();
  }
  nb.end_frame = (dword)ofs;
  if (nb.uid <= highestUid) nb.uid = highestUid + 1;
  if (nb.high_water > nb.num_msg) nb.high_water = nb.num_msg;
  EncodeSqBase(nb, raw);
  data.Flush();
  if (data.ok) data.ok = SqWrite(data.fd, raw, sizeof raw, 0);

  bool ok = readOk && !tooBig && FinishFile(data);
  ok = FinishFile(index) && ok;
  if (!ok) {
    unlink(tmpSqd.c_str());
    unlink(tmpSqi.c_str());
    msgapierr = readOk && !tooBig ? MERR_NODS : MERR_BADF;
    return false;
  }
  if (rename(tmpSqd.c_str(), a->sqd_path.c_str()) != 0) {
    unlink(tmpSqd.c_str());
    unlink(tmpSqi.c_str());
    msgapierr = MERR_NODS;
    return false;
  }
  // From here the new data file is in place; other programs wait for the
  // index (its temporary name tells them), so the second rename must happen.
  for (int tries = 0; rename(tmpSqi.c_str(), a->sqi_path.c_str()) != 0; ++tries) {
    if (tries == 100) {
      msgapierr = MERR_NODS;
      return false;
    }
    usleep(10000);
  }
  msgapierr = MERR_NONE;
  return true;
}

bool SqRewriteIndex(MSGA* area, const std::vector<SqKeep>& keep) {
  SquishArea* a = SqOf(area);
  const std::string tmpSqi = TempName(a->sqi_path);
  OutFile index;
  index.fd = CreateLike(tmpSqi, a->sqi);
  if (index.fd < 0) return msgapierr = MERR_NODS, false;
  dword highestUid = 0;
  for (const SqKeep& k : keep) {
    unsigned char xr[kSqXmsgSize];
    if (!SqRead(a->sqd, xr, sizeof xr, (uint64_t)k.ofs + kSqFrameSize)) {
      close(index.fd);
      unlink(tmpSqi.c_str());
      return msgapierr = MERR_BADF, false;
    }
    XMSG x;
    UMSGID own = 0;
    DecodeXmsg(xr, &x, &own);
    SqIdx r{k.ofs, k.uid, SqIndexHash(x)};
    unsigned char ir[kSqIdxSize];
    EncodeSqIdx(r, ir);
    index.Put(ir, sizeof ir);
    if (k.uid > highestUid) highestUid = k.uid;
  }
  if (!FinishFile(index) || rename(tmpSqi.c_str(), a->sqi_path.c_str()) != 0) {
    unlink(tmpSqi.c_str());
    return msgapierr = MERR_NODS, false;
  }
  a->hdr.num_msg = a->hdr.high_msg = (dword)keep.size();
  if (a->hdr.uid <= highestUid) a->hdr.uid = highestUid + 1;
  if (a->hdr.high_water > a->hdr.num_msg) a->hdr.high_water = a->hdr.num_msg;
  return SqWriteHeader(area);
}

std::vector<SqKeep> SqChainMessages(MSGA* area, bool* broken) {
  SquishArea* a = SqOf(area);
  std::vector<SqKeep> out;
  std::unordered_set<dword> seen;
  *broken = false;
  dword prev = 0;
  for (dword ofs = a->hdr.begin_frame; ofs != 0;) {
    SqFrame f;
    unsigned char xr[kSqXmsgSize];
    // Reused frames make the chain jump back and forth in the file; only a
    // frame seen before or one that does not point back marks a damaged
    // chain.
    if (seen.count(ofs) || !SqGetFrame(area, ofs, &f) || !SqFrameUsable(area, ofs, f) ||
        f.prev_frame != prev || !SqRead(a->sqd, xr, sizeof xr, (uint64_t)ofs + kSqFrameSize)) {
      *broken = true;
      break;
    }
    seen.insert(ofs);
    XMSG x;
    UMSGID own = 0;
    DecodeXmsg(xr, &x, &own);
    out.push_back({ofs, f, (x.attr & MSGUID) ? own : 0});
    prev = ofs;
    ofs = f.next_frame;
  }
  if (!*broken && prev != a->hdr.last_frame) *broken = true;
  return out;
}

void SqOrderByUid(MSGA* area, std::vector<SqKeep>* keep) {
  // Messages without a usable uid of their own go last, in the order found.
  std::stable_sort(keep->begin(), keep->end(), [](const SqKeep& x, const SqKeep& y) {
    dword a = x.uid == 0 || x.uid == 0xFFFFFFFFu ? 0xFFFFFFFFu : x.uid;
    dword b = y.uid == 0 || y.uid == 0xFFFFFFFFu ? 0xFFFFFFFFu : y.uid;
    return a < b;
  });
  dword next = SqOf(area)->hdr.uid;
  for (const SqKeep& k : *keep)
    if (k.uid != 0xFFFFFFFFu && k.uid >= next) next = k.uid + 1;
  dword last = 0;
  for (SqKeep& k : *keep) {
    if (k.uid == 0 || k.uid == 0xFFFFFFFFu || k.uid <= last) k.uid = next++;
    last = k.uid;
  }
}
