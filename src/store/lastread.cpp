// Lastread files: Kelpo's 32-bit slot of a Squish base's .sql, the user's
// record of a JAM base's .jlr, and the first 16-bit word of a *.MSG area's
// lastread file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "store/store.h"

namespace {

bool IsSquish(const Area* area) { return (area->baseType & MSGTYPE_SQUISH) != 0; }
bool IsJam(const Area* area) { return (area->baseType & MSGTYPE_JAM) != 0; }

std::string MsgLastreadPath(const Area* area) { return area->path + "/" + settings.lastreadName; }

bool WriteAt(int fd, const unsigned char* p, size_t n, off_t ofs) { return PwriteAll(fd, p, n, (uint64_t)ofs); }

// Reads width bytes at ofs; false when the file or the bytes are missing.
bool ReadAt(const std::string& path, off_t ofs, unsigned char* p, size_t width) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t got = PreadSome(fd, p, width, (uint64_t)ofs);
  close(fd);
  return got == static_cast<ssize_t>(width);
}

std::optional<FileFault> Fault(const char* text, const std::string& path) {
  return FileFault{text, path, errno, ""};
}

std::optional<FileFault> WriteSquish(const Area* area, UMSGID uid) {
  std::string path = SquishFileName(area->path, ".sql");
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return Fault("Can't open lastread file!", path);
  off_t slot = static_cast<off_t>(settings.squishOffset) * 4;
  struct stat st;
  std::optional<FileFault> fault;
  if (fstat(fd, &st) != 0) {
    fault = Fault("Can't seek lastread file!", path);
  } else if (st.st_size < slot) {
    // Other users' slots stay as they are; only a file too short to hold
    // ours grows, with "nothing read" in the slots in between.
    std::vector<unsigned char> zeros(static_cast<size_t>(slot - st.st_size), 0);
    if (!WriteAt(fd, zeros.data(), zeros.size(), st.st_size)) fault = Fault("Can't write! Disk full?", path);
  }
  if (!fault) {
    unsigned char v[4];
    PutLe32(v, uid);
    if (!WriteAt(fd, v, sizeof v, slot)) fault = Fault("Can't write! Disk full?", path);
  }
  close(fd);
  return fault;
}

// Only the first word is ours. Other readers keep more words after it (the
// highest message read, other users), so the file is not truncated.
std::optional<FileFault> WriteMsg(const Area* area, UMSGID uid) {
  std::string path = MsgLastreadPath(area);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return Fault("Can't open lastread file!", path);
  unsigned char v[2];
  PutLe16(v, static_cast<uint16_t>(uid));
  std::optional<FileFault> fault;
  if (!WriteAt(fd, v, sizeof v, 0)) fault = Fault("Can't write! Disk full?", path);
  close(fd);
  return fault;
}

}  // namespace

UMSGID ReadLastread(Area* area) {
  if (IsJam(area)) {
    // The user's .jlr record, found by the CRC of the main name; the user
    // id is the lastread slot, as in the Squish .sql.
    JamLastread r;
    if (!JamReadLastread(area->path, settings.names[0].name.c_str(), settings.squishOffset, &r)) return 0;
    return r.last_read;
  }
  if (IsSquish(area)) {
    unsigned char v[4];
    if (!ReadAt(SquishFileName(area->path, ".sql"), static_cast<off_t>(settings.squishOffset) * 4,
                v, 4))
      return 1;
    return GetLe32(v);
  }
  unsigned char v[2];
  if (!ReadAt(MsgLastreadPath(area), 0, v, 2)) return 1;
  return GetLe16(v);
}

std::optional<FileFault> WriteLastreadShown(Area* area, MSGA* handle, MSGKEY* shown) {
  MSGKEY before = *shown;
  // Gone after a renumbering (here or by a tool run from the maintenance
  // menu, which reopened the area): its old uid names another message.
  if (MsgFindKey(handle, shown) == 0 && (MsgEpoch(handle) != before.epoch || handle->serial != before.opened))
    return std::nullopt;
  // Killed since it was shown, the uid still marks the place.
  return WriteLastread(area, shown->uid);
}

std::optional<FileFault> WriteLastread(Area* area, UMSGID uid) {
  if (IsJam(area)) {
    if (JamWriteLastread(area->path, settings.names[0].name.c_str(), settings.squishOffset, uid) == 0)
      return std::nullopt;
    // Written under the base's lock, which another program may hold.
    if (msgapierr == MERR_SHARE)
      return FileFault{"Can't write lastread!", "", 0, "The area is locked by another program: nothing was changed."};
    return Fault("Can't write! Disk full?", area->path + ".jlr");
  }
  return IsSquish(area) ? WriteSquish(area, uid) : WriteMsg(area, uid);
}
