// A process that dies in the middle of an update, for the tests of writers
// killed at any write: this test program's own pwrite, which every write of
// the message bases goes through, raises SIGKILL at the chosen write. The
// shipped library carries no such hook.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

// When > 0: the count of writes left before the process is killed.
long squishCrashAtWrite = 0;

namespace {

ssize_t WriteAt(int fd, const void* buf, size_t n, off_t ofs) {
  if (squishCrashAtWrite > 0 && --squishCrashAtWrite == 0) raise(SIGKILL);
  return (ssize_t)syscall(SYS_pwrite64, fd, buf, n, ofs);
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t ofs) { return WriteAt(fd, buf, n, ofs); }
extern "C" ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t ofs) { return WriteAt(fd, buf, n, ofs); }
