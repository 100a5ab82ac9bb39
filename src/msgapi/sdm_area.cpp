// *.MSG areas: the directory listing, numbers and uids, kill and lock.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "msgapi/sdm_format.h"

namespace {

// Number of a message file name (digits, ".msg" in any case), 0 for any
// other name or a number outside 1..65535.
dword NameNumber(const char* name) {
  size_t n = 0;
  dword v = 0;
  while (name[n] >= '0' && name[n] <= '9') {
    v = v * 10 + static_cast<dword>(name[n] - '0');
    if (v > 65535) return 0;
    ++n;
  }
  if (n == 0 || strcasecmp(name + n, ".msg") != 0) return 0;
  return v;
}

// Among names of one number: lower-case extension first (the one the tosser
// reads), then the plain name without leading zeros.
int NameRank(const std::string& name) {
  int rank = 0;
  if (name.compare(name.size() - 4, 4, ".msg") != 0) rank += 2;
  if (name[0] == '0') rank += 1;
  return rank;
}

// crashmail and the other library keep a high-water mark in 1.msg. It is
// their bookkeeping, not mail, and listing it would let users reply to it or
// delete it.
bool IsHighWater(int dirfd, const std::string& name) {
  int fd = openat(dirfd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  char from[36] = {};
  ssize_t got = pread(fd, from, sizeof from - 1, 0);
  close(fd);
  if (got <= 0) return false;
  return std::strcmp(from, "CrashMail II") == 0 || std::strcmp(from, "-=|smapi internal|=-") == 0;
}

void Publish(MSGA* area) {
  SdmArea* a = SdmOf(area);
  area->num_msg = static_cast<dword>(a->files.size());
  area->high_msg = a->files.empty() ? 0 : a->files.back().number;
}

}  // namespace

bool SdmRelist(MSGA* area, bool force) {
  SdmArea* a = SdmOf(area);
  struct stat st;
  if (stat(a->dir.c_str(), &st) != 0) return false;
  if (!force && a->listed && !a->had_short && st.st_mtim.tv_sec == a->mtime.tv_sec &&
      st.st_mtim.tv_nsec == a->mtime.tv_nsec && st.st_ctim.tv_sec == a->ctime.tv_sec &&
      st.st_ctim.tv_nsec == a->ctime.tv_nsec)
    return true;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(a->dir.c_str()), closedir);
  if (!dir) return false;
  int dfd = dirfd(dir.get());
  std::vector<SdmFile> files;
  bool hadShort = false;
  while (struct dirent* e = readdir(dir.get())) {
    dword n = NameNumber(e->d_name);
    if (n == 0) continue;
    struct stat fst;
    // Vanished since readdir, not a regular file, or too short for a header:
    // nothing a reader could show.
    if (fstatat(dfd, e->d_name, &fst, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(fst.st_mode) ||
        fst.st_size < static_cast<off_t>(kSdmHeaderSize)) {
      // A tosser may be writing it: its growth does not touch the directory.
      if (S_ISREG(fst.st_mode)) hadShort = true;
      continue;
    }
    files.push_back(SdmFile{n, e->d_name});
  }
  std::sort(files.begin(), files.end(), [](const SdmFile& x, const SdmFile& y) {
    if (x.number != y.number) return x.number < y.number;
    int rx = NameRank(x.name), ry = NameRank(y.name);
    return rx != ry ? rx < ry : x.name < y.name;
  });
  files.erase(std::unique(files.begin(), files.end(),
                          [](const SdmFile& x, const SdmFile& y) { return x.number == y.number; }),
              files.end());
  if (!files.empty() && files.front().number == 1 && IsHighWater(dfd, files.front().name))
    files.erase(files.begin());
  a->files = std::move(files);
  a->mtime = st.st_mtim;
  a->ctime = st.st_ctim;
  a->listed = true;
  a->had_short = hadShort;
  Publish(area);
  return true;
}

const SdmFile* SdmFind(MSGA* area, dword number) {
  const auto& f = SdmOf(area)->files;
  auto it = std::lower_bound(f.begin(), f.end(), number,
                             [](const SdmFile& x, dword n) { return x.number < n; });
  return (it != f.end() && it->number == number) ? &*it : nullptr;
}

MSGA* SdmOpenArea(const char* path, word mode, word type) {
  std::string dir = path;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT || mode != MSGAREA_CRIFNEC) {
      msgapierr = errno == ENOENT ? MERR_NOENT : MERR_BADF;
      return nullptr;
    }
    // Only the area's own directory is made: a mistyped path must not
    // invent a tree of directories above it.
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
      msgapierr = errno == ENOENT || errno == ENOTDIR ? MERR_NOENT : MERR_NODS;
      return nullptr;
    }
    if (stat(dir.c_str(), &st) != 0) {
      msgapierr = MERR_NOENT;
      return nullptr;
    }
  }
  if (!S_ISDIR(st.st_mode)) {
    msgapierr = MERR_NOENT;
    return nullptr;
  }
  // A renumbering cut off last time is finished before anything is read;
  // one that cannot be finished yet is tried again at the next opening.
  int err = msgapierr;
  SdmFinishRenumber(dir);
  msgapierr = err;
  auto area = std::make_unique<MSGA>();
  auto a = std::make_unique<SdmArea>();
  a->dir = dir;
  area->type = type;
  area->impl = a.get();
  if (!SdmRelist(area.get(), true)) {
    msgapierr = MERR_BADF;
    return nullptr;
  }
  a.release();
  return area.release();
}

int SdmCloseArea(MSGA* area) {
  SdmArea* a = SdmOf(area);
  if (a && a->open_msgs > 0) {
    msgapierr = MERR_EOPEN;
    return -1;
  }
  delete a;
  delete area;
  return 0;
}

int SdmKillMsg(MSGA* area, dword msgn) {
  SdmRelist(area, false);
  const SdmFile* f = SdmFind(area, msgn);
  if (!f) {
    msgapierr = MERR_NOENT;
    return -1;
  }
  std::string path = SdmOf(area)->dir + "/" + f->name;
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    msgapierr = MERR_BADF;
    return -1;
  }
  SdmRelist(area, true);
  return 0;
}

// No lock exists among the tools that share *.MSG areas (exclusive create of
// the next number is what keeps writers apart), so there is nothing to take.
int SdmLock(MSGA*) { return 0; }
int SdmUnlock(MSGA*) { return 0; }

UMSGID SdmMsgnToUid(MSGA* area, dword msgn) {
  SdmRelist(area, false);
  return SdmFind(area, msgn) ? msgn : 0;
}

dword SdmUidToMsgn(MSGA* area, UMSGID uid, word type) {
  SdmRelist(area, false);
  const auto& f = SdmOf(area)->files;
  auto it = std::lower_bound(f.begin(), f.end(), uid,
                             [](const SdmFile& x, dword n) { return x.number < n; });
  bool exact = it != f.end() && it->number == uid;
  if (exact) return uid;
  if (type == UID_NEXT) return it != f.end() ? it->number : 0;
  if (type == UID_PREV) return it != f.begin() ? std::prev(it)->number : 0;
  return 0;
}

std::vector<dword> SdmListNumbers(MSGA* area) {
  SdmRelist(area, false);
  std::vector<dword> out;
  out.reserve(SdmOf(area)->files.size());
  for (const SdmFile& f : SdmOf(area)->files) out.push_back(f.number);
  return out;
}
