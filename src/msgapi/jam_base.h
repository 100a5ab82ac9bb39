// State of an open JAM area and message, and the steps the operations share:
// the four files, the lock on byte 0 of .jhr, the list of live messages
// built from the index, the view of a stored message as header, control
// information and body.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <string>
#include <vector>

#include "msgapi/formats.h"
#include "msgapi/jam_format.h"
#include "msgapi/jam_live.h"


// What was seen of the files when the list was built: any change of these
// means another program wrote.
struct JamSeen {
  off_t jhr_size = -1, jdx_size = -1, jdt_size = -1;
  struct timespec jhr_mtime = {}, jdx_mtime = {};
  dword mod_counter = 0, active = 0, base_num = 0;
};

struct JamArea {
  std::string jhr_path, jdt_path, jdx_path, jlr_path;
  int jhr = -1, jdt = -1, jdx = -1;
  bool read_only = false;
  dev_t dev = 0;  // identity of the open .jhr, to notice a packer's new files
  ino_t ino = 0;
  dev_t jdx_dev = 0;
  ino_t jdx_ino = 0;
  dword epoch = 0;  // times the open files were given up for new ones
  bool netmail = false;  // the area type says netmail: addresses become INTL etc.
  bool seen_valid = false;
  JamSeen seen;
  dword base_num = 1;
  JamLiveList live;
  dword damaged = 0;  // entries of live that are damaged
  long refreshed_us = -1000000;
  unsigned long refreshed_gen = 0;
  // Looked at the files since the lock was taken: while we hold it nobody
  // else adds, kills or packs.
  bool fresh_under_lock = false;
  bool jlr_seen = false;  // .jlr is known to exist
  // Read-ahead of .jhr for readers, dropped at every look at the files and
  // by any write of ours.
  std::vector<unsigned char> win;
  uint64_t win_ofs = 0;
  unsigned long win_gen = 0;
  // The same for .jdt (texts are written once and never change in place).
  std::vector<unsigned char> text_win;
  uint64_t text_win_ofs = 0;
  unsigned long text_win_gen = 0;
  // The base header as the look at the files under the lock read it, for the
  // first write after it (any write of ours since makes it stale).
  unsigned char base_raw[kJamBaseSize] = {};
  bool base_fresh = false;
  unsigned long base_gen = 0;
  // Files written under the lock held now (kJamWrote* bits): their sizes and
  // times are taken as seen when it is released.
  unsigned wrote = 0;
  // Files whose size was looked at (or made by us) under the lock held now.
  unsigned sizes_known = 0;
  int lock_depth = 0;
  bool user_lock = false;
  int open_msgs = 0;
};

struct JamMsg {
  JamEntry entry;
  JamHdr hdr;
  std::string sub;     // the subfields as stored
  // Made from the subfields when first asked for (a walk over the headers
  // needs neither).
  bool view_made = false;
  std::string ctrl;    // the control information as shown
  std::string tail;    // SEEN-BY, PATH, Via lines after the text
  dword text_avail = 0;  // bytes of the text that .jdt holds
  std::vector<UMSGID> replies;  // the answers shown in XMSG::replies
  bool create = false;
  bool written = false;
};

inline JamArea* JamOf(MSGA* area) { return static_cast<JamArea*>(area->impl); }
inline JamMsg* JamOf(MSGH* msg) { return static_cast<JamMsg*>(msg->impl); }

// Now as the tools store dates: the local wall-clock time counted as UTC.
dword JamNow();
// A stored date as a stamp (read with gmtime, as the tools do) and back.
SCOMBO JamStamp(dword t);
dword JamFromStamp(SCOMBO s);

// Longest wait in milliseconds for the area lock before an update fails.
extern long jamLockWaitMs;
// Count of writes to any JAM base by this process.
extern unsigned long jamWriteGen;

// Brings the live list up to date with the files (reopening them first when
// a packer replaced them and no lock is held). False with msgapierr set.
bool JamRefresh(MSGA* area, bool force = false);
bool JamOpenFiles(JamArea* a);
// The .jhr at the path is not the open one: a packer put new files there.
bool JamFilesReplaced(JamArea* a);
void JamCloseFiles(JamArea* a);
// The lock (an OFD lock on byte 0 of .jhr, which conflicts with the record
// locks of the other tools). JamLock waits up to jamLockWaitMs when asked
// and brings the list up to date once it holds the lock. Nested takes count.
bool JamLock(MSGA* area, bool wait);
void JamUnlock(MSGA* area);

bool JamReadBase(JamArea* a, unsigned char raw[kJamBaseSize]);
// The base header for a write under the lock: as read when the lock was
// taken when nothing was written since, else read again now.
bool JamBaseForWrite(JamArea* a, unsigned char raw[kJamBaseSize]);
constexpr unsigned kJamWroteJhr = 1, kJamWroteJdx = 2, kJamWroteJdt = 4;
// After our own writes under the lock the list is what we made it: the base
// header we wrote and, at the unlock, the files' sizes and times are taken
// as seen, so that the next look does not read the whole index again.
void JamTakeAsSeen(JamArea* a, const unsigned char* base, unsigned wrote);
void JamTakeFilesAsSeen(JamArea* a);
// n bytes of .jhr at ofs for a reader, through the read-ahead window.
bool JamReadJhr(JamArea* a, void* buf, size_t n, uint64_t ofs);
// Up to n bytes of .jdt at ofs, through its read-ahead window; the count
// read, -1 on an error.
ssize_t JamReadJdt(JamArea* a, void* buf, size_t n, uint64_t ofs);
// Writes the base header with ModCounter + 1 and ActiveMsgs counted from the
// live list (lock held, list fresh).
bool JamWriteBase(MSGA* area, unsigned char raw[kJamBaseSize]);
// The fixed header at ofs; false when it cannot be read.
bool JamReadHdr(JamArea* a, dword ofs, JamHdr* h);
bool JamWriteHdr(JamArea* a, dword ofs, const JamHdr& h);
// Sets msgapierr from errno after a failed write (MERR_NODS).
void JamWriteFailed();
// The entry of message number uid, nullptr when none is live.
const JamEntry* JamFindUid(JamArea* a, UMSGID uid);
// Live, undamaged messages: what ActiveMsgs must say.
dword JamActiveCount(const JamArea* a);

// The view of a message: header fields, control information and the lines
// kept in subfields after the text, as the other readers present them.
// sub: the stored subfields.
void JamToXmsg(const JamHdr& h, const std::string& sub, XMSG* x);
void JamBuildCtrl(const std::string& sub, bool netmail, std::string* ctrl, std::string* tail);
dword JamAttrToMsg(dword jam, dword jam2);
dword JamAttrFromMsg(dword attr, dword keep);
// The subfields and stored text of a message given as header, control
// information and body: kludges and SEEN-BY/PATH/Via lines become
// subfields as hpt stores them, the other lines the text, each ending in CR.
void JamComposeSubfields(const XMSG& x, bool netmail, const std::string& ctrl, const std::string& body,
                         std::vector<JamSubfield>* sf, std::string* text);
// Reads the fixed header and subfields of entry e into m; sets msgapierr.
bool JamLoadMsg(JamArea* a, const JamEntry& e, JamMsg* m);
// Makes m's control information and tail from its subfields, once.
void JamMakeView(const JamArea* a, JamMsg* m);
// The answers to message uid: its first answer and that one's siblings.
std::vector<UMSGID> JamAnswers(JamArea* a, const JamHdr& h);

// Header edits of message n (lock held).
int JamEditHeader(MSGA* area, dword n, const MSGEDIT& edit);
