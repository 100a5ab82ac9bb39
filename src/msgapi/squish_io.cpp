#include <errno.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "msgapi/squish_base.h"

unsigned long squishWriteGen = 0;

long SqNowUs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000L + ts.tv_nsec / 1000L;
}

bool SqRead(int fd, void* buf, size_t n, uint64_t ofs) {
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    ssize_t got = pread(fd, p, n, (off_t)ofs);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= (size_t)got;
    ofs += (uint64_t)got;
  }
  return true;
}

bool SqWrite(int fd, const void* buf, size_t n, uint64_t ofs) {
  ++squishWriteGen;
  auto* p = static_cast<const unsigned char*>(buf);
  while (n > 0) {
    ssize_t put = pwrite(fd, p, n, (off_t)ofs);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return false;
    }
    p += put;
    n -= (size_t)put;
    ofs += (uint64_t)put;
  }
  return true;
}

ssize_t SqReadUpTo(int fd, void* buf, size_t n, uint64_t ofs) {
  auto* p = static_cast<unsigned char*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t got = pread(fd, p + done, n - done, (off_t)(ofs + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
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
