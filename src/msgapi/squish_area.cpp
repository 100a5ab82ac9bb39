#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "msgapi/squish_base.h"

namespace {

// A new base: the 256-byte header and an empty index, both created
// exclusively so that two programs creating at once cannot truncate each
// other's base.
bool CreateBase(const std::string& sqd, const std::string& sqi, mode_t mode) {
  // The directory must exist already: a mistyped path creates nothing.
  int fd = open(sqd.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    if (errno != EEXIST) msgapierr = errno == ENOENT || errno == ENOTDIR ? MERR_NOENT : MERR_NODS;
    return errno == EEXIST;
  }
  SqBase b;
  unsigned char raw[kSqBaseSize];
  EncodeSqBase(b, raw);
  bool ok = SqWrite(fd, raw, sizeof raw, 0);
  close(fd);
  if (!ok) {
    unlink(sqd.c_str());
    return false;
  }
  int ifd = open(sqi.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
  if (ifd < 0) {
    unlink(sqd.c_str());
    return false;
  }
  if (SqFileSize(ifd) != 0 && ftruncate(ifd, 0) != 0) {
    close(ifd);
    return false;
  }
  close(ifd);
  return true;
}

}  // namespace

namespace {

int OpenData(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd;
}

}  // namespace

MSGA* SquishOpenArea(const char* path, word mode, word type) {
  squishStateText.clear();
  std::string base = path;
  auto impl = std::make_unique<SquishArea>();
  // The files are opened straight away, without looking at the paths
  // first. Bases carried over from other systems may have upper-case
  // extensions; whatever case the data file has, the index is looked for in
  // it first.
  impl->sqd_path = base + ".sqd";
  impl->sqi_path = base + ".sqi";
  int sqd = OpenData(impl->sqd_path);
  if (sqd < 0 && errno == ENOENT) {
    sqd = OpenData(base + ".SQD");
    if (sqd >= 0) {
      impl->sqd_path = base + ".SQD";
      impl->sqi_path = base + ".SQI";
    } else {
      errno = ENOENT;
    }
  }
  if (sqd < 0 && errno == ENOENT) {
    if (mode != MSGAREA_CRIFNEC) {
      msgapierr = MERR_NOENT;
      return nullptr;
    }
    mode_t perms = (type & MSGTYPE_ECHO) ? 0666 : 0660;
    if (!CreateBase(impl->sqd_path, impl->sqi_path, perms)) {
      if (msgapierr == MERR_NONE) msgapierr = MERR_NODS;
      return nullptr;
    }
    sqd = OpenData(impl->sqd_path);
  }
  if (sqd < 0) {
    msgapierr = errno == ENOENT ? MERR_NOENT : MERR_BADF;
    return nullptr;
  }
  if (!SqOpenFiles(impl.get(), sqd)) return nullptr;
  auto area = std::make_unique<MSGA>();
  area->type = type;
  area->impl = impl.get();
  if (!SqRefresh(area.get())) {
    SqCloseFiles(impl.get());
    return nullptr;
  }
  if (!SqRecoverCutOff(area.get())) {
    SqCloseFiles(impl.get());
    return nullptr;
  }
  area->max_msg = impl->hdr.max_msg;
  area->skip_msg = impl->hdr.skip_msg;
  area->keep_days = impl->hdr.keep_days;
  area->cur_msg = 0;
  impl.release();
  return area.release();
}

int SquishCloseArea(MSGA* area) {
  SquishArea* a = SqOf(area);
  if (!a) return msgapierr = MERR_BADH, -1;
  if (a->open_msgs > 0) return msgapierr = MERR_EOPEN, -1;
  int rc = 0;
  if (area->max_msg != a->seen_max || area->skip_msg != a->seen_skip ||
      area->keep_days != a->seen_keep) {
    dword max = area->max_msg, skip = area->skip_msg;
    word keep = area->keep_days;
    if (SqLock(area, true)) {
      a->hdr.max_msg = max;
      a->hdr.skip_msg = skip;
      a->hdr.keep_days = keep;
      if (!SqWriteHeader(area)) rc = -1;
      SqUnlock(area);
    } else {
      rc = -1;
    }
  }
  a->user_lock = false;
  a->lock_depth = 0;  // closing the descriptor drops the OFD lock
  SqCloseFiles(a);
  delete a;
  area->impl = nullptr;
  delete area;
  return rc;
}

std::vector<dword> SquishListNumbers(MSGA* area) {
  std::vector<dword> out;
  if (!area->impl || !SqRefresh(area)) return out;
  out.reserve(area->num_msg);
  for (dword n = 1; n <= area->num_msg; ++n) out.push_back(n);
  return out;
}
