// Zeroing the index records beyond the last message of an area that shrank,
// so that the direct count stops where the messages end.
//
// Exclusion is the one the tools on this platform agree on: the area lock on
// byte 0 of the data file. While we hold it no tosser can add a message, and
// the header's num_msg (u32 at offset 4 of the .sqd) tells where the real
// records end, so a message added since the visit counted is never zeroed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "store/store.h"

namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

bool LockByteZero(int fd, short type) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  while (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

void RepairSquishIndex(Area* area) {
  if (area->highMsg < 0) return;
  Fd index, data;
  index.fd = open(SquishFileName(area->path, ".sqi").c_str(), O_RDWR | O_CLOEXEC);
  if (index.fd < 0) return;
  data.fd = open(SquishFileName(area->path, ".sqd").c_str(), O_RDWR | O_CLOEXEC);
  if (data.fd < 0) return;
  if (!LockByteZero(data.fd, F_WRLCK)) return;

  unsigned char head[8];
  off_t keep = -1;
  if (pread(data.fd, head, sizeof head, 0) == (ssize_t)sizeof head) {
    uint32_t numMsg = (uint32_t)head[4] | (uint32_t)head[5] << 8 | (uint32_t)head[6] << 16 |
                      (uint32_t)head[7] << 24;
    keep = (off_t)(numMsg > (uint32_t)area->highMsg ? numMsg : (uint32_t)area->highMsg) * 12;
  }
  struct stat st;
  if (keep >= 0 && fstat(index.fd, &st) == 0 && st.st_size > keep) {
    // Zeroes in place rather than a truncate: a reader that took the old
    // length reads ended records, never a hole past the end.
    std::vector<char> zeros(64 * 1024, 0);
    off_t at = keep;
    while (at < st.st_size) {
      size_t n = zeros.size();
      if ((off_t)n > st.st_size - at) n = (size_t)(st.st_size - at);
      ssize_t put = pwrite(index.fd, zeros.data(), n, at);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) break;
      at += put;
    }
  }
  LockByteZero(data.fd, F_UNLCK);
}
