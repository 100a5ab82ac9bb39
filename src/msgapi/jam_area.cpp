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
  return x.jhr_size == y.jhr_size && x.jdx_size == y.jdx_size && SameTime(x.jhr_mtime, y.jhr_mtime) &&
         SameTime(x.jdx_mtime, y.jdx_mtime) && x.mod_counter == y.mod_counter && x.active == y.active &&
         x.base_num == y.base_num;
}

}  // namespace

// True when the files at the paths are not the open ones (a packer put new
// ones in place).
bool JamFilesReplaced(JamArea* a) {
  struct stat st, ist;
  if (stat(a->jhr_path.c_str(), &st) != 0 || stat(a->jdx_path.c_str(), &ist) != 0) return false;
  return st.st_dev != a->dev || st.st_ino != a->ino || ist.st_dev != a->jdx_dev || ist.st_ino != a->jdx_ino;
}

namespace {

// Builds the live list from the whole index and the headers it names.
bool Rebuild(JamArea* a, const JamSeen& now) {
  std::vector<unsigned char> idx((size_t)now.jdx_size);
  ssize_t got = idx.empty() ? 0 : PreadSome(a->jdx, idx.data(), idx.size(), 0);
  if (got < 0) return msgapierr = MERR_BADF, false;
  size_t records = (size_t)got / kJamIdxSize;
  // Headers are read from one copy of .jhr when it is of a size to hold in
  // memory, else one by one.
  std::vector<unsigned char> jhr;
  uint64_t jhr_size = (uint64_t)now.jhr_size;
  if (jhr_size <= (64u << 20)) {
    jhr.resize((size_t)jhr_size);
    ssize_t h = jhr.empty() ? 0 : PreadSome(a->jhr, jhr.data(), jhr.size(), 0);
    if (h < 0) return msgapierr = MERR_BADF, false;
    jhr.resize((size_t)h);
    jhr_size = jhr.size();
  }
  std::vector<JamEntry> live;
  live.reserve(records);
  for (size_t r = 0; r < records; ++r) {
    JamIdx ix;
    DecodeJamIdx(idx.data() + r * kJamIdxSize, &ix);
    if (ix.hdr_offset == kJamNone) continue;
    JamEntry e;
    e.record = (dword)r;
    e.hdr_offset = ix.hdr_offset;
    if (ix.hdr_offset < kJamBaseSize || (uint64_t)ix.hdr_offset + kJamHdrSize > jhr_size) {
      e.damaged = true;
      live.push_back(e);
      continue;
    }
    unsigned char raw[kJamHdrSize];
    const unsigned char* p = raw;
    if (!jhr.empty())
      p = jhr.data() + ix.hdr_offset;
    else if (!PreadAll(a->jhr, raw, sizeof raw, ix.hdr_offset))
      e.damaged = true;
    if (!e.damaged && !JamSignatureOk(p)) e.damaged = true;
    if (!e.damaged && (GetLe32(p + 52) & JAM_DELETED)) continue;
    live.push_back(e);
  }
  a->damaged = 0;
  for (const JamEntry& e : live) a->damaged += e.damaged ? 1 : 0;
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
  struct stat st, ist, dt;
  unsigned char raw[kJamBaseSize];
  a->win.clear();
  if (fstat(a->jhr, &st) != 0 || fstat(a->jdx, &ist) != 0 || fstat(a->jdt, &dt) != 0 || !JamReadBase(a, raw)) {
    msgapierr = MERR_BADF;
    return false;
  }
  JamSeen now;
  now.jhr_size = st.st_size;
  now.jdx_size = ist.st_size;
  now.jdt_size = dt.st_size;
  now.jhr_mtime = st.st_mtim;
  now.jdx_mtime = ist.st_mtim;
  JamBase b;
  DecodeJamBase(raw, &b);
  now.mod_counter = b.mod_counter;
  now.active = b.active_msgs;
  now.base_num = b.base_msg_num;
  if (!(a->seen_valid && SameSeen(now, a->seen))) {
    // A pack that changed the first number renumbered every message.
    if (a->seen_valid && a->seen.base_num != now.base_num) ++a->epoch;
    if (!Rebuild(a, now)) return false;
  }
  a->seen.jdt_size = now.jdt_size;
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
  auto it = std::lower_bound(a->live.begin(), a->live.end(), rec,
                             [](const JamEntry& e, dword r) { return e.record < r; });
  return it != a->live.end() && it->record == rec ? &*it : nullptr;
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
  auto it = std::lower_bound(a->live.begin(), a->live.end(), rec,
                             [](const JamEntry& e, dword r) { return e.record < r; });
  dword pos = (dword)(it - a->live.begin()) + 1;  // first live number at or above uid
  bool exact = uid >= a->base_num && it != a->live.end() && it->record == rec;
  if (exact) return pos;
  switch (type) {
    case UID_PREV:
      return uid < a->base_num ? 0 : pos - 1;
    case UID_NEXT:
      return it != a->live.end() ? pos : 0;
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
