// Reads and writes of whole buffers on descriptors, with the retry after an
// interrupted call in this one place.
#include <cerrno>
#include <unistd.h>

#include "platform/files.h"

// The offset is given explicitly, so the descriptor's own file position stays where it was.
ssize_t PreadSome(int fd, void* buf, size_t n, uint64_t ofs) {
  ssize_t got;
  do got = pread(fd, buf, n, (off_t)ofs);
  while (got < 0 && errno == EINTR);
  return got;
}

ssize_t ReadSome(int fd, void* buf, size_t n) {
  ssize_t got;
  do got = read(fd, buf, n);
  while (got < 0 && errno == EINTR);
  return got;
}

// After a short read the rest is asked for: 60 of 100 bytes at offset 0 leave 40 to read at offset
// 60.
bool PreadAll(int fd, void* buf, size_t n, uint64_t ofs) {
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    ssize_t got = PreadSome(fd, p, n, ofs);
    // End of file arrives as 0 and sets no errno; the buffer may already be partly filled.
    if (got <= 0) return false;
    p += got;
    n -= (size_t)got;
    ofs += (uint64_t)got;
  }
  return true;
}

bool PwriteAll(int fd, const void* buf, size_t n, uint64_t ofs) {
  auto* p = static_cast<const unsigned char*>(buf);
  while (n > 0) {
    ssize_t put = pwrite(fd, p, n, (off_t)ofs);
    // Must precede the failure test below, which would take the interrupted call's -1 for an
    // error.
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

bool WriteAll(int fd, const void* buf, size_t n) {
  auto* p = static_cast<const unsigned char*>(buf);
  while (n > 0) {
    ssize_t put = write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write of 0 bytes sets no errno, so callers get a reason here.
      if (put == 0) errno = ENOSPC;
      return false;
    }
    p += put;
    n -= (size_t)put;
  }
  return true;
}
