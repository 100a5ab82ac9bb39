// Opening, creating and closing a JAM area; the list of live messages built
// from the index (never from ActiveMsgs, which the tools leave wrong); the
// numbering: message n is the n-th live index record, its uid the JAM number.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "msgapi/jam_base.h"

unsigned long jamWriteGen = 0;

namespace {

long NowUs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long)ts.tv_sec * 1000000L + ts.tv_nsec / 1000;
}

int OpenFile(const std::string& path, bool* read_only) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) *read_only = true;
  }
  return fd;
}

// A new base: the four files, .jhr created exclusively so that two programs
// creating at once cannot spoil each other's base, and always a .jlr (a
// tosser that finds one of the four missing makes the base anew, empty).
bool CreateBase(const JamArea& a, mode_t mode) {
  int fd = open(a.jhr_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    if (errno != EEXIST) msgapierr = errno == ENOENT || errno == ENOTDIR ? MERR_NOENT : MERR_NODS;
    return errno == EEXIST;
  }
  unsigned char raw[kJamBaseSize] = {};
  JamBase b;
  b.date_created = JamNow();
  EncodeJamBase(b, raw);
  bool ok = PwriteAll(fd, raw, sizeof raw, 0);
  close(fd);
  for (const std::string* p : {&a.jdt_path, &a.jdx_path, &a.jlr_path}) {
    int f = ok ? open(p->c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode) : -1;
    if (f < 0) ok = false;
    else close(f);
  }
  if (!ok) {
    msgapierr = MERR_NODS;
    unlink(a.jhr_path.c_str());
  }
  return ok;
}

bool SameTime(const struct timespec& x, const struct timespec& y) {
  return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
}

bool SameSeen(const JamSeen& x, const JamSeen& y) {
  return x.jdx_size == y.jdx_size && SameTime(x.jdx_mtime, y.jdx_mtime) && x.mod_counter == y.mod_counter &&
         x.active == y.active && x.base_num == y.base_num;
}

}  // namespace

// True when the .jhr at the path is not the open one (a packer put new
// files in place). Packers replace .jhr last: until then the open files are
// the old base, whole, and a look in between never pairs new and old files.
bool JamFilesReplaced(JamArea* a) {
  struct stat st;
  if (stat(a->jhr_path.c_str(), &st) != 0) return false;
  return st.st_dev != a->dev || st.st_ino != a->ino;
}

namespace {

// Builds the live list from the whole index and the headers it names. Both
// are read in large blocks: the index front to back, .jhr from each header
// on that is not in the block read last (headers follow each other in the
// file in the order of their records, but for moved ones); one that lies
// before that block is read by itself.
bool Rebuild(JamArea* a, const JamSeen& now) {
  constexpr size_t kIdxBlock = 64 * 1024, kHdrBlock = 1024 * 1024;
  uint64_t jhr_size = (uint64_t)now.jhr_size, jdx_size = (uint64_t)now.jdx_size;
  std::unique_ptr<unsigned char[]> idx(new unsigned char[kIdxBlock]);
  std::unique_ptr<unsigned char[]> blk(new unsigned char[kHdrBlock]);
  uint64_t blk_ofs = 0;
  size_t blk_len = 0;
  JamLiveList live;
  dword r = 0;
  for (uint64_t at = 0; at + kJamIdxSize <= jdx_size;) {
    size_t want = (size_t)std::min<uint64_t>(kIdxBlock, jdx_size - at) / kJamIdxSize * kJamIdxSize;
    ssize_t got = PreadSome(a->jdx, idx.get(), want, at);
    if (got < 0) return msgapierr = MERR_BADF, false;
    size_t records = (size_t)got / kJamIdxSize;
    if (records == 0) break;
    at += records * kJamIdxSize;
    for (size_t i = 0; i < records; ++i, ++r) {
      dword hofs = GetLe32(idx.get() + i * kJamIdxSize + 4);
      if (hofs == kJamNone) continue;
      JamEntry e;
      e.record = r;
      e.hdr_offset = hofs;
      if (hofs < kJamBaseSize || (uint64_t)hofs + kJamHdrSize > jhr_size) {
        e.damaged = true;
        live.push_back(e);
        continue;
      }
      unsigned char one[kJamHdrSize];
      const unsigned char* p = nullptr;
      if (hofs >= blk_ofs && (uint64_t)hofs + kJamHdrSize <= blk_ofs + blk_len) {
        p = blk.get() + (hofs - blk_ofs);
      } else if (hofs > blk_ofs) {
        ssize_t h = PreadSome(a->jhr, blk.get(), kHdrBlock, hofs);
        blk_ofs = hofs;
        blk_len = h > 0 ? (size_t)h : 0;
        if (blk_len >= kJamHdrSize) p = blk.get();
      } else if (PreadAll(a->jhr, one, sizeof one, hofs)) {
        p = one;
      }
      if (!p || !JamSignatureOk(p)) e.damaged = true;
      if (!e.damaged && (GetLe32(p + 52) & JAM_DELETED)) continue;
      live.push_back(e);
    }
    if (records * kJamIdxSize < want) break;
  }
  a->damaged = 0;
  live.ForEach([a](const JamEntry& e) { a->damaged += e.damaged ? 1 : 0; });
  a->live = std::move(live);
  a->base_num = now.base_num;
  a->seen = now;
  a->seen_valid = true;
  return true;
}

}  // namespace

bool JamReadBase(JamArea* a, unsigned char raw[kJamBaseSize]) {
  if (!PreadAll(a->jhr, raw, kJamBaseSize, 0) || !JamSignatureOk(raw)) return msgapierr = MERR_BADF, false;
  return true;
}

bool JamBaseForWrite(JamArea* a, unsigned char raw[kJamBaseSize]) {
  if (a->base_fresh && a->base_gen == jamWriteGen && a->lock_depth > 0) {
    a->base_fresh = false;
    memcpy(raw, a->base_raw, kJamBaseSize);
    return true;
  }
  return JamReadBase(a, raw);
}

bool JamReadJhr(JamArea* a, void* buf, size_t n, uint64_t ofs) {
  constexpr size_t kWindow = 65536;
  if (n > kWindow / 4) return PreadAll(a->jhr, buf, n, ofs);
  bool hit = a->win_gen == jamWriteGen && !a->win.empty() && ofs >= a->win_ofs &&
             ofs + n <= a->win_ofs + a->win.size();
  if (!hit) {
    a->win.resize(kWindow);
    ssize_t got = PreadSome(a->jhr, a->win.data(), kWindow, ofs);
    a->win.resize(got > 0 ? (size_t)got : 0);
    a->win_ofs = ofs;
    a->win_gen = jamWriteGen;
    if (a->win.size() < n) return false;
  }
  memcpy(buf, a->win.data() + (ofs - a->win_ofs), n);
  return true;
}

ssize_t JamReadJdt(JamArea* a, void* buf, size_t n, uint64_t ofs) {
  constexpr size_t kWindow = 65536;
  if (n > kWindow / 4) return PreadSome(a->jdt, buf, n, ofs);
  std::vector<unsigned char>& w = a->text_win;
  bool hit = a->text_win_gen == jamWriteGen && !w.empty() && ofs >= a->text_win_ofs &&
             ofs + n <= a->text_win_ofs + w.size();
  if (!hit) {
    w.resize(kWindow);
    ssize_t got = PreadSome(a->jdt, w.data(), kWindow, ofs);
    if (got < 0) {
      w.clear();
      return -1;
    }
    w.resize((size_t)got);
    a->text_win_ofs = ofs;
    a->text_win_gen = jamWriteGen;
  }
  size_t have = (size_t)std::min<uint64_t>(n, a->text_win_ofs + w.size() - ofs);
  memcpy(buf, w.data() + (ofs - a->text_win_ofs), have);
  return (ssize_t)have;
}

bool JamOpenFiles(JamArea* a) {
  a->read_only = false;
  a->jhr = OpenFile(a->jhr_path, &a->read_only);
  a->jdx = a->jhr >= 0 ? OpenFile(a->jdx_path, &a->read_only) : -1;
  a->jdt = a->jdx >= 0 ? OpenFile(a->jdt_path, &a->read_only) : -1;
  struct stat st, ist;
  if (a->jdt < 0 || fstat(a->jhr, &st) != 0 || fstat(a->jdx, &ist) != 0) {
    msgapierr = errno == ENOENT ? MERR_NOENT : MERR_BADF;
    JamCloseFiles(a);
    return false;
  }
  a->dev = st.st_dev;
  a->ino = st.st_ino;
  a->jdx_dev = ist.st_dev;
  a->jdx_ino = ist.st_ino;
  a->seen_valid = false;
  return true;
}

void JamCloseFiles(JamArea* a) {
  for (int* fd : {&a->jhr, &a->jdt, &a->jdx}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

bool JamRefresh(MSGA* area, bool force) {
  JamArea* a = JamOf(area);
  if (!a) return msgapierr = MERR_BADH, false;
  long now_us = NowUs();
  // A reader's operation moments after the last look, with no write of ours
  // since, works on the base as it was then.
  if (!force && a->seen_valid && a->lock_depth == 0 && a->refreshed_gen == jamWriteGen &&
      now_us - a->refreshed_us < 1000)
    return true;
  // Under our lock only our own writes change what the list is built from.
  if (!force && a->seen_valid && a->lock_depth > 0 && a->fresh_under_lock) return true;
  if (a->lock_depth == 0 && a->jhr >= 0 && JamFilesReplaced(a)) {
    JamArea fresh;
    fresh.jhr_path = a->jhr_path;
    fresh.jdt_path = a->jdt_path;
    fresh.jdx_path = a->jdx_path;
    if (JamOpenFiles(&fresh)) {
      JamCloseFiles(a);
      a->jhr = fresh.jhr, a->jdt = fresh.jdt, a->jdx = fresh.jdx;
      a->dev = fresh.dev, a->ino = fresh.ino, a->jdx_dev = fresh.jdx_dev, a->jdx_ino = fresh.jdx_ino;
      a->read_only = fresh.read_only;
      a->seen_valid = false;
      ++a->epoch;
    }
  }
  // Every change of the list shows in the index (its size or time) or in
  // the base header: those two are looked at each time, the other files'
  // sizes only when the list is built again.
  struct stat ist;
  unsigned char raw[kJamBaseSize];
  a->win.clear();
  a->text_win.clear();
  if (fstat(a->jdx, &ist) != 0 || !JamReadBase(a, raw)) {
    msgapierr = MERR_BADF;
    return false;
  }
  if (a->lock_depth > 0) {
    memcpy(a->base_raw, raw, sizeof raw);
    a->base_fresh = true;
    a->base_gen = jamWriteGen;
  }
  JamSeen now = a->seen;
  now.jdx_size = ist.st_size;
  now.jdx_mtime = ist.st_mtim;
  JamBase b;
  DecodeJamBase(raw, &b);
  now.mod_counter = b.mod_counter;
  now.active = b.active_msgs;
  now.base_num = b.base_msg_num;
  if (!(a->seen_valid && SameSeen(now, a->seen))) {
    struct stat st, dt;
    if (fstat(a->jhr, &st) != 0 || fstat(a->jdt, &dt) != 0) {
      msgapierr = MERR_BADF;
      return false;
    }
    now.jhr_size = st.st_size;
    now.jhr_mtime = st.st_mtim;
    now.jdt_size = dt.st_size;
    // A pack that changed the first number renumbered every message.
    if (a->seen_valid && a->seen.base_num != now.base_num) ++a->epoch;
    if (!Rebuild(a, now)) return false;
    if (a->lock_depth > 0) a->sizes_known = kJamWroteJhr | kJamWroteJdx | kJamWroteJdt;
  }
  if (a->lock_depth > 0) a->fresh_under_lock = true;
  a->refreshed_us = now_us;
  a->refreshed_gen = jamWriteGen;
  area->num_msg = area->high_msg = (dword)a->live.size();
  if (area->cur_msg > area->num_msg) area->cur_msg = area->num_msg;
  return true;
}

const JamEntry* JamFindUid(JamArea* a, UMSGID uid) {
  if (uid < a->base_num) return nullptr;
  dword rec = uid - a->base_num;
  size_t at = a->live.LowerBound(rec);
  return at < a->live.size() && a->live[at].record == rec ? &a->live[at] : nullptr;
}

dword JamActiveCount(const JamArea* a) {
  return (dword)a->live.size() - a->damaged;
}

MSGA* JamOpenArea(const char* path, word mode, word type) {
  auto impl = std::make_unique<JamArea>();
  std::string base = path;
  impl->jhr_path = base + ".jhr";
  impl->jdt_path = base + ".jdt";
  impl->jdx_path = base + ".jdx";
  impl->jlr_path = base + ".jlr";
  impl->netmail = (type & MSGTYPE_ECHO) == 0;
  if (access(impl->jhr_path.c_str(), F_OK) != 0 && errno == ENOENT) {
    if (mode != MSGAREA_CRIFNEC) return msgapierr = MERR_NOENT, nullptr;
    if (!CreateBase(*impl, (type & MSGTYPE_ECHO) ? 0666 : 0660)) {
      if (msgapierr == MERR_NONE) msgapierr = MERR_NODS;
      return nullptr;
    }
  }
  if (!JamOpenFiles(impl.get())) return nullptr;
  auto area = std::make_unique<MSGA>();
  area->type = type;
  area->impl = impl.get();
  if (!JamRefresh(area.get(), true)) {
    JamCloseFiles(impl.get());
    return nullptr;
  }
  area->cur_msg = 0;
  impl.release();
  return area.release();
}

int JamCloseArea(MSGA* area) {
  JamArea* a = JamOf(area);
  if (!a) return msgapierr = MERR_BADH, -1;
  if (a->open_msgs > 0) return msgapierr = MERR_EOPEN, -1;
  JamCloseFiles(a);  // drops the OFD lock with the descriptor
  delete a;
  area->impl = nullptr;
  delete area;
  return 0;
}

std::vector<dword> JamListNumbers(MSGA* area) {
  std::vector<dword> out;
  if (!area->impl || !JamRefresh(area)) return out;
  out.reserve(area->num_msg);
  for (dword n = 1; n <= area->num_msg; ++n) out.push_back(n);
  return out;
}

UMSGID JamMsgnToUid(MSGA* area, dword msgn) {
  if (!area->impl || !JamRefresh(area)) return 0;
  JamArea* a = JamOf(area);
  if (msgn == 0 || msgn > a->live.size()) return 0;
  return a->base_num + a->live[msgn - 1].record;
}

dword JamUidToMsgn(MSGA* area, UMSGID uid, word type) {
  if (!area->impl || uid == 0 || !JamRefresh(area)) return 0;
  JamArea* a = JamOf(area);
  dword rec = uid < a->base_num ? 0 : uid - a->base_num;
  size_t at = a->live.LowerBound(rec);
  bool found = at < a->live.size();
  dword pos = (dword)at + 1;  // first live number at or above uid
  bool exact = uid >= a->base_num && found && a->live[at].record == rec;
  if (exact) return pos;
  switch (type) {
    case UID_PREV:
      return uid < a->base_num ? 0 : pos - 1;
    case UID_NEXT:
      return found ? pos : 0;
    default:
      return 0;
  }
}

dword JamEpoch(MSGA* area) {
  if (!area->impl) return 0;
  // The question is whether the files were replaced: always looked at.
  JamRefresh(area, true);
  return JamOf(area)->epoch;
}
