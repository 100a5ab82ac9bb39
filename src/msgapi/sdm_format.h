// *.MSG areas: the 190-byte header, date texts and stamps, the text layout,
// and the state of an open area and message.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include "msgapi/formats.h"

constexpr size_t kSdmHeaderSize = 190;
// Bigger message files are read only this far: no real message comes near
// it, and a hostile file must not make us allocate its whole size.
constexpr size_t kSdmMaxFile = 4u << 20;

// The header fields as stored (see sdm_header.cpp for the offsets).
struct SdmHeader {
  char from[36] = {};
  char to[36] = {};
  char subj[72] = {};
  char date[20] = {};
  word times = 0;
  word dest_node = 0;
  word orig_node = 0;
  word cost = 0;
  word orig_net = 0;
  word dest_net = 0;
  unsigned char b176[8] = {};  // zone/point words or two date stamps
  word reply = 0;
  word attr = 0;
  word up = 0;
};

void SdmDecodeHeader(const unsigned char* p, SdmHeader* h);
void SdmEncodeHeader(const SdmHeader& h, unsigned char* p);

// Date text forms "DD Mon YY  HH:MM:SS", "DD Mon YY HH:MM", "Www DD Mon YY
// HH:MM" and "MM/DD/YY HH:MM:SS"; two-digit years within 50 years of
// nowYear. False when the text is none of them or the date cannot be stamped.
bool SdmParseDate(const char* text, int nowYear, SCOMBO* out);
// A stamp that a real writer can have put at 176/180 (not zone/point words).
bool SdmStampPlausible(SCOMBO stamp);
SCOMBO SdmStampAt(const unsigned char* p);
void SdmPutStamp(unsigned char* p, SCOMBO s);

// The header as callers see it; addresses come from the leading kludges of
// netmail (ctrl as split below).
void SdmHeaderToXmsg(const SdmHeader& h, const std::string& ctrl, bool netmail, word defZone,
                     int nowYear, XMSG* x);

// Splits the leading kludge block off a message text (text up to its first
// NUL): ctrl gets the elements (0x01 + text each, no NUL), bodyOfs the offset
// where the body starts.
void SdmSplitText(const char* text, size_t len, std::string* ctrl, size_t* bodyOfs);

// Open area: the directory and its message files.
struct SdmFile {
  dword number = 0;
  std::string name;
};
struct SdmArea {
  std::string dir;
  std::vector<SdmFile> files;  // ascending numbers
  struct timespec mtime = {};
  struct timespec ctime = {};
  bool listed = false;
  bool had_short = false;  // a file too short to list: list again next time
  int open_msgs = 0;
};

struct SdmMsg {
  word mode = 0;
  bool create = false;
  bool written = false;
  dword replace = 0;      // MOPEN_CREATE on an existing number
  std::string path;
  unsigned char raw[kSdmHeaderSize] = {};
  SdmHeader hdr;
  XMSG seen;              // the header as last read, to tell what a rewrite changed
  std::string ctrl;       // elements, no NUL
  std::string body;       // up to the text's NUL
};

// MSGA::impl and MSGH::impl are declared once for both formats; the type bit
// says which format owns them, so *.MSG keeps its own records behind them.
inline SdmArea* SdmOf(MSGA* a) { return static_cast<SdmArea*>(a->impl); }
inline SdmMsg* SdmOf(MSGH* m) { return static_cast<SdmMsg*>(m->impl); }

// Re-lists the directory when it changed since the last listing (or always
// when force). False when the directory cannot be read.
bool SdmRelist(MSGA* area, bool force);
// Finishes a renumbering of the directory that was cut off (its plan file is
// still there); 0 when there was none, -1 when it cannot be finished yet.
int32_t SdmFinishRenumber(const std::string& dir);
const SdmFile* SdmFind(MSGA* area, dword number);
int SdmNowYear();
