/*
 * Positioned file access, file size and a monotonic clock for the area code, with a process-wide
 * count of writes.
 */
#include <errno.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "msgapi/squish_base.h"
#include "platform/platform.h"

unsigned long squishWriteGen = 0;

long SqNowUs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000L + ts.tv_nsec / 1000L;
}

bool SqRead(int fd, void* buf, size_t n, uint64_t ofs) { return PreadAll(fd, buf, n, ofs); }

bool SqWrite(int fd, const void* buf, size_t n, uint64_t ofs) {
  // Counted before the write and even if it fails, so SqRefresh stops reusing its recent header
  // read.
  ++squishWriteGen;
  return PwriteAll(fd, buf, n, ofs);
}

ssize_t SqReadUpTo(int fd, void* buf, size_t n, uint64_t ofs) {
  auto* p = static_cast<unsigned char*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t got = PreadSome(fd, p + done, n - done, ofs + done);
    if (got < 0) return -1;
    // End of file gives a short count, not an error; SqKillLocked sizes the index tail by it.
    if (got == 0) break;
    done += (size_t)got;
  }
  return (ssize_t)done;
}

void SqWriteFailed() { msgapierr = MERR_NODS; }

uint64_t SqFileSize(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size < 0) return 0;
  return (uint64_t)st.st_size;
}
