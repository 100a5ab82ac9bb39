// Counting a Squish area straight from its index and lastread files, without
// opening the base through the library.
//
// .sqi: 12-byte little-endian records, one per message in number order:
//   0  u32  frame offset (unused here)
//   4  u32  UMSGID; 0 in a record that holds no message
//   8  u32  name hash of `to`; top bit set when the message was received
// .sql: u32 UMSGIDs, one per user slot; ours at squishOffset * 4.
//
// A tosser may be writing either file while we read it: the length is taken
// once, at most that many bytes are read, and what was really read decides.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

#include "areas/areas.h"
#include "store/store.h"

namespace {

constexpr size_t kRecordSize = 12;
// A kill leaves this uid in the vacated record at the end of the index; no
// real message can carry it, so it ends the valid records like 0 does.
constexpr uint32_t kVacatedUid = 0xFFFFFFFFu;

uint32_t Le32(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Reads records in chunks so that an index of any size costs a fixed buffer.
struct IndexReader {
  int fd = -1;
  uint64_t left = 0;  // bytes still to read of the length taken at the start
  unsigned char buf[kRecordSize * 5461];
  size_t len = 0;
  size_t pos = 0;
  bool broken = false;  // a read failed or ended inside a record

  ~IndexReader() {
    if (fd >= 0) close(fd);
  }

  // Next record's uid and hash; false at the end (or when broken).
  bool Next(uint32_t* uid, uint32_t* hash) {
    if (pos == len && !Fill()) return false;
    *uid = Le32(buf + pos + 4);
    *hash = Le32(buf + pos + 8);
    pos += kRecordSize;
    return true;
  }

  bool Fill() {
    len = pos = 0;
    while (left > 0 && len < sizeof buf) {
      size_t want = sizeof buf - len;
      if (want > left) want = (size_t)left;
      ssize_t got = read(fd, buf + len, want);
      if (got < 0 && errno == EINTR) continue;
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
    if (len % kRecordSize != 0) {
      // The file shrank while we read it: what we got does not end on a
      // record, so the whole index counts as unusable.
      broken = true;
      return false;
    }
    return len > 0;
  }
};

// The lower-case name is the common case and costs one open; the other case
// is looked for only when that fails.
int OpenBeside(const std::string& base, const char* lowerExt) {
  std::string lower = base + lowerExt;
  int fd = open(lower.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT) return fd;
  std::string other = SquishFileName(base, lowerExt);
  return other == lower ? -1 : open(other.c_str(), O_RDONLY | O_CLOEXEC);
}

UMSGID ReadOwnSlot(const Area* area) {
  int fd = OpenBeside(area->path, ".sql");
  if (fd < 0) return 0;
  unsigned char b[4];
  ssize_t got;
  do {
    got = pread(fd, b, sizeof b, (off_t)settings.squishOffset * 4);
  } while (got < 0 && errno == EINTR);
  close(fd);
  return got == (ssize_t)sizeof b ? Le32(b) : 0;
}

void ResetCounts(Area* area) {
  area->lastRead = area->msgCount = area->highMsg = area->lowMsg = 0;
}

bool Usable(uint32_t uid) { return uid != 0 && uid != kVacatedUid; }

}  // namespace

void CountSquishIndex(Area* area, bool personal, std::vector<UMSGID>* mine) {
  ResetCounts(area);
  area->scanned = 1;

  IndexReader in;
  in.fd = OpenBeside(area->path, ".sqi");
  if (in.fd < 0) return;
  struct stat st;
  if (fstat(in.fd, &st) != 0 || st.st_size <= 0) return;
  if ((uint64_t)st.st_size % kRecordSize != 0) return;
  in.left = (uint64_t)st.st_size;

  const UMSGID lastreadId = ReadOwnSlot(area);
  std::vector<UMSGID> found;

  uint32_t uid = 0, hash = 0;
  bool have = in.Next(&uid, &hash);
  int32_t i = 0;
  // First pass: the records up to and including the lastread message.
  uint32_t previous = uid - 1;
  while (have && Usable(uid) && uid <= lastreadId) {
    if (previous >= uid) {
      area->highMsg = area->lastRead = i;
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
    if (personal) {
      for (const NameEntry& n : settings.names) {
        if (n.name.empty()) break;
        if (n.hash == hash) {
          found.push_back(uid);
          break;
        }
      }
    }
    ++i;
    have = in.Next(&uid, &hash);
  }
  if (in.broken) return;
  area->lastRead = lastRead;
  area->highMsg = area->msgCount = i;
  area->lowMsg = 1;
  if (mine) *mine = std::move(found);
}

bool CountSquishArea(Area* area, bool personal) {
  std::vector<UMSGID> mine;
  CountSquishIndex(area, personal, &mine);
  if (mine.empty()) return false;
  MSGA* handle = MsgOpenArea(area->path.c_str(), MSGAREA_CRIFNEC, area->baseType);
  if (!handle) return false;
  bool escaped = false;
  for (UMSGID id : mine) {
    if (ShowPersonalMessage(handle, area, id)) {
      escaped = true;
      break;
    }
  }
  MsgCloseArea(handle);
  return escaped;
}
