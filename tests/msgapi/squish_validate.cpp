/*
 * Reads the data and index files of a base whole and checks them in stages, each relying on the
 * ones before. After the header fields, the data is cut to end_frame, so later bounds tests work
 * against that size. The message chain and the free chain are then walked over one shared cover
 * array, which shows overlaps during the walks and gaps after them. Last, the index records are
 * compared with the frame order collected from the message chain. The first check that fails ends
 * the run with its text.
 */
#include "squish_validate.h"

#include <vector>

#include "msgapi/msgapi.h"
#include "support/test_support.h"

// A field running past the end reads as 0, just like a stored zero, so callers that must tell the
// two apart test the size first.
uint32_t Le32(const std::string& b, size_t o) {
  if (o + 4 > b.size()) return 0;
  auto u = [&](size_t k) { return (uint32_t)(unsigned char)b[o + k]; };
  return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
}

namespace {
uint16_t Le16(const std::string& b, size_t o) {
  return o + 2 > b.size() ? 0 : (uint16_t)((unsigned char)b[o] | (unsigned char)b[o + 1] << 8);
}

struct Walk {
  std::vector<uint32_t> frames;
  std::string problem;
};

// Follows the next links from first, collecting offsets until a link is 0 or a check fails; frames
// found before a failure stay in the result. prev is the back link the first frame must hold, and
// cover needs one element for each byte of d.
Walk WalkChain(const std::string& d, uint32_t first, uint32_t last, uint16_t type,
               std::vector<uint8_t>* cover, uint32_t prev = 0) {
  Walk w;
  for (uint32_t ofs = first; ofs != 0;) {
    if (ofs < 256 || (uint64_t)ofs + 28 > d.size())
      return w.problem = "frame " + std::to_string(ofs) + " outside the file", w;
    if (Le32(d, ofs) != 0xAFAE4453u) return w.problem = "bad frame id at " + std::to_string(ofs), w;
    if (Le32(d, ofs + 8) != prev) return w.problem = "prev link wrong at " + std::to_string(ofs), w;
    if (Le16(d, ofs + 24) != type) return w.problem = "frame type wrong at " + std::to_string(ofs), w;
    uint64_t end = (uint64_t)ofs + 28 + Le32(d, ofs + 12);
    if (end > d.size()) return w.problem = "frame past the end at " + std::to_string(ofs), w;
    uint32_t mlen = Le32(d, ofs + 16), clen = Le32(d, ofs + 20);
    // The order of the tests matters: mlen >= 238 is settled before mlen - 238 is taken, which
    // would otherwise wrap. With mlen 300, clen may be at most 62.
    if (type == 0 && (mlen > Le32(d, ofs + 12) || mlen < 238 || clen > mlen - 238))
      return w.problem = "bad lengths at " + std::to_string(ofs), w;
    if (type == 1 && (mlen != 0 || clen != 0))
      return w.problem = "free frame with lengths at " + std::to_string(ofs), w;
    // Counting bytes also bounds the walk: a link back into a visited frame ends here at the
    // latest.
    for (uint64_t k = ofs; k < end; ++k)
      if ((*cover)[k]++) return w.problem = "frames overlap at " + std::to_string(k), w;
    w.frames.push_back(ofs);
    prev = ofs;
    ofs = Le32(d, ofs + 4);
  }
  if (prev != last) w.problem = "chain does not end at its last frame";
  return w;
}
}  // namespace

std::string ValidateSquish(const std::string& base, SquishCheckOptions opt) {
  std::string d = ReadFile(base + ".sqd"), x = ReadFile(base + ".sqi");
  if (d.size() < 256) return "data file shorter than its header";
  if (Le16(d, 0) != 256 || Le16(d, 130) != 28) return "len or sz_sqhdr wrong";
  uint32_t num = Le32(d, 4), high = Le32(d, 8), next_uid = Le32(d, 20);
  if (num != high) return "num_msg != high_msg";
  uint32_t end_frame = Le32(d, 120);
  // A writer cut off while extending the file leaves bytes past end_frame
  // that the next addition overwrites.
  if (end_frame != d.size() && !(opt.allow_pending_last && end_frame < d.size()))
    return "end_frame is not the file size";
  if (end_frame > d.size()) return "end_frame past the end of the file";
  d.resize(end_frame);
  for (size_t k = 132; k < 256; ++k)
    if (d[k] != 0) return "reserved header bytes not zero";
  std::vector<uint8_t> cover(d.size(), 0);
  uint32_t last = Le32(d, 108);
  Walk msgs = WalkChain(d, Le32(d, 104), last, 0, &cover);
  // Cut off between writing the header and linking the old last frame to the
  // new one: the new frame is reachable only from the header.
  if (opt.allow_pending_last && !msgs.problem.empty() && last != 0 &&
      (uint64_t)last + 28 <= d.size() && Le32(d, last + 4) == 0 &&
      Le32(d, last + 8) == (msgs.frames.empty() ? 0 : msgs.frames.back())) {
    // The first walk's marks stay in cover, so this one frame is still tested for overlap with the
    // rest.
    Walk tail = WalkChain(d, last, last, 0, &cover, Le32(d, last + 8));
    if (tail.problem.empty()) {
      msgs.frames.push_back(last);
      msgs.problem.clear();
    }
  }
  if (!msgs.problem.empty()) return "message chain: " + msgs.problem;
  Walk free = WalkChain(d, Le32(d, 112), Le32(d, 116), 1, &cover);
  if (!free.problem.empty()) return "free chain: " + free.problem;
  for (size_t k = 256; k < d.size(); ++k)
    if (cover[k] != 1) return "byte " + std::to_string(k) + " in no frame";

  uint32_t filled = num;
  // With num 5 and a zero offset in record 5, filled is 4, and the chain may then hold 4 or 5
  // frames.
  if (opt.allow_pending_last && num > 0 && Le32(x, (num - 1) * 12) == 0) filled = num - 1;
  size_t frames_expected = msgs.frames.size();
  if (!(frames_expected == num || (opt.allow_pending_last && filled < num && frames_expected == filled)))
    return "chain has " + std::to_string(frames_expected) + " frames for " + std::to_string(num) +
           " messages";
  if (x.size() < (size_t)num * 12) return "index shorter than num_msg records";
  uint32_t last_uid = 0;
  for (uint32_t n = 1; n <= num; ++n) {
    size_t r = (n - 1) * 12;
    uint32_t ofs = Le32(x, r), uid = Le32(x, r + 4), hash = Le32(x, r + 8);
    if (uid <= last_uid || uid >= next_uid) return "uids not rising at " + std::to_string(n);
    last_uid = uid;
    if (n > filled) continue;
    if (ofs != msgs.frames[n - 1]) return "index not in chain order at " + std::to_string(n);
    size_t xm = ofs + 28;
    if (!(Le32(d, xm) & 0x20000) || Le32(d, xm + 214) != uid)
      return "own uid missing at " + std::to_string(n);
    // One byte more than the copied field, so a name filling all 36 bytes is still terminated.
    char to[37] = {};
    d.copy(to, 36, xm + 40);
    uint32_t want = SquishHash(to) | ((Le32(d, xm) & 4) ? 0x80000000u : 0);
    if (hash != want) return "index hash wrong at " + std::to_string(n);
  }
  return "";
}

void CopySquishBase(const std::string& dir, const std::string& name, const std::string& dest) {
  for (const char* ext : {".sqd", ".sqi", ".sql"}) {
    std::string src = TestData(dir + "/" + name + ext);
    if (std::string(ext) == ".sql" && ReadFile(src).empty()) continue;
    WriteFile(dest + "/" + name + ext, ReadFile(src));
  }
}
