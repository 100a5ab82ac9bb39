// The .jlr lastread records of a JAM base, and the start-up count read
// straight from .jdx and .jlr without opening the base.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "msgapi/jam_base.h"

namespace {

// A missing, unreadable or empty file gives an empty vector, so callers cannot tell these cases
// apart.
std::vector<unsigned char> ReadWhole(const std::string& path) {
  std::vector<unsigned char> out;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    out.resize((size_t)st.st_size);
    ssize_t got = PreadSome(fd, out.data(), out.size(), 0);
    // Cuts the buffer to what was read, in case the file shrank after fstat.
    out.resize(got > 0 ? (size_t)got : 0);
  }
  close(fd);
  return out;
}

// The record of the user: the one whose CRC is the name's; of several, the
// one that also has the user's id.
long FindRecord(const std::vector<unsigned char>& jlr, dword crc, dword user_id, JamLastread* found) {
  // Result is a record index, not a byte offset; -1 leaves found untouched. The first CRC match is
  // only a fallback: if records 0 and 2 match the CRC and only 2 has the id, 0 is taken first and
  // then replaced by 2.
  long best = -1;
  for (size_t i = 0; i + kJamLrSize <= jlr.size(); i += kJamLrSize) {
    JamLastread r;
    DecodeJamLastread(jlr.data() + i, &r);
    if (r.user_crc != crc) continue;
    if (best < 0 || r.user_id == user_id) {
      best = (long)(i / kJamLrSize);
      *found = r;
      if (r.user_id == user_id) break;
    }
  }
  return best;
}

bool LockJhr(int fd) {
  bool busy = false;
  for (long waited = 0; !MsgLockByte(fd, F_WRLCK, &busy); waited += 20) {
    // Only a busy lock is retried; other failures return at once. With a limit of 100 ms the tries
    // come at 0, 20, 40, 60, 80 and 100.
    if (!busy || waited >= jamLockWaitMs) return false;
    struct timespec ts = {0, 20 * 1000000L};
    nanosleep(&ts, nullptr);
  }
  return true;
}

}  // namespace

bool JamReadLastread(const std::string& base, const char* name, dword user_id, JamLastread* out) {
  *out = JamLastread{};
  std::vector<unsigned char> jlr = ReadWhole(base + ".jlr");
  return FindRecord(jlr, JamCrc(name, strlen(name)), user_id, out) >= 0;
}

int JamWriteLastread(const std::string& base, const char* name, dword user_id, UMSGID last) {
  // Under the base's lock, as the tools that write .jlr hold it; only our
  // record is written, in place, or appended when there is none.
  int jhr = open((base + ".jhr").c_str(), O_RDWR | O_CLOEXEC);
  if (jhr < 0) return msgapierr = errno == ENOENT ? MERR_NOENT : MERR_BADF, -1;
  if (!LockJhr(jhr)) {
    close(jhr);
    return msgapierr = MERR_SHARE, -1;
  }
  int rc = -1;
  int fd = open((base + ".jlr").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    msgapierr = MERR_NODS;
  } else {
    std::vector<unsigned char> jlr;
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
      jlr.resize((size_t)st.st_size);
      ssize_t got = PreadSome(fd, jlr.data(), jlr.size(), 0);
      jlr.resize(got > 0 ? (size_t)got : 0);
    }
    dword crc = JamCrc(name, strlen(name));
    JamLastread r;
    long at = FindRecord(jlr, crc, user_id, &r);
    if (at < 0) {
      r = JamLastread{crc, user_id, 0, 0};
      // Rounds up so that a partial last record is not overwritten and records stay aligned: 40
      // bytes give index 3, offset 48.
      at = (long)((jlr.size() + kJamLrSize - 1) / kJamLrSize);
    }
    r.last_read = last;
    // high_read only rises, while last_read may move back.
    if (last > r.high_read) r.high_read = last;
    unsigned char raw[kJamLrSize];
    EncodeJamLastread(r, raw);
    rc = PwriteAll(fd, raw, sizeof raw, (uint64_t)at * kJamLrSize) ? 0 : (msgapierr = MERR_NODS, -1);
    close(fd);
  }
  close(jhr);  // drops the lock
  return rc;
}

// Counts without taking the lock. A record is live here by its index entry alone; message headers
// are not read. Without a valid base header the count stays at its defaults.
void JamCountIndex(const std::string& base, const char* name, dword user_id,
                   const std::vector<dword>* crcs, JamQuickCount* count) {
  *count = JamQuickCount{};
  std::vector<unsigned char> idx = ReadWhole(base + ".jdx");
  std::vector<unsigned char> head(kJamBaseSize);
  int fd = open((base + ".jhr").c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = fd >= 0 && PreadAll(fd, head.data(), head.size(), 0) && JamSignatureOk(head.data());
  if (fd >= 0) close(fd);
  if (!ok) return;
  JamBase b;
  DecodeJamBase(head.data(), &b);
  JamLastread lr;
  // With no name or no lastread record, last stays 0.
  dword last = 0;
  if (name && JamReadLastread(base, name, user_id, &lr)) last = lr.last_read;
  dword n = 0;
  for (size_t i = 0; i + kJamIdxSize <= idx.size(); i += kJamIdxSize) {
    JamIdx ix;
    DecodeJamIdx(idx.data() + i, &ix);
    if (ix.hdr_offset == kJamNone) continue;
    ++n;
    // Empty records use up a uid but no message number: with base_msg_num 1 and records live,
    // empty, live, the third is uid 3 but message 2.
    dword uid = b.base_msg_num + (dword)(i / kJamIdxSize);
    // lastRead ends as the number of the last live message at or below last, even if last itself
    // is gone: in that example, last 2 gives 1.
    if (uid <= last) count->lastRead = (int32_t)n;
    else if (crcs)
      for (dword c : *crcs)
        if (c == ix.user_crc) {
          // Takes uids, not message numbers, and only of messages above last; the break keeps a
          // uid from being listed twice when crcs repeats a value.
          count->toNames.push_back(uid);
          break;
        }
  }
  count->msgCount = count->highMsg = (int32_t)n;
  count->lowMsg = n > 0 ? 1 : 0;
}
