// On-disk records of a JAM base, decoded and encoded field by field
// (little-endian, no padding). The files are BASE.jhr, .jdt, .jdx, .jlr.
//
// .jhr base header (1024 bytes at offset 0):
//   0 4   signature "JAM\0"   4 u32 date_created   8 u32 mod_counter
//  12 u32 active_msgs        16 u32 password_crc  20 u32 base_msg_num
//  24 u32 high_water (husky's, kept as found)     28 996 reserved (kept)
//
// Message header (76 bytes, then subfield_len bytes of subfields):
//   0 4   signature "JAM\0"   4 u16 revision (1)   6 u16 reserved
//   8 u32 subfield_len       12 u32 times_read    16 u32 msgid_crc
//  20 u32 reply_crc          24 u32 reply_to      28 u32 reply_1st
//  32 u32 reply_next         36 u32 date_written  40 u32 date_received
//  44 u32 date_processed     48 u32 msg_num       52 u32 attribute
//  56 u32 attribute2         60 u32 txt_offset    64 u32 txt_len
//  68 u32 password_crc       72 u32 cost
//
// Subfield: 0 u16 lo_id, 2 u16 hi_id (0), 4 u32 dat_len, 8 dat_len bytes.
//
// .jdt: the texts back to back, CR line ends, no separators.
// .jdx record (8 bytes, record r at 8 r is message base_msg_num + r):
//   0 u32 user_crc (of the lower-cased receiver), 4 u32 hdr_offset;
//   both 0xFFFFFFFF: no message under that number.
// .jlr record (16 bytes): user_crc, user_id, last_read, high_read.
//
// Dates are seconds since 1970 of the local wall-clock time counted as UTC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "msgapi/msgapi.h"
#include "platform/platform.h"

constexpr size_t kJamBaseSize = 1024;
constexpr size_t kJamHdrSize = 76;
constexpr size_t kJamIdxSize = 8;
constexpr size_t kJamLrSize = 16;
constexpr dword kJamNone = 0xFFFFFFFFu;

// Subfield types.
constexpr word JAMSF_OADDRESS = 0;
constexpr word JAMSF_DADDRESS = 1;
constexpr word JAMSF_SENDERNAME = 2;
constexpr word JAMSF_RECVRNAME = 3;
constexpr word JAMSF_MSGID = 4;
constexpr word JAMSF_REPLYID = 5;
constexpr word JAMSF_SUBJECT = 6;
constexpr word JAMSF_PID = 7;
constexpr word JAMSF_TRACE = 8;
constexpr word JAMSF_ENCLOSEDFILE = 9;
constexpr word JAMSF_ENCLOSEDFREQ = 11;
constexpr word JAMSF_FTSKLUDGE = 2000;
constexpr word JAMSF_SEENBY2D = 2001;
constexpr word JAMSF_PATH2D = 2002;
constexpr word JAMSF_FLAGS = 2003;
constexpr word JAMSF_TZUTCINFO = 2004;

// Attribute bits.
constexpr dword JAM_LOCAL = 0x00000001;
constexpr dword JAM_INTRANSIT = 0x00000002;
constexpr dword JAM_PRIVATE = 0x00000004;
constexpr dword JAM_READ = 0x00000008;
constexpr dword JAM_SENT = 0x00000010;
constexpr dword JAM_KILLSENT = 0x00000020;
constexpr dword JAM_HOLD = 0x00000080;
constexpr dword JAM_CRASH = 0x00000100;
constexpr dword JAM_IMMEDIATE = 0x00000200;
constexpr dword JAM_DIRECT = 0x00000400;
constexpr dword JAM_FILEREQUEST = 0x00001000;
constexpr dword JAM_FILEATTACH = 0x00002000;
constexpr dword JAM_RECEIPTREQ = 0x00010000;
constexpr dword JAM_CONFIRMREQ = 0x00020000;
constexpr dword JAM_ORPHAN = 0x00040000;
constexpr dword JAM_TYPELOCAL = 0x00800000;
constexpr dword JAM_TYPEECHO = 0x01000000;
constexpr dword JAM_TYPENET = 0x02000000;
constexpr dword JAM_DELETED = 0x80000000u;

struct JamBase {
  dword date_created = 0;
  dword mod_counter = 1;
  dword active_msgs = 0;
  dword password_crc = kJamNone;
  dword base_msg_num = 1;
};

struct JamHdr {
  unsigned char signature[4] = {'J', 'A', 'M', 0};
  word revision = 1;
  word reserved = 0;
  dword subfield_len = 0;
  dword times_read = 0;
  dword msgid_crc = kJamNone;
  dword reply_crc = kJamNone;
  dword reply_to = 0;
  dword reply_1st = 0;
  dword reply_next = 0;
  dword date_written = 0;
  dword date_received = 0;
  dword date_processed = 0;
  dword msg_num = 0;
  dword attribute = 0;
  dword attribute2 = 0;
  dword txt_offset = 0;
  dword txt_len = 0;
  dword password_crc = kJamNone;
  dword cost = 0;
};

struct JamSubfield {
  word id = 0;
  std::string data;
};

// A subfield where it lies in the buffer it was read into.
struct JamSubfieldRef {
  word id = 0;
  const char* data = nullptr;
  size_t size = 0;
};

struct JamIdx {
  dword user_crc = kJamNone;
  dword hdr_offset = kJamNone;
};

inline bool JamSignatureOk(const unsigned char* p) { return p[0] == 'J' && p[1] == 'A' && p[2] == 'M' && p[3] == 0; }
// The base header fields of the 1024 bytes at raw (the rest of them is kept
// by writing the same buffer back).
void DecodeJamBase(const unsigned char* raw, JamBase* b);
void EncodeJamBase(const JamBase& b, unsigned char* raw);
void DecodeJamHdr(const unsigned char* raw, JamHdr* h);
void EncodeJamHdr(const JamHdr& h, unsigned char* raw);
// Subfields of n bytes. Parsing stops at one that runs past the end; the
// return is false then.
bool DecodeJamSubfields(const unsigned char* p, size_t n, std::vector<JamSubfield>* out);
// The same walk without copying: f(ref) for each subfield, in order.
template <typename F>
bool ForEachJamSubfield(const unsigned char* p, size_t n, F f) {
  size_t pos = 0;
  while (pos + 8 <= n) {
    dword len = GetLe32(p + pos + 4);
    if (len > n - pos - 8) return false;
    f(JamSubfieldRef{GetLe16(p + pos), reinterpret_cast<const char*>(p + pos + 8), (size_t)len});
    pos += 8 + (size_t)len;
  }
  return pos == n;
}
std::string EncodeJamSubfields(const std::vector<JamSubfield>& sf);
void DecodeJamIdx(const unsigned char* raw, JamIdx* r);
void EncodeJamIdx(const JamIdx& r, unsigned char* raw);
void DecodeJamLastread(const unsigned char* raw, JamLastread* r);
void EncodeJamLastread(const JamLastread& r, unsigned char* raw);

// JAM's CRC-32 (reflected 0xEDB88320, start 0xFFFFFFFF, no final inversion)
// over the bytes with A-Z lower-cased; bytes from 0x80 up are used as they
// are.
dword JamCrc(const char* p, size_t n);
inline dword JamCrc(const std::string& s) { return JamCrc(s.data(), s.size()); }
