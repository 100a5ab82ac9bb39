// The area lock shared with the tosser and the packer: an exclusive
// open-file-description lock on byte 0 of the .sqd. OFD locks conflict with
// the classic record locks the other tools take, and unlike those they are not
// dropped when some other descriptor of the file is closed.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "msgapi/squish_base.h"

// Longest wait for the lock before an internal update gives up.
long squishLockWaitMs = 5000;
// How long a packer's new index may lie under its temporary name before the
// packer is taken for dead.
long squishPackGapMs = 2000;

namespace {

// The identities of the open files, read once per opening.
bool KnowIds(SquishArea* a) {
  if (a->ids_known) return true;
  struct stat st, ist;
  if (fstat(a->sqd, &st) != 0 || fstat(a->sqi, &ist) != 0) return false;
  a->dev = st.st_dev;
  a->ino = st.st_ino;
  a->sqi_dev = ist.st_dev;
  a->sqi_ino = ist.st_ino;
  a->ids_known = true;
  return true;
}

// Something that is not a file (a directory) in place of the .sqd: the base
// is gone, not half-way through a pack.
bool NoFileAtPath(const SquishArea* a) {
  struct stat st;
  return stat(a->sqd_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// True when the .sqd at the path is still the file we have open.
bool SameFile(SquishArea* a) {
  struct stat st;
  if (stat(a->sqd_path.c_str(), &st) != 0 || !KnowIds(a)) return true;  // gone: keep what we have
  return st.st_dev == a->dev && st.st_ino == a->ino;
}

// True when the .sqi at the path is the index we have open. With the .sqd
// replaced, this means a packer has put its new data file in place but not
// yet its index: the new data file with the old index would send every
// lookup to offsets of the other file.
bool IndexNotYetReplaced(SquishArea* a) {
  struct stat st;
  return stat(a->sqi_path.c_str(), &st) == 0 && KnowIds(a) && st.st_dev == a->sqi_dev &&
         st.st_ino == a->sqi_ino;
}

// Our .sqd is the one at the path but our .sqi is not: the pair was opened
// between a packer's two renames. Everything written to this index would be
// lost with it.
bool IndexLeftBehind(SquishArea* a) {
  struct stat st;
  if (stat(a->sqi_path.c_str(), &st) != 0 || !KnowIds(a)) return false;
  return !(st.st_dev == a->sqi_dev && st.st_ino == a->sqi_ino) && SameFile(a);
}

// A packer renames <base>_tmp.sqd and then <base>_tmp.sqi over the base.
// In between, the new .sqd and the old .sqi at the paths look like any pair
// to a handle that had neither open; the new index still under its temporary
// name tells.
bool PackHalfDone(const SquishArea* a) {
  std::string tmp = a->sqd_path.substr(0, a->sqd_path.size() - 4) + "_tmp";
  std::string ext = a->sqi_path.substr(a->sqi_path.size() - 4);
  struct stat st;
  return stat((tmp + ext).c_str(), &st) == 0 &&
         stat((tmp + a->sqd_path.substr(a->sqd_path.size() - 4)).c_str(), &st) != 0;
}

long NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

void SyncArea(MSGA* area) {
  SquishArea* a = SqOf(area);
  area->num_msg = a->hdr.num_msg;
  area->high_msg = a->hdr.num_msg;
  if (area->cur_msg > area->num_msg) area->cur_msg = area->num_msg;
  // Limits the caller has not touched follow the base; changed ones wait for
  // the close to be written.
  if (area->max_msg == a->seen_max) area->max_msg = a->hdr.max_msg;
  if (area->skip_msg == a->seen_skip) area->skip_msg = a->hdr.skip_msg;
  if (area->keep_days == a->seen_keep) area->keep_days = a->hdr.keep_days;
  a->seen_max = a->hdr.max_msg;
  a->seen_skip = a->hdr.skip_msg;
  a->seen_keep = a->hdr.keep_days;
}

}  // namespace

namespace {

int OpenForUpdate(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  // Read-only files (also immutable ones, which refuse the superuser) are
  // read; a write to them then fails at the lock.
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd;
}

// The path with the other case of its three-letter extension.
std::string OtherCase(const std::string& path) {
  std::string other = path;
  for (size_t i = other.size() - 3; i < other.size(); ++i) {
    char& c = other[i];
    c = (c >= 'a' && c <= 'z') ? (char)(c - 32) : (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c;
  }
  return other;
}

}  // namespace

bool SqOpenFiles(SquishArea* a, int sqd) {
  if (sqd < 0) sqd = OpenForUpdate(a->sqd_path);
  if (sqd < 0) {
    msgapierr = errno == ENOENT ? MERR_NOENT : MERR_BADF;
    return false;
  }
  // Whatever case the data file has, the index is looked for in it first.
  int sqi = OpenForUpdate(a->sqi_path);
  if (sqi < 0 && errno == ENOENT) {
    std::string other = OtherCase(a->sqi_path);
    sqi = OpenForUpdate(other);
    if (sqi >= 0) a->sqi_path = other;
    else errno = ENOENT;
  }
  if (sqi < 0) {
    msgapierr = errno == ENOENT ? MERR_NOENT : MERR_BADF;
    close(sqd);
    return false;
  }
  // Files opened in place of others: their uids are another numbering.
  if (a->sqd >= 0) ++a->epoch;
  SqCloseFiles(a);
  a->sqd = sqd;
  a->sqi = sqi;
  a->ids_known = false;
  a->pair_checked = false;
  a->just_opened = true;
  a->sqd_size = 0;
  a->sqi_records = -1;
  a->idx_cache.clear();
  a->appended_frame = 0;
  memset(a->hdr_raw, 0, sizeof a->hdr_raw);
  return true;
}

uint64_t SqIndexRecords(SquishArea* a) {
  if (a->sqi_records < 0) a->sqi_records = (int64_t)(SqFileSize(a->sqi) / kSqIdxSize);
  return (uint64_t)a->sqi_records;
}

void SqCloseFiles(SquishArea* a) {
  if (a->sqd >= 0) close(a->sqd);
  if (a->sqi >= 0) close(a->sqi);
  a->sqd = a->sqi = -1;
}

// A packer renames its new files over the base, which leaves our open file
// without a name: one fstat tells, without walking the path.
bool Unlinked(const SquishArea* a) {
  struct stat st;
  return fstat(a->sqd, &st) == 0 && st.st_nlink == 0;
}

static bool IndexUnlinked(const SquishArea* a) {
  struct stat st;
  return fstat(a->sqi, &st) == 0 && st.st_nlink == 0;
}

bool SqRefresh(MSGA* area) {
  SquishArea* a = SqOf(area);
  // While we hold the lock, the header we read after taking it stays valid.
  if (a->lock_depth > 0 && a->fresh_under_lock) return true;
  long now = SqNowUs();
  // Operations in quick succession (a walk over every header) share one read
  // of the header: another program's change lands a moment later for us.
  if (a->lock_depth == 0 && a->refreshed_gen == squishWriteGen && now >= a->refreshed_us &&
      now - a->refreshed_us < 1000)
    return true;
  a->win.clear();
  // Until the pack is complete the old pair of files is read as it was.
  if (a->lock_depth == 0 && !a->just_opened &&
      ((Unlinked(a) && !SameFile(a) && !IndexNotYetReplaced(a)) ||
       (IndexUnlinked(a) && IndexLeftBehind(a))) &&
      !SqOpenFiles(a))
    return false;
  unsigned char raw[kSqBaseSize];
  if (!SqRead(a->sqd, raw, sizeof raw, 0)) {
    msgapierr = MERR_BADF;
    return false;
  }
  if (memcmp(raw, a->hdr_raw, sizeof raw) != 0) {
    SqBase b;
    DecodeSqBase(raw, &b);
    if (!SqBaseUsable(b)) {
      msgapierr = MERR_BADF;
      return false;
    }
    a->hdr = b;
    memcpy(a->hdr_raw, raw, sizeof raw);
    a->idx_cache.clear();
    a->sqi_records = -1;
  }
  SyncArea(area);
  a->just_opened = false;
  if (a->lock_depth > 0) a->fresh_under_lock = true;
  a->refreshed_us = now;
  a->refreshed_gen = squishWriteGen;
  return true;
}

bool SqWriteHeader(MSGA* area) {
  SquishArea* a = SqOf(area);
  unsigned char raw[kSqBaseSize];
  EncodeSqBase(a->hdr, raw);
  SqPutNotes(a, raw);
  if (!SqWrite(a->sqd, raw, sizeof raw, 0)) {
    SqWriteFailed();
    memset(a->hdr_raw, 0, sizeof a->hdr_raw);  // re-read next time
    a->fresh_under_lock = false;
    a->appended_frame = 0;
    return false;
  }
  memcpy(a->hdr_raw, raw, sizeof raw);
  SyncArea(area);
  return true;
}

bool SqLock(MSGA* area, bool wait) {
  SquishArea* a = SqOf(area);
  if (a->lock_depth > 0) {
    ++a->lock_depth;
    if (SqRefresh(area)) return true;
    --a->lock_depth;
    return false;
  }
  long deadline = NowMs() + squishLockWaitMs;
  auto pause = [](long ms) {
    struct timespec t = {0, ms * 1000000L};
    nanosleep(&t, nullptr);
  };
  for (;;) {
    bool busy = false;
    if (!a->pair_checked && !SameFile(a)) {
      if (NoFileAtPath(a)) return msgapierr = MERR_NOENT, false;
      // Half-way through a pack: wait for the index like for a lock, and
      // take the files as they are once the wait is over.
      if (IndexNotYetReplaced(a) && wait && NowMs() < deadline) {
        pause(2);
        continue;
      }
      if (IndexNotYetReplaced(a) && !wait) return msgapierr = MERR_SHARE, false;
      if (!SqOpenFiles(a)) return false;
    }
    if (MsgLockByte(a->sqd, F_WRLCK, &busy)) {
      if (a->pair_checked) {
        // A pair checked before stays valid for as long as its data file
        // has a name: a packer replacing it leaves ours without one.
        if (!Unlinked(a)) {
          a->lock_depth = 1;
          a->fresh_under_lock = false;
          a->appended_frame = 0;
          if (SqRefresh(area)) return SqFinishNoted(area), true;
          a->lock_depth = 0;
          MsgLockByte(a->sqd, F_UNLCK, &busy);
          return false;
        }
        a->pair_checked = false;
        MsgLockByte(a->sqd, F_UNLCK, &busy);
        continue;
      }
      // A packer may have renamed new files over the base while we waited:
      // a lock on the old file guards nothing.
      if (!SameFile(a)) {
        MsgLockByte(a->sqd, F_UNLCK, &busy);
        continue;
      }
      // The index is checked only now, with the lock held: a packer that
      // renamed its files while we opened ours may have left us the new
      // .sqd with the old .sqi.
      if (IndexLeftBehind(a)) {
        MsgLockByte(a->sqd, F_UNLCK, &busy);
        if (!SqOpenFiles(a)) return false;
        continue;
      }
      if (PackHalfDone(a)) {
        // A packer renames its two files moments apart: while its new index
        // is fresh, it is waited for like a lock. One that has lain there
        // longer was left by a packer that died, and is ours to finish.
        if (SqTempIndexRecent(a, squishPackGapMs) && NowMs() < deadline) {
          MsgLockByte(a->sqd, F_UNLCK, &busy);
          if (!wait) return msgapierr = MERR_SHARE, false;
          pause(2);
          continue;
        }
        bool finished = SqFinishHalfPack(a);
        MsgLockByte(a->sqd, F_UNLCK, &busy);
        if (!finished || !SqOpenFiles(a)) return false;
        continue;
      }
      // Deleted and not yet replaced: what we would write here is lost.
      if (Unlinked(a)) {
        MsgLockByte(a->sqd, F_UNLCK, &busy);
        if (!wait || NowMs() >= deadline) return msgapierr = MERR_NOENT, false;
        pause(2);
        continue;
      }
      a->pair_checked = true;
      // The header is read again now that nobody can change it; cached index
      // records go with it when it changed.
      a->lock_depth = 1;
      a->fresh_under_lock = false;
      a->appended_frame = 0;
      if (SqRefresh(area)) return SqFinishNoted(area), true;
      a->lock_depth = 0;
      MsgLockByte(a->sqd, F_UNLCK, &busy);
      return false;
    }
    if (!busy) {
      msgapierr = MERR_NOLOCK;
      return false;
    }
    if (!wait || NowMs() >= deadline) {
      msgapierr = MERR_SHARE;
      return false;
    }
    pause(5);
  }
}

void SqUnlock(MSGA* area) {
  SquishArea* a = SqOf(area);
  if (a->lock_depth == 0) return;
  if (--a->lock_depth > 0) return;
  a->fresh_under_lock = false;
  a->appended_frame = 0;
  bool busy = false;
  MsgLockByte(a->sqd, F_UNLCK, &busy);
}

bool SquishHold(MSGA* area) { return SqOf(area) && SqLock(area, true); }
void SquishRelease(MSGA* area) { SqUnlock(area); }
dword SquishEpoch(MSGA* area) {
  if (!SqOf(area)) return 0;
  // Asked before acting on a held uid: look at the files now, not at the
  // header read a moment ago.
  SqOf(area)->refreshed_us = -1000000;
  SqRefresh(area);
  return SqOf(area)->epoch;
}

int SquishLock(MSGA* area) {
  SquishArea* a = SqOf(area);
  if (!a) return msgapierr = MERR_BADH, -1;
  if (a->user_lock) return 0;
  if (!SqLock(area, false)) return -1;
  a->user_lock = true;
  return 0;
}

int SquishUnlock(MSGA* area) {
  SquishArea* a = SqOf(area);
  if (!a) return msgapierr = MERR_BADH, -1;
  if (!a->user_lock) return 0;
  a->user_lock = false;
  SqUnlock(area);
  return 0;
}
