// Renumbering of a *.MSG area: the messages get the numbers 2, 3, ... in
// their order, and every number that names a message follows them: the
// reply links in the headers, each 16-bit word of the lastread file and the
// high-water mark in 1.msg. Number 1 is never given out (the tossers keep
// their high-water record there); a real message that already is 1.msg
// stays so.
//
// Each changed file is written whole under a temporary name and renamed into
// place, so a message file is always either the old or the new one.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "msgapi/sdm_format.h"
#include "platform/platform.h"

namespace {

constexpr size_t kReplyAt = 184;
constexpr size_t kUpAt = 188;
constexpr const char* kTempName = ".kelpo-renumber.tmp";

struct Renumbered {
  dword from = 0, to = 0;
  std::string name;
};

bool ReadWhole(const std::string& path, std::string* out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  out->clear();
  char buf[65536];
  for (;;) {
    ssize_t got = read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(fd);
      return false;
    }
    if (got == 0) break;
    out->append(buf, (size_t)got);
  }
  close(fd);
  return true;
}

// New file `path` with DATA, by a temporary name in the same directory.
bool PlaceFile(const std::string& dir, const std::string& path, const std::string& data, mode_t mode) {
  std::string tmp = dir + "/" + kTempName;
  unlink(tmp.c_str());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < data.size()) {
    ssize_t put = write(fd, data.data() + done, data.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) ok = false;
    else done += (size_t)put;
  }
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

word Get16(const std::string& d, size_t at) { return (word)((unsigned char)d[at] | (unsigned char)d[at + 1] << 8); }
void Put16(std::string& d, size_t at, word v) {
  d[at] = (char)(v & 0xFF);
  d[at + 1] = (char)(v >> 8);
}

struct NumberMap {
  std::vector<Renumbered> list;  // ascending by `from`
  // The new number of message `n`, 0 when there is no such message.
  word Exact(dword n) const {
    auto it = std::lower_bound(list.begin(), list.end(), n, [](const Renumbered& r, dword v) { return r.from < v; });
    return it != list.end() && it->from == n ? (word)it->to : 0;
  }
  // A position: the message itself or the next lower one.
  word AtOrBelow(dword n) const {
    auto it = std::upper_bound(list.begin(), list.end(), n, [](dword v, const Renumbered& r) { return v < r.from; });
    return it == list.begin() ? 0 : (word)std::prev(it)->to;
  }
};

}  // namespace

int32_t MsgRenumberArea(const char* path, const char* lastreadName) {
  MSGA* area = MsgOpenArea(path, MSGAREA_NORMAL, MSGTYPE_SDM);
  if (!area) return -1;
  if (!SdmRelist(area, true)) {
    MsgCloseArea(area);
    return msgapierr = MERR_NOENT, -1;
  }
  const std::string dir = SdmOf(area)->dir;
  NumberMap map;
  dword next = 2;
  for (const SdmFile& f : SdmOf(area)->files) {
    dword to = f.number == 1 ? 1 : next++;
    map.list.push_back({f.number, to, f.name});
  }
  MsgCloseArea(area);

  msgapierr = MERR_NONE;
  for (const Renumbered& r : map.list) {
    std::string oldPath = dir + "/" + r.name;
    std::string data;
    struct stat st;
    if (stat(oldPath.c_str(), &st) != 0 || !ReadWhole(oldPath, &data)) {
      // Deleted by another program meanwhile: nothing to move.
      continue;
    }
    if (data.size() < kSdmHeaderSize) continue;
    std::string newPath = r.to == r.from ? oldPath : dir + "/" + std::to_string(r.to) + ".msg";
    std::string changed = data;
    Put16(changed, kReplyAt, map.Exact(Get16(data, kReplyAt)));
    Put16(changed, kUpAt, map.Exact(Get16(data, kUpAt)));
    if (changed == data && newPath == oldPath) continue;
    if (newPath != oldPath && access(newPath.c_str(), F_OK) == 0) {
      // A file already holds the new number (a tosser's new message): never
      // write over it.
      return msgapierr = MERR_SHARE, -1;
    }
    if (!PlaceFile(dir, newPath, changed, st.st_mode & 07777)) return msgapierr = MERR_NODS, -1;
    if (newPath != oldPath) unlink(oldPath.c_str());
  }

  // The high-water record keeps the number of the highest message scanned.
  std::string hwm;
  std::string hwmPath = dir + "/1.msg";
  if (map.list.empty() || map.list.front().from != 1) {
    struct stat st;
    if (stat(hwmPath.c_str(), &st) == 0 && ReadWhole(hwmPath, &hwm) && hwm.size() >= kSdmHeaderSize) {
      std::string changed = hwm;
      Put16(changed, kReplyAt, map.AtOrBelow(Get16(hwm, kReplyAt)));
      if (changed != hwm && !PlaceFile(dir, hwmPath, changed, st.st_mode & 07777)) return msgapierr = MERR_NODS, -1;
    }
  }

  if (lastreadName && *lastreadName) {
    std::string lrPath = dir + "/" + lastreadName;
    std::string lr;
    if (ReadWhole(lrPath, &lr) && lr.size() >= 2) {
      std::string changed = lr;
      for (size_t at = 0; at + 1 < lr.size(); at += 2) Put16(changed, at, map.AtOrBelow(Get16(lr, at)));
      if (changed != lr && !WriteFileAtomic(lrPath, changed)) return msgapierr = MERR_NODS, -1;
    }
  }
  return (int32_t)map.list.size();
}
