// A process that dies in the middle of an update, for the tests of writers
// killed at any write: this test program's own pwrite, which every write of
// the message bases goes through, raises SIGKILL at the chosen write. The
// shipped library carries no such hook. A second count takes in every call
// that changes a file or a directory (write, pwrite, rename, unlink), for
// updates made of whole files.
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

// When > 0: the count of writes left before the process is killed.
long squishCrashAtWrite = 0;
// When > 0: the count of changing calls left before the process is killed.
long fileCrashAtCall = 0;

namespace {

void Step() {
  if (fileCrashAtCall > 0 && --fileCrashAtCall == 0) raise(SIGKILL);
}

ssize_t WriteAt(int fd, const void* buf, size_t n, off_t ofs) {
  if (squishCrashAtWrite > 0 && --squishCrashAtWrite == 0) raise(SIGKILL);
  Step();
  return (ssize_t)syscall(SYS_pwrite64, fd, buf, n, ofs);
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t ofs) { return WriteAt(fd, buf, n, ofs); }
extern "C" ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t ofs) { return WriteAt(fd, buf, n, ofs); }
extern "C" ssize_t write(int fd, const void* buf, size_t n) {
  if (fd > 2) Step();
  return (ssize_t)syscall(SYS_write, fd, buf, n);
}
extern "C" int rename(const char* from, const char* to) {
  Step();
  return (int)syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to);
}
extern "C" int unlink(const char* path) {
  Step();
  return (int)syscall(SYS_unlinkat, AT_FDCWD, path, 0);
}
