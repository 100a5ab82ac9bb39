/*
 * Rewrites a Squish base with only the messages a callback keeps, numbered from 1. PackSquishBase
 * reads index and data into memory and maps old uids to new ones, then builds both new files as
 * strings, writes them, converts the .sql slots and renames. A reply link can point to a later
 * message, so the whole map must exist before the first message is rebuilt. A step that fails
 * stops the ones after it, and the result is false.
 */
#include "support/squish_packer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "support/test_support.h"

namespace {

// Little-endian whatever the host. The top byte is cast first because 0x80 or more shifted by 24
// would not fit an int.
uint32_t Get32(const std::string& s, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
  return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = (char)(v >> (8 * i));
}

struct Kept {
  uint32_t hash;
  std::string data;  // XMSG, control information, body
  uint32_t clen;
};

// A short write or a failing close counts as failure too; the descriptor is closed in both cases.
bool Write(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
  if (fd < 0) return false;
  bool ok = write(fd, bytes.data(), bytes.size()) == (ssize_t)bytes.size();
  return close(fd) == 0 && ok;
}

}  // namespace

bool PackSquishBase(const std::string& base, const std::function<bool(UMSGID)>& keep) {
  int lockFd = open((base + ".sqd").c_str(), O_RDWR | O_CLOEXEC);
  if (lockFd < 0) return false;
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_len = 1;
  // The lock belongs to this open file, not to the process, so the ReadFile calls below can open
  // and close the same .sqd without dropping it. A lock held elsewhere makes the call fail at once
  // instead of waiting.
  if (fcntl(lockFd, F_OFD_SETLK, &fl) != 0) {
    close(lockFd);
    return false;
  }
  std::string sqd = ReadFile(base + ".sqd"), sqi = ReadFile(base + ".sqi");
  uint32_t count = sqd.size() >= 256 ? Get32(sqd, 4) : 0;
  std::vector<UMSGID> oldUids;
  std::vector<Kept> kept;
  std::map<UMSGID, UMSGID> renumber;  // old uid -> new uid, survivors only
  // Both the header's count and the index size bound the loop: count 5 with 36 index bytes reads
  // three records.
  for (uint32_t n = 0; n < count && (n + 1) * 12 <= sqi.size(); ++n) {
    uint32_t ofs = Get32(sqi, n * 12), uid = Get32(sqi, n * 12 + 4);
    oldUids.push_back(uid);
    if (!keep(uid) || ofs == 0 || ofs + 28 > sqd.size()) continue;
    uint32_t msgLength = Get32(sqd, ofs + 16), clen = Get32(sqd, ofs + 20);
    if (ofs + 28 + msgLength > sqd.size()) continue;
    kept.push_back(Kept{Get32(sqi, n * 12 + 8), sqd.substr(ofs + 28, msgLength), clen});
    renumber[uid] = (UMSGID)kept.size();
  }
  auto convert = [&](UMSGID uid) {
    auto it = renumber.find(uid);
    return it == renumber.end() ? 0 : it->second;
  };

  std::string newSqd = sqd.substr(0, 256), newSqi;
  std::fill(newSqd.begin() + 24, newSqd.begin() + 104, '\0');
  uint32_t prev = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    Kept& k = kept[i];
    UMSGID uid = (UMSGID)i + 1;
    Put32(k.data, 174, convert(Get32(k.data, 174)));
    // Links to purged messages vanish and the rest move up: with uid 2 of 1 to 5 purged, the links
    // 2, 3, 5 become 2, 4 and then zeros.
    std::vector<UMSGID> replies;
    for (int r = 0; r < 9; ++r)
      if (UMSGID to = convert(Get32(k.data, 178 + 4 * r))) replies.push_back(to);
    for (int r = 0; r < 9; ++r) Put32(k.data, 178 + 4 * r, r < (int)replies.size() ? replies[r] : 0);
    Put32(k.data, 0, Get32(k.data, 0) | MSGUID);
    Put32(k.data, 214, uid);
    uint32_t ofs = (uint32_t)newSqd.size();
    std::string frame(28, '\0');
    Put32(frame, 0, 0xAFAE4453u);
    Put32(frame, 8, prev);
    Put32(frame, 12, (uint32_t)k.data.size());
    Put32(frame, 16, (uint32_t)k.data.size());
    Put32(frame, 20, k.clen);
    // Offset 0 means no frame, as the first one starts at 256. The previous frame learns its
    // successor only now.
    if (prev != 0) Put32(newSqd, prev + 4, ofs);
    newSqd += frame + k.data;
    prev = ofs;
    std::string rec(12, '\0');
    Put32(rec, 0, ofs);
    Put32(rec, 4, uid);
    Put32(rec, 8, k.hash);
    newSqi += rec;
  }
  uint32_t n = (uint32_t)kept.size();
  Put32(newSqd, 4, n);
  Put32(newSqd, 8, n);
  Put32(newSqd, 16, 0);
  Put32(newSqd, 20, n + 1);
  Put32(newSqd, 104, n ? 256 : 0);
  Put32(newSqd, 108, prev);
  Put32(newSqd, 112, 0);
  Put32(newSqd, 116, 0);
  Put32(newSqd, 120, (uint32_t)newSqd.size());

  // Lastread slots: the old uid's message (or the next lower one), counted
  // among the survivors up to it, is the new uid.
  bool ok = Write(base + "_tmp.sqd", newSqd) && Write(base + "_tmp.sqi", newSqi);
  std::string sql = ReadFile(base + ".sql");
  for (size_t at = 0; ok && at + 4 <= sql.size(); at += 4) {
    UMSGID slot = Get32(sql, at), now = 0;
    // With 1 and 3 kept of the uids 1 to 3, slot 2 becomes 1 and slot 3 becomes 2; a slot below
    // the first survivor becomes 0. The last match wins, which relies on ascending uids in the
    // index.
    for (UMSGID uid : oldUids)
      if (uid <= slot && renumber.count(uid)) now = renumber[uid];
    Put32(sql, at, now);
  }
  if (ok && !sql.empty()) {
    // Written in place, as the converted slots take exactly the old size.
    int fd = open((base + ".sql").c_str(), O_WRONLY | O_CLOEXEC);
    ok = fd >= 0 && pwrite(fd, sql.data(), sql.size(), 0) == (ssize_t)sql.size();
    if (fd >= 0) close(fd);
  }
  ok = ok && rename((base + "_tmp.sqd").c_str(), (base + ".sqd").c_str()) == 0 &&
       rename((base + "_tmp.sqi").c_str(), (base + ".sqi").c_str()) == 0;
  close(lockFd);
  return ok;
}

bool PackSquishBaseWithout(const std::string& base, const std::vector<UMSGID>& purged) {
  return PackSquishBase(base, [&](UMSGID u) { return std::find(purged.begin(), purged.end(), u) == purged.end(); });
}
