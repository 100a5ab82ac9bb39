// Counting a Squish area straight from its index and lastread files, without
// opening the base.
//
// .sqi: 12-byte little-endian records, one per message in number order:
//   0  u32  frame offset (unused here)
//   4  u32  UMSGID; 0 in a record that holds no message
//   8  u32  name hash of `to`; top bit set when the message was received
// .sql: u32 UMSGIDs, one per user slot.
//
// A tosser may be writing either file while we read it: the length is taken
// once, at most that many bytes are read, and what was really read decides.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "msgapi/squish_base.h"

namespace {

// A kill leaves this uid in the vacated record at the end of the index; no
// real message can carry it, so it ends the valid records like 0 does.
constexpr uint32_t kVacatedUid = 0xFFFFFFFFu;

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// Reads records in chunks so that an index of any size costs a fixed buffer.
struct IndexReader {
  int fd = -1;
  uint64_t left = 0;  // bytes still to read of the length taken at the start
  unsigned char buf[kSqIdxSize * 5461];
  size_t len = 0;
  size_t pos = 0;
  bool broken = false;  // a read failed or ended inside a record

  // Next record's uid and hash; false at the end (or when broken).
  bool Next(uint32_t* uid, uint32_t* hash) {
    if (pos == len && !Fill()) return false;
    SqIdx r;
    DecodeSqIdx(buf + pos, &r);
    *uid = r.umsgid;
    *hash = r.hash;
    pos += kSqIdxSize;
    return true;
  }

  bool Fill() {
    len = pos = 0;
    while (left > 0 && len < sizeof buf) {
      size_t want = sizeof buf - len;
      if (want > left) want = (size_t)left;
      ssize_t got = ReadSome(fd, buf + len, want);
      if (got < 0) {
        broken = true;
        return false;
      }
      if (got == 0) {
        left = 0;
        break;
      }
      len += (size_t)got;
      left -= (uint64_t)got;
    }
    if (len % kSqIdxSize != 0) {
      // The file shrank while we read it: what we got does not end on a
      // record, so the whole index counts as unusable.
      broken = true;
      return false;
    }
    return len > 0;
  }
};

// The name in the data file's case is the common one and costs one open; the
// other case is looked for only when that fails.
int OpenBeside(const std::string& base, const char* lowerExt) {
  std::string lower = base + lowerExt;
  int fd = open(lower.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT) return fd;
  std::string other = SquishFileName(base, lowerExt);
  return other == lower ? -1 : open(other.c_str(), O_RDONLY | O_CLOEXEC);
}

UMSGID ReadSlot(const std::string& base, word slot) {
  Fd sql;
  sql.fd = OpenBeside(base, ".sql");
  if (sql.fd < 0) return 0;
  unsigned char b[4];
  return PreadSome(sql.fd, b, sizeof b, (uint64_t)slot * 4) == (ssize_t)sizeof b ? GetLe32(b) : 0;
}

bool Usable(uint32_t uid) { return uid != 0 && uid != kVacatedUid; }

}  // namespace

void SquishCountIndex(const std::string& base, word slot, const std::vector<dword>* hashes,
                      SquishQuickCount* count) {
  *count = SquishQuickCount{};
  IndexReader in;
  Fd sqi;
  in.fd = sqi.fd = OpenBeside(base, ".sqi");
  if (in.fd < 0) return;
  struct stat st;
  if (fstat(in.fd, &st) != 0 || st.st_size <= 0) return;
  if ((uint64_t)st.st_size % kSqIdxSize != 0) return;
  in.left = (uint64_t)st.st_size;

  const UMSGID lastreadId = ReadSlot(base, slot);
  std::vector<UMSGID> found;

  uint32_t uid = 0, hash = 0;
  bool have = in.Next(&uid, &hash);
  int32_t i = 0;
  // First pass: the records up to and including the lastread message.
  uint32_t previous = uid - 1;
  while (have && Usable(uid) && uid <= lastreadId) {
    if (previous >= uid) {
      count->highMsg = count->lastRead = i;
      return;
    }
    previous = uid;
    ++i;
    have = in.Next(&uid, &hash);
  }
  const int32_t lastRead = i;
  // Second pass: the new messages, while the ids keep rising.
  uint32_t highest = lastreadId;
  while (have && Usable(uid) && uid > highest) {
    highest = uid;
    if (hashes && std::find(hashes->begin(), hashes->end(), hash) != hashes->end()) found.push_back(uid);
    ++i;
    have = in.Next(&uid, &hash);
  }
  if (in.broken) return;
  count->lastRead = lastRead;
  count->highMsg = count->msgCount = i;
  count->lowMsg = 1;
  count->toNames = std::move(found);
}
