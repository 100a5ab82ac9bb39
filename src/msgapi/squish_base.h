// State of an open Squish area and message, and the steps the operations
// share: file I/O at explicit offsets, the area lock, header refresh, index
// records, frame checks, chain edits.
#pragma once

#include <sys/types.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "msgapi/formats.h"
#include "msgapi/squish_format.h"

// Index records kept in memory: read a block at a time as they are needed,
// so that a look at a few messages of a large area reads only their blocks.
// They lie in one array, record n at place n - 1 (pages never read take no
// memory), so that a kill moves the tail with one read and one write.
struct SqIdxBlocks {
  static constexpr dword kRecords = 512;  // 6 KB of the file a block
  std::vector<uint16_t> counts;           // records block (n - 1) / kRecords holds
  void clear() { counts.clear(); }
  // The kept record n (1-based), null when it is not kept.
  SqIdx* Find(dword n) {
    size_t b = (n - 1) / kRecords, i = (n - 1) % kRecords;
    return n > 0 && b < counts.size() && i < counts[b] ? places_.get() + (n - 1) : nullptr;
  }
  // Records n and after are no longer known.
  void DropFrom(dword n) {
    size_t b = n > 0 ? (n - 1) / kRecords : 0;
    if (b < counts.size()) counts.resize(b);
  }
  // The place of record n (1-based), with room made for records 1..last.
  SqIdx* Place(dword n, uint64_t last);

 private:
  struct Free {
    void operator()(SqIdx* p) const { free(p); }
  };
  std::unique_ptr<SqIdx, Free> places_;
  uint64_t room_ = 0;
};

// A change under way (squish_replace.cpp): message n, uid, moves from
// old_frame into new_frame. While new_frame is not 0 every header we write
// carries the note in its reserved bytes.
struct SqChangeNote {
  dword n = 0;
  UMSGID uid = 0;
  dword old_frame = 0;
  dword new_frame = 0;
};

// A frame being taken from the middle of the free chain (squish_write.cpp):
// the frames before and after it are linked to each other.
struct SqTakeNote {
  dword frame = 0;
  dword prev_frame = 0;
  dword next_frame = 0;
};

struct SquishArea {
  std::string sqd_path;
  std::string sqi_path;
  int sqd = -1;
  int sqi = -1;
  dev_t dev = 0;  // identity of the open .sqd, to notice a packer's new files
  ino_t ino = 0;
  dev_t sqi_dev = 0;  // and of the open .sqi: a pack replaces both files
  ino_t sqi_ino = 0;
  dword epoch = 0;  // times the open files were given up for new ones
  // The identities above are read from the open files when first needed.
  bool ids_known = false;
  // The open pair has been checked against the paths under the lock (a
  // packer between its two renames can leave a pair that does not belong
  // together); after that, a lock needs only to see that the .sqd is still
  // linked.
  bool pair_checked = false;
  // Opened moments ago: the first header read needs no check for new files.
  bool just_opened = false;
  // The header has been read since the lock was taken: nobody else can
  // change it while we hold the lock.
  bool fresh_under_lock = false;
  // The frame our last append wrote while the header stays fresh under the
  // lock: a message frame, which the next append links after without
  // reading it again. 0 when not known.
  dword appended_frame = 0;
  // Records in the .sqi file as last seen, -1 when not known; kept while
  // the header stays as read.
  int64_t sqi_records = -1;
  SqBase hdr;
  uint64_t sqd_size = 0;  // last size seen; re-read when a frame seems to pass it
  unsigned char hdr_raw[kSqBaseSize] = {};
  int lock_depth = 0;   // nested internal takes; the OFD lock is held while > 0
  bool user_lock = false;
  int open_msgs = 0;
  // Limits as last seen in the base, to tell whether the caller changed them.
  dword seen_max = 0, seen_skip = 0;
  word seen_keep = 0;
  // When the header was last read, and the count of our own writes then: a
  // reader's operation within a millisecond of the last read, with no write
  // of ours since, works on the base as it was then.
  long refreshed_us = -1000000;
  unsigned long refreshed_gen = 0;
  // Read-ahead of the data file for readers, dropped at every header read
  // and by any write of ours.
  std::vector<unsigned char> win;
  uint64_t win_ofs = 0;
  unsigned long win_gen = 0;
  // The header read just after the window was the one in hdr_raw.
  bool win_checked = false;
  // Index records read so far, in blocks, valid while the base header stays
  // as in hdr_raw.
  SqIdxBlocks idx_cache;
  // The change this handle is making, or the free frame it is taking,
  // written with every header (squish_note.cpp).
  SqChangeNote change;
  SqTakeNote take;
};

struct SquishMsg {
  dword frame = 0;     // frame offset, 0 for a new message not yet allocated
  SqFrame fh;
  unsigned char xmsg[kSqXmsgSize] = {};  // the header as read at open
  UMSGID uid = 0;
  bool create = false;
  bool written = false;
  bool failed = false;
  // Replacing an existing message: the frame it had.
  dword old_frame = 0;
};

inline SquishArea* SqOf(MSGA* area) { return static_cast<SquishArea*>(area->impl); }
inline SquishMsg* SqOf(MSGH* msg) { return static_cast<SquishMsg*>(msg->impl); }

// Longest wait in milliseconds for the area lock before an update fails.
extern long squishLockWaitMs;

// Count of writes to any base by this process.
extern unsigned long squishWriteGen;
long SqNowUs();

// Whole-buffer I/O; false on any error or short transfer.
bool SqRead(int fd, void* buf, size_t n, uint64_t ofs);
bool SqWrite(int fd, const void* buf, size_t n, uint64_t ofs);
// Sets msgapierr from errno after a failed write (MERR_NODS).
void SqWriteFailed();
uint64_t SqFileSize(int fd);

// Re-reads the base header (reopening first when the files at the path are
// not the open ones and no lock is held). Drops cached index records when the
// header changed. False with msgapierr set when the base is unusable.
bool SqRefresh(MSGA* area);
bool SqWriteHeader(MSGA* area);
// Opens the pair at the paths (the index in either case of its extension);
// with sqd >= 0 that descriptor of the data file is taken instead of opening
// it again.
bool SqOpenFiles(SquishArea* a, int sqd = -1);
// Records in the .sqi file (as last seen while the header is unchanged).
uint64_t SqIndexRecords(SquishArea* a);
// Reads up to n bytes; the count read, -1 on an error.
ssize_t SqReadUpTo(int fd, void* buf, size_t n, uint64_t ofs);
void SqCloseFiles(SquishArea* a);

// The area lock (OFD lock on byte 0 of .sqd). SqLock waits a bounded time and
// refreshes the header after the lock is granted. Nested takes are counted.
bool SqLock(MSGA* area, bool wait);
void SqUnlock(MSGA* area);

// Index record n (1-based). False when it lies beyond the index file.
bool SqGetIdx(MSGA* area, dword n, SqIdx* r);
bool SqPutIdx(MSGA* area, dword n, const SqIdx& r);
// Removing message n (lock held, before num_msg is lowered): the index
// records after it, to the end of the file, move down one place and the last
// is blanked, in the file and in the kept records. SqReadIdxTail reads them
// as the file has them now, never the kept ones (a header rewritten in place
// by another program changes its record's hash without touching the base
// header, so a kept copy may be stale); SqWriteIdxTail writes them. Nothing
// may read the index in between. False with msgapierr set.
struct SqIdxTail {
  bool none = false;     // n lies past the file: nothing to move
  bool inPlace = false;  // read into the kept places n..
  uint64_t records = 0;  // records of the file, as far as it went
  dword count = 0;       // the count once the kill is done
  std::unique_ptr<unsigned char[]> buffer;
  unsigned char* moved = nullptr;  // records n + 1.. and the blank one
};
bool SqReadIdxTail(MSGA* area, dword n, SqIdxTail* tail);
bool SqWriteIdxTail(MSGA* area, dword n, SqIdxTail* tail);
// Number of the record 1..num_msg holding uid, 0 when none.
dword SqFindUid(MSGA* area, UMSGID uid);

bool SqGetFrame(MSGA* area, dword ofs, SqFrame* f);
bool SqPutFrame(MSGA* area, dword ofs, const SqFrame& f);
// Checks a message frame found through the index, also against the real
// size of the data file (a header may claim far more than the file holds,
// and callers size buffers by these lengths); sets msgapierr.
bool SqFrameUsable(MSGA* area, dword ofs, const SqFrame& f);

// A pack cut off between its two renames (squish_half_pack.cpp), found under
// the lock: true when the temporary index changed less than ms ago; the
// replacement finished (the files at the paths then belong together), or
// false with msgapierr set and squishStateText saying what was found and
// what to run.
bool SqTempIndexRecent(const SquishArea* a, long ms);
bool SqFinishHalfPack(SquishArea* a);

// Finishes or undoes what a writer cut off in the middle of a kill or an
// addition left (squish_recover.cpp); does nothing while another program
// holds the area. False (msgapierr and squishStateText set) when the files
// are those of a pack cut off half-way that could not be finished.
bool SqRecoverCutOff(MSGA* area);
// Finishes the update a note in the header names, left by a writer that was
// cut off (squish_recover.cpp): run by the lock as soon as it is granted,
// since a note on disk outside our own update means its writer is gone and
// whatever we write next must not build on its half-done state.
void SqFinishNoted(MSGA* area);

// First free frame, in free-chain order, that can hold `need` bytes; 0 when
// none. Unlinks it from the free chain (lock held).
dword SqTakeFreeFrame(MSGA* area, dword need, SqFrame* got);
// Writes a frame for `data` (XMSG, control information, body; clen bytes
// of control information) linked to prev and next, header and contents in
// one write, where nothing links to it yet: the first free frame that holds
// it (taken from the free chain), else a new one at end_frame, which the
// caller then moves. Returns its offset, 0 on failure (msgapierr set, the
// frame dropped again); *fh gets the frame header written.
dword SqWriteNewFrame(MSGA* area, const std::vector<unsigned char>& data, dword clen, dword prev, dword next,
                      SqFrame* fh);
// Gives up a frame SqWriteNewFrame wrote: a new one's bytes go from the end
// of the file, a taken one returns to the free chain.
void SqDropNewFrame(MSGA* area, dword ofs, const SqFrame& fh);
// Stores `data` (XMSG, control information, body) as the new contents of
// message n, which m opened as old_frame (lock held, header fresh): 0, or -1
// with msgapierr set and the old message as it was.
int SqReplaceLocked(MSGA* area, SquishMsg* m, dword n, const std::vector<unsigned char>& data, dword clen);
// The notes of the updates under way into an encoded base header (nothing
// when none is); the note an encoded header carries (false when none).
void SqPutNotes(const SquishArea* a, unsigned char* hdr);
bool SqGetChangeNote(const unsigned char* hdr, SqChangeNote* c);
bool SqGetTakeNote(const unsigned char* hdr, SqTakeNote* t);
// Finishes a change that the header read under the lock notes, cut off after
// its new frame was written (lock held); false when the files do not hold
// that change (they are left as they are).
bool SqFinishNotedChange(MSGA* area);

// Removes message n (lock held, header fresh).
bool SqKillLocked(MSGA* area, dword n);
// Writes a link of frame ofs: field 4 its next_frame, 8 its prev_frame.
bool SqSetLink(MSGA* area, dword ofs, int field, dword value);
// Appends frame ofs (already unlinked) to the free chain (lock held).
bool SqAddFree(MSGA* area, dword ofs, SqFrame f);
// The neighbours of a frame link back to it; first/last are the chain ends.
bool SqLinksBack(MSGA* area, dword ofs, const SqFrame& f, dword first, dword last);
// Takes a frame, its links found sound by SqLinksBack, out of its chain;
// *first/*last are the chain ends in the header.
bool SqUnlinkFrame(MSGA* area, const SqFrame& f, dword* first, dword* last);
