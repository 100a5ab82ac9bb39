// Renumbering of a *.MSG area: the messages get the numbers 2, 3, ... in
// their order, and every number that names a message follows them: the
// reply links in the headers, each 16-bit word of the lastread file and the
// high-water mark in 1.msg. Number 1 is never given out (the tossers keep
// their high-water record there); a real message that already is 1.msg
// stays so.
//
// The whole renumbering is planned first and the plan written to
// .kelpo-renumber.plan in the directory: each message with its old and new
// number, its links, and what identifies its file (inode, time, contents
// without the links); the lastread file's words and the high-water mark as
// they were. Every step then sets values from the plan rather than from the
// files, so it can be done twice: a renumbering cut off at any point is done
// again from the plan the next time the area is opened, without a message
// left under two numbers, and the plan goes last. Each changed file is
// written whole under a temporary name and renamed into place, so a message
// file is always either the old or the new one. A file too short for a
// header (a writer killed between creating and writing it) is an empty slot.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "msgapi/sdm_format.h"
#include "platform/platform.h"

namespace {

constexpr size_t kReplyAt = 184;
constexpr size_t kUpAt = 188;
constexpr const char* kTempName = ".kelpo-renumber.tmp";

struct Renumbered {
  dword from = 0, to = 0;
  std::string name;
};

bool ReadWhole(const std::string& path, std::string* out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  out->clear();
  char buf[65536];
  for (;;) {
    ssize_t got = read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(fd);
      return false;
    }
    if (got == 0) break;
    out->append(buf, (size_t)got);
  }
  close(fd);
  return true;
}

// New file `path` with DATA, by a temporary name in the same directory.
bool PlaceFile(const std::string& dir, const std::string& path, const std::string& data, mode_t mode) {
  std::string tmp = dir + "/" + kTempName;
  unlink(tmp.c_str());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < data.size()) {
    ssize_t put = write(fd, data.data() + done, data.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) ok = false;
    else done += (size_t)put;
  }
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

word Get16(const std::string& d, size_t at) { return (word)((unsigned char)d[at] | (unsigned char)d[at + 1] << 8); }
void Put16(std::string& d, size_t at, word v) {
  d[at] = (char)(v & 0xFF);
  d[at + 1] = (char)(v >> 8);
}

struct NumberMap {
  std::vector<Renumbered> list;  // ascending by `from`
  // The new number of message `n`, 0 when there is no such message.
  word Exact(dword n) const {
    auto it = std::lower_bound(list.begin(), list.end(), n, [](const Renumbered& r, dword v) { return r.from < v; });
    return it != list.end() && it->from == n ? (word)it->to : 0;
  }
  // A position: the message itself or the next lower one.
  word AtOrBelow(dword n) const {
    auto it = std::upper_bound(list.begin(), list.end(), n, [](dword v, const Renumbered& r) { return v < r.from; });
    return it == list.begin() ? 0 : (word)std::prev(it)->to;
  }
};

constexpr const char* kPlanName = ".kelpo-renumber.plan";
struct PlanEntry {
  dword from = 0, to = 0;
  word reply = 0, up = 0;
  unsigned long long ino = 0;
  long long mtime_ns = 0;
  unsigned long long hash = 0;
  std::string name;
};

struct Plan {
  std::vector<PlanEntry> entries;  // ascending by `from`
  bool haveHwm = false;
  word hwm = 0;
  std::string lastreadName;  // empty: none
  std::string lastread;      // its bytes as they were
};

// The message's contents without its two link words: what stays the same
// through the renumbering.
unsigned long long ContentHash(const std::string& d) {
  unsigned long long h = 1469598103934665603ull;
  for (size_t i = 0; i < d.size(); ++i) {
    unsigned char c = (i >= kReplyAt && i < kUpAt + 2) ? 0 : (unsigned char)d[i];
    h = (h ^ c) * 1099511628211ull;
  }
  return h;
}

long long MtimeNs(const struct stat& st) { return (long long)st.st_mtim.tv_sec * 1000000000ll + st.st_mtim.tv_nsec; }

std::string Hex(const std::string& d) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : d) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string Unhex(const std::string& h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out += (char)std::stoi(h.substr(i, 2), nullptr, 16);
  return out;
}

std::string PlanText(const Plan& p) {
  std::string out = "kelpo renumber 1\n";
  out += "hwm " + (p.haveHwm ? std::to_string(p.hwm) : std::string("-")) + "\n";
  out += "lastread " + (p.lastreadName.empty() ? std::string("-") : p.lastreadName) + " " +
         (p.lastread.empty() ? std::string("-") : Hex(p.lastread)) + "\n";
  for (const PlanEntry& e : p.entries) {
    char line[256];
    snprintf(line, sizeof line, "%u %u %u %u %llu %lld %llu ", (unsigned)e.from, (unsigned)e.to, (unsigned)e.reply,
             (unsigned)e.up, e.ino, e.mtime_ns, e.hash);
    out += line + e.name + "\n";
  }
  return out;
}

bool ParsePlan(const std::string& text, Plan* p) {
  size_t pos = 0;
  auto nextLine = [&](std::string* line) {
    if (pos >= text.size()) return false;
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) return false;  // a plan is whole or it is not one
    *line = text.substr(pos, end - pos);
    pos = end + 1;
    return true;
  };
  std::string line;
  if (!nextLine(&line) || line != "kelpo renumber 1") return false;
  char a[64], b[65536];
  if (!nextLine(&line) || sscanf(line.c_str(), "hwm %63s", a) != 1) return false;
  p->haveHwm = strcmp(a, "-") != 0;
  if (p->haveHwm) p->hwm = (word)strtoul(a, nullptr, 10);
  if (!nextLine(&line) || line.compare(0, 9, "lastread ") != 0) return false;
  size_t sp = line.find(' ', 9);
  if (sp == std::string::npos || line.size() - sp > sizeof b) return false;
  p->lastreadName = line.substr(9, sp - 9);
  if (p->lastreadName == "-") p->lastreadName.clear();
  std::string hex = line.substr(sp + 1);
  p->lastread = hex == "-" ? "" : Unhex(hex);
  while (nextLine(&line)) {
    PlanEntry e;
    unsigned from, to, reply, up;
    int used = 0;
    if (sscanf(line.c_str(), "%u %u %u %u %llu %lld %llu %n", &from, &to, &reply, &up, &e.ino, &e.mtime_ns, &e.hash,
               &used) < 7 ||
        used <= 0)
      return false;
    e.from = from;
    e.to = to;
    e.reply = (word)reply;
    e.up = (word)up;
    e.name = line.substr((size_t)used);
    if (e.name.empty() || e.name.find('/') != std::string::npos) return false;
    p->entries.push_back(e);
  }
  return true;
}

bool Exists(const std::string& path, struct stat* st) { return lstat(path.c_str(), st) == 0 && S_ISREG(st->st_mode); }

// Carries out the plan; every step sets what the plan says, so that a step
// done before is done again without harm.
int32_t RunPlan(const std::string& dir, const Plan& plan) {
  NumberMap map;
  for (const PlanEntry& e : plan.entries) map.list.push_back({e.from, e.to, e.name});
  for (const PlanEntry& e : plan.entries) {
    std::string oldPath = dir + "/" + e.name;
    std::string newPath = e.to == e.from ? oldPath : dir + "/" + std::to_string(e.to) + ".msg";
    struct stat ost, nst;
    std::string oldData, newData;
    // The original file is the one the plan saw; what is at the new number
    // is ours when its contents (links aside) are the message's.
    bool original = Exists(oldPath, &ost) && (unsigned long long)ost.st_ino == e.ino && MtimeNs(ost) == e.mtime_ns &&
                    ReadWhole(oldPath, &oldData) && ContentHash(oldData) == e.hash;
    bool placed = newPath != oldPath && Exists(newPath, &nst) && ReadWhole(newPath, &newData) &&
                  newData.size() >= kSdmHeaderSize && ContentHash(newData) == e.hash;
    if (!original && !placed && newPath == oldPath) {
      // Unmoved: links set again if the file is still the message.
      original = Exists(oldPath, &ost) && ReadWhole(oldPath, &oldData) && oldData.size() >= kSdmHeaderSize &&
                 ContentHash(oldData) == e.hash;
    }
    if (!original && !placed) continue;  // deleted by another program meanwhile
    std::string& data = placed ? newData : oldData;
    if (data.size() < kSdmHeaderSize) continue;
    std::string changed = data;
    Put16(changed, kReplyAt, map.Exact(e.reply));
    Put16(changed, kUpAt, map.Exact(e.up));
    const struct stat& st = placed ? nst : ost;
    if (placed) {
      // Moved before the cut-off: the old file, if still there, goes now.
      if (changed != data && !PlaceFile(dir, newPath, changed, st.st_mode & 07777)) return msgapierr = MERR_NODS, -1;
      if (original) unlink(oldPath.c_str());
      continue;
    }
    if (changed == data && newPath == oldPath) continue;
    if (newPath != oldPath && Exists(newPath, &nst) && nst.st_size >= (off_t)kSdmHeaderSize) {
      // A message already holds the new number (a tosser's new one): never
      // written over. A file too short for a header is an empty slot: the
      // numbers moved into lie below the highest message, where no tosser
      // is writing.
      return msgapierr = MERR_SHARE, -1;
    }
    if (!PlaceFile(dir, newPath, changed, st.st_mode & 07777)) return msgapierr = MERR_NODS, -1;
    if (newPath != oldPath) unlink(oldPath.c_str());
  }

  // The high-water record keeps the number of the highest message scanned.
  std::string hwmPath = dir + "/1.msg";
  if (plan.haveHwm) {
    std::string hwm;
    struct stat st;
    if (Exists(hwmPath, &st) && ReadWhole(hwmPath, &hwm) && hwm.size() >= kSdmHeaderSize) {
      std::string changed = hwm;
      Put16(changed, kReplyAt, map.AtOrBelow(plan.hwm));
      if (changed != hwm && !PlaceFile(dir, hwmPath, changed, st.st_mode & 07777)) return msgapierr = MERR_NODS, -1;
    }
  }

  if (!plan.lastreadName.empty() && plan.lastread.size() >= 2) {
    std::string lrPath = dir + "/" + plan.lastreadName;
    std::string changed = plan.lastread, now;
    for (size_t at = 0; at + 1 < changed.size(); at += 2) Put16(changed, at, map.AtOrBelow(Get16(plan.lastread, at)));
    if ((!ReadWhole(lrPath, &now) || now != changed) && !WriteFileAtomic(lrPath, changed))
      return msgapierr = MERR_NODS, -1;
  }
  unlink((dir + "/" + kPlanName).c_str());
  return (int32_t)map.list.size();
}

}  // namespace

int32_t SdmFinishRenumber(const std::string& dir) {
  std::string text;
  struct stat st;
  if (lstat((dir + "/" + kPlanName).c_str(), &st) != 0) return 0;
  Plan plan;
  if (!ReadWhole(dir + "/" + kPlanName, &text) || !ParsePlan(text, &plan)) {
    // Cut off while the plan itself was written: nothing was renumbered.
    unlink((dir + "/" + kPlanName).c_str());
    return 0;
  }
  return RunPlan(dir, plan);
}

int32_t MsgRenumberArea(const char* path, const char* lastreadName) {
  MSGA* area = MsgOpenArea(path, MSGAREA_NORMAL, MSGTYPE_SDM);
  if (!area) return -1;
  if (!SdmRelist(area, true)) {
    MsgCloseArea(area);
    return msgapierr = MERR_NOENT, -1;
  }
  const std::string dir = SdmOf(area)->dir;
  Plan plan;
  dword next = 2;
  for (const SdmFile& f : SdmOf(area)->files) {
    std::string data;
    struct stat st;
    // Gone or emptied meanwhile: no number for it.
    if (!Exists(dir + "/" + f.name, &st) || !ReadWhole(dir + "/" + f.name, &data) || data.size() < kSdmHeaderSize)
      continue;
    PlanEntry e;
    e.from = f.number;
    e.to = f.number == 1 ? 1 : next++;
    e.name = f.name;
    e.reply = Get16(data, kReplyAt);
    e.up = Get16(data, kUpAt);
    e.ino = (unsigned long long)st.st_ino;
    e.mtime_ns = MtimeNs(st);
    e.hash = ContentHash(data);
    plan.entries.push_back(e);
  }
  MsgCloseArea(area);
  if (plan.entries.empty() || plan.entries.front().from != 1) {
    std::string hwm;
    struct stat st;
    if (Exists(dir + "/1.msg", &st) && ReadWhole(dir + "/1.msg", &hwm) && hwm.size() >= kSdmHeaderSize) {
      plan.haveHwm = true;
      plan.hwm = Get16(hwm, kReplyAt);
    }
  }
  if (lastreadName && *lastreadName) {
    std::string lr;
    if (ReadWhole(dir + "/" + lastreadName, &lr) && lr.size() >= 2) {
      plan.lastreadName = lastreadName;
      plan.lastread = lr;
    }
  }
  msgapierr = MERR_NONE;
  if (!WriteFileAtomic(dir + "/" + kPlanName, PlanText(plan))) return msgapierr = MERR_NODS, -1;
  return RunPlan(dir, plan);
}
