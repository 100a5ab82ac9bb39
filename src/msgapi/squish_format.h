// On-disk records of a Squish base, decoded and encoded field by field
// (little-endian, no padding).
//
// .sqd base header (256 bytes at offset 0):
//   0 u16 len            4 u32 num_msg        8 u32 high_msg
//  12 u32 skip_msg      16 u32 high_water    20 u32 uid (next to give out)
//  24 80  base (zeroed) 104 u32 begin_frame  108 u32 last_frame
// 112 u32 free_frame   116 u32 last_free_frame 120 u32 end_frame
// 124 u32 max_msg      128 u16 keep_days    130 u16 sz_sqhdr (28)
// 132 124 reserved (zeros)
//
// Frame header (28 bytes at a frame offset):
//   0 u32 id 0xAFAE4453  4 u32 next_frame  8 u32 prev_frame
//  12 u32 frame_length  16 u32 msg_length  20 u32 clen
//  24 u16 frame_type (0 msg, 1 free, 2 compressed, 3 being replaced)  26 u16 0
//
// XMSG (238 bytes at frame + 28): attr, from[36], to[36], subj[72], orig,
// dest, date_written, date_arrived, utc_ofs, replyto, replies[9], own uid at
// 214, ftsc_date[20]. Then clen bytes of control information, then the body.
//
// .sqi record (12 bytes, record n at (n-1)*12): ofs, umsgid, hash.
#pragma once

#include <cstddef>
#include <cstdint>

#include "msgapi/msgapi.h"
#include "platform/platform.h"

constexpr size_t kSqBaseSize = 256;
constexpr size_t kSqFrameSize = 28;
constexpr size_t kSqXmsgSize = 238;
constexpr size_t kSqIdxSize = 12;
constexpr dword kSqFrameId = 0xAFAE4453u;
constexpr dword kSqMaxMsgs = 1000000;  // more than this, and the other Squish tools refuse the base

constexpr word FRAME_NORMAL = 0;
constexpr word FRAME_FREE = 1;
constexpr word FRAME_UPDATE = 3;

struct SqBase {
  word len = kSqBaseSize;
  dword num_msg = 0;
  dword high_msg = 0;
  dword skip_msg = 0;
  dword high_water = 0;
  dword uid = 1;
  dword begin_frame = 0;
  dword last_frame = 0;
  dword free_frame = 0;
  dword last_free_frame = 0;
  dword end_frame = kSqBaseSize;
  dword max_msg = 0;
  word keep_days = 0;
  word sz_sqhdr = kSqFrameSize;
};

struct SqFrame {
  dword id = kSqFrameId;
  dword next_frame = 0;
  dword prev_frame = 0;
  dword frame_length = 0;
  dword msg_length = 0;
  dword clen = 0;
  word frame_type = FRAME_NORMAL;
};

struct SqIdx {
  dword ofs = 0;
  dword umsgid = 0;
  dword hash = 0;
};

inline dword GetU32(const unsigned char* p) { return GetLe32(p); }
inline word GetU16(const unsigned char* p) { return GetLe16(p); }
inline void PutU32(unsigned char* p, dword v) { PutLe32(p, v); }
inline void PutU16(unsigned char* p, word v) { PutLe16(p, v); }

void DecodeSqBase(const unsigned char* p, SqBase* b);
// Always writes len 256, sz_sqhdr 28 and zeros in the reserved and name fields.
void EncodeSqBase(const SqBase& b, unsigned char* p);
// True when the header passes the checks the other Squish tools make at open.
bool SqBaseUsable(const SqBase& b);

void DecodeSqFrame(const unsigned char* p, SqFrame* f);
void EncodeSqFrame(const SqFrame& f, unsigned char* p);

void DecodeSqIdx(const unsigned char* p, SqIdx* r);
void EncodeSqIdx(const SqIdx& r, unsigned char* p);

// The caller's view keeps the tenth reply slot empty; the own uid at 214 is
// returned separately.
void DecodeXmsg(const unsigned char* p, XMSG* x, UMSGID* own_uid);
// Sets MSGUID and the own uid, as every writer of these bases does; the tenth
// reply slot of the caller's record is not stored.
void EncodeXmsg(const XMSG& x, UMSGID own_uid, unsigned char* p);

// Index hash of a header: name hash of `to`, top bit when received.
dword SqIndexHash(const XMSG& x);
