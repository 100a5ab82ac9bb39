// The message-base library: MSGAPI operations over Squish bases and *.MSG
// directories, and the helpers that callers use for work of their own.
//
// Nothing here talks to the user. Failures are results (-1, a null handle, 0)
// and `msgapierr` says why an area or message open failed.
//
// Files of this folder:
//   msgapi.cpp         the public operations; dispatches to the two formats
//   helpers.cpp        control-info conversion, kludge removal, name hash,
//                      date stamps, trailing-character strip
//   message_key.cpp    finding a shown message again (MSGKEY) and the
//                      operations on it: kill, header field edits
//   squish_*.cpp/.h    Squish bases (.sqd/.sqi), their lock and their checks;
//                      squish_names.cpp SquishFileName, squish_quick_count.cpp
//                      SquishCountIndex, squish_repair.cpp RepairSquishIndex,
//                      squish_recover.cpp finishing a writer's cut-off update
//                      on open, squish_replace.cpp a changed message's new
//                      frame and the note that lets a cut-off change be
//                      finished, squish_half_pack.cpp finishing a pack cut
//                      off between its renames
//   sdm_*.cpp/.h       *.MSG directories
//   squish_maintain.cpp, squish_rebuild.cpp   pack, re-index and fix of a
//                      Squish base; sdm_renumber.cpp   renumbering *.MSG
//   jam_format.*       JAM's on-disk records and its CRC
//   jam_area.cpp       JAM open/create/close, the live list, numbers <-> uids
//   jam_live.cpp       the list of live JAM messages, in blocks
//   jam_lock.cpp       JAM's lock on byte 0 of .jhr
//   jam_msg.cpp        opening and reading JAM messages
//   jam_view.cpp       a JAM message as header, control information and body
//   jam_write.cpp      new messages, replacements, header edits, kills
//   jam_lastread.cpp   .jlr records; the start-up count from .jdx and .jlr
//   jam_maintain.cpp   pack, re-index and fix of a JAM base
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

typedef uint32_t dword;
typedef uint16_t word;
typedef uint32_t UMSGID;

// Addresses are four unsigned 16-bit words, as on disk.
struct NETADDR {
  word zone = 0;
  word net = 0;
  word node = 0;
  word point = 0;
};
inline bool operator==(const NETADDR& a, const NETADDR& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

// Date stamp: date word (day 0-4, month 5-8, year-1980 9-15), then time word
// (seconds/2 0-4, minutes 5-10, hours 11-15).
struct SCOMBO {
  word date = 0;
  word time = 0;
};

// The message header as callers see it. `replies` has ten slots; the tenth is
// always presented empty (Squish keeps the message's own uid there).
struct XMSG {
  dword attr = 0;
  char from[36] = {};
  char to[36] = {};
  char subj[72] = {};
  NETADDR orig;
  NETADDR dest;
  SCOMBO date_written;
  SCOMBO date_arrived;
  int16_t utc_ofs = 0;
  UMSGID replyto = 0;
  UMSGID replies[10] = {};
  char ftsc_date[20] = {};
};

// Attribute bits.
constexpr dword MSGPRIVATE = 0x0001;
constexpr dword MSGCRASH = 0x0002;
constexpr dword MSGREAD = 0x0004;
constexpr dword MSGSENT = 0x0008;
constexpr dword MSGFILE = 0x0010;
constexpr dword MSGFWD = 0x0020;
constexpr dword MSGORPHAN = 0x0040;
constexpr dword MSGKILL = 0x0080;
constexpr dword MSGLOCAL = 0x0100;
constexpr dword MSGHOLD = 0x0200;
constexpr dword MSGFRQ = 0x0800;
constexpr dword MSGRRQ = 0x1000;
constexpr dword MSGCPT = 0x2000;
constexpr dword MSGARQ = 0x4000;
constexpr dword MSGURQ = 0x8000;
constexpr dword MSGSCANNED = 0x10000;
constexpr dword MSGUID = 0x20000;  // Squish: own-uid field valid (set on every write)

// Area types.
constexpr word MSGTYPE_SDM = 0x01;
constexpr word MSGTYPE_SQUISH = 0x02;
constexpr word MSGTYPE_JAM = 0x08;
constexpr word MSGTYPE_ECHO = 0x80;

// Area open modes.
constexpr word MSGAREA_NORMAL = 0;
constexpr word MSGAREA_CRIFNEC = 2;

// Message open modes.
constexpr word MOPEN_CREATE = 0;
constexpr word MOPEN_READ = 1;
constexpr word MOPEN_WRITE = 2;
constexpr word MOPEN_RW = 3;

// Relative message numbers accepted by MsgOpenMsg.
constexpr dword MSGNUM_CUR = (dword)-1;
constexpr dword MSGNUM_PREV = (dword)-2;
constexpr dword MSGNUM_NEXT = (dword)-3;

// Lookup types of MsgUidToMsgn.
constexpr word UID_EXACT = 0;
constexpr word UID_NEXT = 1;
constexpr word UID_PREV = 2;

// Error codes left in msgapierr.
constexpr int MERR_NONE = 0;
constexpr int MERR_BADH = 1;   // bad handle
constexpr int MERR_BADF = 2;   // damaged file
constexpr int MERR_NOMEM = 3;
constexpr int MERR_NODS = 4;   // disk full / write failed
constexpr int MERR_NOENT = 5;  // no such area or message
constexpr int MERR_BADA = 6;   // bad argument
constexpr int MERR_EOPEN = 7;  // messages still open
constexpr int MERR_NOLOCK = 8;
constexpr int MERR_SHARE = 9;  // resource in use (locked by another program)
extern int msgapierr;
// What a Squish open or lock that failed on a state left by another program
// found, and what to run about it, in lines short enough for a box (split
// at '\n'); empty when there is nothing to add.
extern std::string squishStateText;

// Record given to MsgOpenApi.
struct MINF {
  word req_version = 0;
  word def_zone = 0;
  word haveshare = 0;
};

// Area handle. Callers read num_msg, cur_msg and high_msg and never write
// them. The Squish limits may be changed by the caller; they reach the base
// when the area is closed.
struct MSGA {
  word type = 0;
  dword num_msg = 0;
  dword cur_msg = 0;
  dword high_msg = 0;
  dword max_msg = 0;    // Squish: keep at most this many, 0 = no limit
  dword skip_msg = 0;   // Squish: leading messages never purged
  word keep_days = 0;   // Squish: days to keep, 0 = none
  dword serial = 0;     // which opening of an area this is: each open gets a new one
  void* impl = nullptr;  // the format's own state, cast back only by that format
};

struct MSGH {
  MSGA* area = nullptr;
  word mode = 0;
  dword msgn = 0;
  void* impl = nullptr;  // the format's own state, cast back only by that format
};

int MsgOpenApi(MINF* minf);
int MsgCloseApi();

MSGA* MsgOpenArea(const char* path, word mode, word type);
int MsgCloseArea(MSGA* area);

MSGH* MsgOpenMsg(MSGA* area, word mode, dword msgn);
int MsgCloseMsg(MSGH* msg);
// Reads the header (when xmsg is given), up to `bytes` body bytes from offset
// `ofs` into `text` and up to `clen` control bytes into `ctxt`. Returns the
// number of body bytes read, or -1.
int32_t MsgReadMsg(MSGH* msg, XMSG* xmsg, dword ofs, dword bytes, char* text, dword clen,
                   char* ctxt);
// append 0: a new message (opened with MOPEN_CREATE) gets header, body and
// control information; a message opened for writing gets its header rewritten
// in place when text and ctxt are null and the lengths 0. Returns 0 or -1.
int MsgWriteMsg(MSGH* msg, int append, XMSG* xmsg, const char* text, dword textlen,
                dword totlen, dword clen, const char* ctxt);
int MsgKillMsg(MSGA* area, dword msgn);
// Exclusive use of the area for adding messages. Never waits: -1 while another
// program holds the area. A second MsgLock on a locked area succeeds and is
// not counted; one MsgUnlock releases.
int MsgLock(MSGA* area);
int MsgUnlock(MSGA* area);
// The file that holds an open area: a Squish base's data file (.sqd), a JAM
// base's header file (.jhr), a *.MSG area's directory. For telling the user which file failed.
std::string MsgAreaFile(MSGA* area);
UMSGID MsgMsgnToUid(MSGA* area, dword msgn);
dword MsgUidToMsgn(MSGA* area, UMSGID uid, word type);
int32_t MsgGetTextLen(MSGH* msg);
int32_t MsgGetCtrlLen(MSGH* msg);

// The ascending list of message numbers of an open area (for *.MSG the file
// numbers; for Squish 1..num_msg).
std::vector<dword> MsgListNumbers(MSGA* area);

// Squish bases beyond the MSGAPI operations.
//
// The file beside a Squish base with extension lowerExt (".sqi", ".sql",
// ".sqt" ...): an existing file in the case of the base's data file first,
// then in the other case; for a new file the data file's case (lower case
// for a new base).
std::string SquishFileName(const std::string& base, const char* lowerExt);

// A Squish area counted straight from its index and lastread files, without
// opening the base: what the area list shows, at the cost of two reads. A
// tosser may be writing either file meanwhile; what was really read decides.
struct SquishQuickCount {
  int32_t lastRead = 0;  // records up to and including the lastread message
  int32_t highMsg = 0;   // the last record of the rising run of ids
  int32_t msgCount = 0;  // highMsg, or 0 when the ids stopped rising early
  int32_t lowMsg = 0;    // 1 when the count is whole
  std::vector<UMSGID> toNames;  // new messages whose name hash is asked for
};
// slot: the lastread slot (its uid at slot * 4 of the .sql). With hashes,
// the ids of new messages whose `to` hash is one of them, in index order.
void SquishCountIndex(const std::string& base, word slot, const std::vector<dword>* hashes,
                      SquishQuickCount* count);

// JAM bases beyond the MSGAPI operations. `base` is the path without
// extension. Message n of an open JAM area is its n-th live index record;
// its uid is its JAM message number.
//
// The .jlr record of a user (found by the CRC of the name, of several the one
// with user_id too): false when there is none.
struct JamLastread {
  dword user_crc = 0;
  dword user_id = 0;
  dword last_read = 0;
  dword high_read = 0;
};
bool JamReadLastread(const std::string& base, const char* name, dword user_id, JamLastread* out);
// Stores `last` as the user's last read number (and as the highest read
// when above it), in place or in a new record, under the base's lock.
int JamWriteLastread(const std::string& base, const char* name, dword user_id, UMSGID last);
// The start-up count of a JAM area from .jdx and the user's .jlr record
// alone. With crcs, the uids of new messages whose index CRC is one of them
// (a hint only: some tossers store wrong CRCs).
struct JamQuickCount {
  int32_t lastRead = 0;
  int32_t highMsg = 0;
  int32_t msgCount = 0;
  int32_t lowMsg = 0;
  std::vector<UMSGID> toNames;
};
void JamCountIndex(const std::string& base, const char* name, dword user_id,
                   const std::vector<dword>* crcs, JamQuickCount* count);
// JAM's CRC of a name (lower-cased A-Z), as the index and .jlr hold it.
dword JamNameCrc(const char* name);

// Cuts back the index of a Squish area that shrank: the records beyond the
// last message (beyond `keep` records at the least) are zeroed, so that the
// direct count ends where the messages end. Taken under the area lock, never
// waiting for it: -1 with msgapierr MERR_SHARE while another program holds
// the area, -1 with MERR_BADA for a *.MSG area.
int RepairSquishIndex(MSGA* area, dword keep);
// A message as its reader was shown it, to find it again after other
// programs changed the area. A packer renumbers every uid of a Squish base
// (and a *.MSG maintenance run every file number), so a uid held across such
// a run names another message; the shown header fields and the MSGID tell.
// `uid`, `epoch` and `opened` say where the message was last found: the epoch
// counts from 0 again in each opening of the area, so a key found in another
// opening (before a maintenance run closed and reopened it) is searched for.
struct MSGKEY {
  UMSGID uid = 0;
  dword epoch = 0;   // the area's MsgEpoch when uid was found
  dword opened = 0;  // the serial of the handle it was found through
  char from[36] = {};
  char to[36] = {};
  char subj[72] = {};
  SCOMBO date_written;
  char msgid[80] = {};
};

// Changes of single header fields. Everything else in the stored header
// stays as stored, byte for byte.
struct MSGEDIT {
  dword set_attr = 0;
  dword clear_attr = 0;
  bool set_replyto = false;
  UMSGID replyto = 0;
  UMSGID add_reply = 0;  // into the first free reply slot, unless there already
};

// Counts the times the area's files were found replaced by new ones (a
// packer's work): every uid found before a change of the count is stale.
// Always 0 for *.MSG areas.
dword MsgEpoch(MSGA* area);
// The key of message msgn, from its header as read and its control
// information.
void MsgMakeKey(MSGA* area, dword msgn, const XMSG* header, const char* ctrl, dword clen,
                MSGKEY* key);
// The key of message msgn read from the area; false (an empty key) when it
// cannot be read.
bool MsgKeyOf(MSGA* area, dword msgn, MSGKEY* key);
// The number the keyed message has now, 0 when it is gone; key->uid and
// key->epoch follow. The area's current message stays as it was.
dword MsgFindKey(MSGA* area, MSGKEY* key);
// Kill and header edits of the keyed message, found again under the area
// lock. -1 with msgapierr MERR_NOENT when the message is gone; then nothing
// is changed.
int MsgKillKey(MSGA* area, MSGKEY* key);
int MsgEditKey(MSGA* area, MSGKEY* key, const MSGEDIT* edit);

// Maintenance of a whole area, each under the area lock, with the new files
// under temporary names renamed into place (the originals stay as they were
// until then, and after any failure). The area must not be open in this
// process. Each returns the number of messages kept, or -1 with msgapierr
// set (MERR_SHARE while another program holds the area, MERR_BADF for damage
// that needs the fix, MERR_NODS when a write failed).
//   Pack: the killed messages' space is dropped. Re-index: the index is
//   built from the data file's chain. Fix: every message frame that the
//   chain or the index still reaches is kept, and the base written anew.
//   Message numbers and uids stay the same in all three (a message without
//   a uid of its own gets a new one), so lastread and reply links hold.
int32_t MsgPackArea(const char* path);
int32_t MsgReindexArea(const char* path);
// Fix judges a frame by what the rebuild keeps (frame id, type, lengths
// inside the file, a readable header), not by links it writes anew; each
// message it leaves out gets a line in *dropped saying why.
int32_t MsgFixArea(const char* path);
int32_t MsgFixAreaTelling(const char* path, std::vector<std::string>* dropped);
// What the inspection of a Squish base finds, read without changing it.
struct MsgAreaReport {
  dword messages = 0;       // the header's count
  dword chainMessages = 0;  // messages the chain reaches
  dword freeFrames = 0;     // killed messages' frames waiting for reuse
  uint64_t freeBytes = 0;   // their size: what a pack gives back
  uint64_t dataBytes = 0;   // size of the data file
  bool chainOk = false;     // the chain walks from first to last frame
  bool indexOk = false;     // the index names exactly the chain's frames
};
int MsgInspectArea(const char* path, MsgAreaReport* report);
// Maintenance of a JAM base, as MsgPackArea and its kin do it for Squish
// (same results and errors; type is the area type the base is read as).
// Message numbers and the first number stay: deleted numbers become empty
// index records. Pack drops deleted messages and unused bytes; re-index
// writes .jdx anew from the headers' own numbers; fix keeps every whole
// message the index or a walk of .jhr finds. Inspect fills the report: the
// header's count, the messages the walk finds, deleted headers and what a
// pack gives back, .jdt's size, whether the walk and the index are sound.
int32_t JamPackArea(const char* path, word type);
int32_t JamReindexArea(const char* path, word type);
int32_t JamFixArea(const char* path, word type);
int JamInspectArea(const char* path, word type, MsgAreaReport* report);
// *.MSG: the messages become 2, 3, ... in order; reply links, the high-water
// mark in 1.msg and every 16-bit word of the lastread file (`lastreadName`
// in the directory; none when null or empty) follow them.
int32_t MsgRenumberArea(const char* path, const char* lastreadName);

// Helpers.
// Control information (0x01-separated kludges) to lines: each kludge becomes
// 0x01 + text + CR; an "AREA:" kludge loses its 0x01. Returns a new buffer
// allocated with malloc (free it with free), never null.
char* CvtCtrlToKludge(const char* ctrl, dword clen);
// Removes every element "\x01" + name ... up to the next 0x01, in place.
void RemoveFromCtrl(char* ctrl, const char* name);
dword SquishHash(const char* name);
SCOMBO TmDate_to_DosDate(const struct tm* tm);
struct tm DosDate_to_TmDate(SCOMBO stamp);
// Removes one trailing `ch` from text, if present. Returns text.
char* Strip_Trailing(char* text, char ch);
