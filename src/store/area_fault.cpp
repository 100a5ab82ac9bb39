// Why an operation on an open area failed, in words: the library's error
// says whether another program held the area; for the rest the area's files
// are looked at, since a read-only file shows only as a failed lock or write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "store/store.h"

namespace {

// Opened for writing (not only allowed by its mode bits: a read-only mount or
// an immutable file refuses also the superuser).
bool Writable(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  close(fd);
  return true;
}

const char kLocked[] = "The area is locked by another program: nothing was changed.";

// The cause found on disk at `path`: missing, not what it should be, or not
// writable. False when the file looks fine.
bool LookAt(const std::string& path, bool wantDirectory, FileFault* fault) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    fault->error = errno;
    fault->cause = "is missing";
  } else if (wantDirectory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
    fault->error = wantDirectory ? ENOTDIR : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    fault->cause = "is missing";
  } else if (wantDirectory ? access(path.c_str(), W_OK) == 0 : Writable(path)) {
    return false;
  } else {
    fault->error = errno;
    fault->cause = "is read-only";
  }
  fault->path = path;
  return true;
}

bool LookAtFiles(MSGA* area, FileFault* fault) {
  std::string file = MsgAreaFile(area);
  if (file.empty()) return false;
  if (area->type & MSGTYPE_JAM) {
    std::string base = file.substr(0, file.size() - 4);
    for (const char* ext : {".jhr", ".jdx", ".jdt"})
      if (LookAt(base + ext, false, fault)) return true;
    return false;
  }
  if (!(area->type & MSGTYPE_SQUISH)) return LookAt(file, true, fault);
  if (LookAt(file, false, fault)) return true;
  std::string index = SquishFileName(file.substr(0, file.size() - 4), ".sqi");
  return LookAt(index, false, fault);
}

}  // namespace

FileFault AreaFault(const char* text, MSGA* area) {
  FileFault fault;
  fault.text = text;
  int why = msgapierr;
  if (why == MERR_SHARE) {
    fault.cause = kLocked;
    return fault;
  }
  if (LookAtFiles(area, &fault)) return fault;
  if (why == MERR_BADF) {
    fault.path = MsgAreaFile(area);
    fault.cause = "is damaged";
  }
  return fault;
}
