// Lastread files: Kelpo's 32-bit slot of a Squish base's .sql, the user's
// record of a JAM base's .jlr, and the first 16-bit word of a *.MSG area's
// lastread file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "screen/screen.h"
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

void WriteSquish(const Area* area, UMSGID uid) {
  std::string path = SquishFileName(area->path, ".sql");
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    ErrorBox("Can't open lastread file!", -1, 0, 0);
    return;
  }
  off_t slot = static_cast<off_t>(settings.squishOffset) * 4;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    ErrorBox("Can't seek lastread file!", -1, 0, 0);
    close(fd);
    return;
  }
  // Other users' slots stay as they are; only a file too short to hold ours
  // grows, with "nothing read" in the slots in between.
  if (st.st_size < slot) {
    std::vector<unsigned char> zeros(static_cast<size_t>(slot - st.st_size), 0);
    if (!WriteAt(fd, zeros.data(), zeros.size(), st.st_size)) {
      ErrorBox("Can't write! Disk full?", -1, 0, 0);
      close(fd);
      return;
    }
  }
  unsigned char v[4];
  PutLe32(v, uid);
  if (!WriteAt(fd, v, sizeof v, slot)) ErrorBox("Can't write! Disk full?", -1, 0, 0);
  close(fd);
}

// Only the first word is ours. Other readers keep more words after it (the
// highest message read, other users), so the file is not truncated.
void WriteMsg(const Area* area, UMSGID uid) {
  int fd = open(MsgLastreadPath(area).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    ErrorBox("Can't open lastread file!", -1, 0, 0);
    return;
  }
  unsigned char v[2];
  PutLe16(v, static_cast<uint16_t>(uid));
  if (!WriteAt(fd, v, sizeof v, 0)) ErrorBox("Can't write! Disk full?", -1, 0, 0);
  close(fd);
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

void WriteLastreadShown(Area* area, MSGA* handle, MSGKEY* shown) {
  dword epoch = shown->epoch;
  if (MsgFindKey(handle, shown) == 0 && MsgEpoch(handle) != epoch) return;
  // Killed since it was shown, the uid still marks the place.
  WriteLastread(area, shown->uid);
}

void WriteLastread(Area* area, UMSGID uid) {
  if (IsJam(area)) {
    if (JamWriteLastread(area->path, settings.names[0].name.c_str(), settings.squishOffset, uid) != 0)
      ErrorBox(msgapierr == MERR_SHARE ? "Can't lock area! Lastread not written." : "Can't write! Disk full?", -1, 0, 0);
    return;
  }
  if (IsSquish(area))
    WriteSquish(area, uid);
  else
    WriteMsg(area, uid);
}
