// Pack, re-index, fix and inspection of a JAM base, with our own code under
// the base's lock. New files are written under temporary names beside the
// base and renamed into place (.jdt, .jdx, then .jhr: the order the husky
// packer uses), so the old base stays whole until then and after any
// failure. Message numbers stay (deleted numbers become all-ones index
// records), so lastread records and reply links hold, and the first number
// stays too: tools that cannot look up numbers in a base whose first number
// is not 1 keep working.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>

#include "msgapi/jam_base.h"

namespace {

struct Item {
  JamHdr hdr;
  std::string sub;   // the subfields as stored
  std::string text;  // what .jdt holds of the text
  dword crc = kJamNone;
  uint64_t at = 0;   // where its header is now
};

std::string ReadAll(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size <= 0) return "";
  std::string s((size_t)st.st_size, '\0');
  ssize_t got = PreadSome(fd, &s[0], s.size(), 0);
  s.resize(got > 0 ? (size_t)got : 0);
  return s;
}

const unsigned char* U(const std::string& s, size_t at = 0) {
  return reinterpret_cast<const unsigned char*>(s.data()) + at;
}

// The message whose header is at ofs, when it is whole: signature, not
// deleted, subfields inside .jhr.
bool Take(const std::string& jhr, const std::string& jdt, uint64_t ofs, Item* it) {
  if (ofs < kJamBaseSize || ofs + kJamHdrSize > jhr.size() || !JamSignatureOk(U(jhr, ofs))) return false;
  it->at = ofs;
  DecodeJamHdr(U(jhr, ofs), &it->hdr);
  if (it->hdr.attribute & JAM_DELETED) return false;
  if (ofs + kJamHdrSize + it->hdr.subfield_len > jhr.size()) return false;
  it->sub = jhr.substr(ofs + kJamHdrSize, it->hdr.subfield_len);
  std::vector<JamSubfield> sf;
  DecodeJamSubfields(U(it->sub), it->sub.size(), &sf);
  // The CRCs as they must be (one tosser stores wrong ones).
  it->crc = kJamNone;
  bool to_seen = false;
  it->hdr.msgid_crc = it->hdr.reply_crc = kJamNone;
  for (const JamSubfield& s : sf) {
    if (s.id == JAMSF_RECVRNAME && !to_seen) {
      it->crc = s.data.empty() ? kJamNone : JamCrc(s.data);
      to_seen = true;
    }
    if (s.id == JAMSF_MSGID) it->hdr.msgid_crc = JamCrc(s.data);
    if (s.id == JAMSF_REPLYID) it->hdr.reply_crc = JamCrc(s.data);
  }
  uint64_t off = it->hdr.txt_offset;
  it->text = it->hdr.txt_len == 0 || off >= jdt.size() ? "" : jdt.substr(off, it->hdr.txt_len);
  return true;
}

struct Walked {
  std::map<dword, Item> byRecord;  // by the headers' own numbers
  bool sound = true;  // the walk met header after header up to the end
  dword deleted = 0;
  uint64_t deletedBytes = 0;
};

// Every header found by walking .jhr, skipping over bytes that are none.
Walked Walk(const std::string& jhr, const std::string& jdt, dword base) {
  Walked w;
  uint64_t o = kJamBaseSize;
  while (o + kJamHdrSize <= jhr.size()) {
    if (!JamSignatureOk(U(jhr, o))) {
      w.sound = false;
      size_t next = jhr.find(std::string("JAM\0", 4), (size_t)o + 1);
      if (next == std::string::npos) break;
      o = next;
      continue;
    }
    JamHdr h;
    DecodeJamHdr(U(jhr, o), &h);
    uint64_t end = o + kJamHdrSize + (uint64_t)h.subfield_len;
    Item it;
    if (Take(jhr, jdt, o, &it)) {
      if (it.hdr.msg_num >= base) w.byRecord[it.hdr.msg_num - base] = std::move(it);
    } else if (h.attribute & JAM_DELETED) {
      ++w.deleted;
      w.deletedBytes += (end <= jhr.size() ? end - o : kJamHdrSize) + h.txt_len;
    }
    if (end > jhr.size()) {
      w.sound = false;
      o += kJamHdrSize;
      continue;
    }
    o = end;
  }
  if (o != jhr.size()) w.sound = false;
  return w;
}

struct Locked {
  MSGA* area = nullptr;
  ~Locked() {
    if (!area) return;
    JamUnlock(area);
    JamCloseArea(area);
  }
};

bool Open(const char* path, word type, Locked* l) {
  l->area = JamOpenArea(path, MSGAREA_NORMAL, type);
  if (!l->area) return false;
  if (!JamLock(l->area, false)) {
    JamCloseArea(l->area);
    l->area = nullptr;
    return false;
  }
  return true;
}

int Create(const std::string& path) {
  return open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

bool Replace(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

// Writes a new base of items (by record) with `records` index records and
// puts it in place of the old one. The count kept, or -1.
int32_t WriteBase(JamArea* a, const std::string& head, std::map<dword, Item>& items, dword records,
                  bool only_index) {
  std::string tmp = a->jhr_path.substr(0, a->jhr_path.size() - 4) + ".kelpo-new";
  std::string jhr = head.substr(0, kJamBaseSize), jdt, jdx;
  JamBase b;
  DecodeJamBase(U(jhr), &b);
  if (!items.empty() && items.rbegin()->first >= records) records = items.rbegin()->first + 1;
  jdx.assign((size_t)records * kJamIdxSize, '\xff');
  for (auto& [record, it] : items) {
    JamIdx ix{it.crc, (dword)(only_index ? it.at : jhr.size())};
    if (!only_index) {
      it.hdr.msg_num = b.base_msg_num + record;
      it.hdr.txt_offset = (dword)jdt.size();
      it.hdr.txt_len = (dword)it.text.size();
      it.hdr.subfield_len = (dword)it.sub.size();
      unsigned char raw[kJamHdrSize];
      EncodeJamHdr(it.hdr, raw);
      jhr.append(reinterpret_cast<char*>(raw), sizeof raw);
      jhr += it.sub;
      jdt += it.text;
    }
    unsigned char raw[kJamIdxSize];
    EncodeJamIdx(ix, raw);
    memcpy(&jdx[(size_t)record * kJamIdxSize], raw, sizeof raw);
  }
  b.active_msgs = (dword)items.size();
  b.mod_counter += 1;
  EncodeJamBase(b, reinterpret_cast<unsigned char*>(&jhr[0]));
  struct stat st;
  mode_t mode = fstat(a->jhr, &st) == 0 ? (st.st_mode & 07777) : 0660;
  bool ok = true;
  std::vector<std::pair<std::string, std::string>> files;
  if (!only_index) files.push_back({".jdt", jdt});
  files.push_back({".jdx", jdx});
  if (!only_index) files.push_back({".jhr", jhr});
  for (auto& [ext, data] : files) {
    int fd = Create(tmp + ext);
    ok = ok && fd >= 0 && PwriteAll(fd, data.data(), data.size(), 0) && fsync(fd) == 0 && fchmod(fd, mode) == 0;
    if (fd >= 0) close(fd);
  }
  if (!ok) {
    for (auto& f : files) unlink((tmp + f.first).c_str());
    msgapierr = MERR_NODS;
    return -1;
  }
  for (auto& f : files) {
    std::string to = f.first == ".jdt" ? a->jdt_path : f.first == ".jdx" ? a->jdx_path : a->jhr_path;
    if (!Replace(tmp + f.first, to)) {
      msgapierr = MERR_NODS;
      return -1;
    }
  }
  if (only_index) {
    // The base header with the new count, in place under the lock.
    unsigned char raw[kJamBaseSize];
    if (!JamReadBase(a, raw)) return -1;
    JamBase now;
    DecodeJamBase(raw, &now);
    now.active_msgs = (dword)items.size();
    now.mod_counter += 1;
    EncodeJamBase(now, raw);
    if (!PwriteAll(a->jhr, raw, sizeof raw, 0)) return msgapierr = MERR_NODS, -1;
  }
  return (int32_t)items.size();
}

// The reply links of the new base, rebuilt from each message's parent: the
// answers of a message chained in number order. Links to messages that are
// gone are dropped (the husky tools' kills leave them dangling).
void Relink(std::map<dword, Item>& items, dword base) {
  std::map<dword, dword> last;  // parent record -> its last answer so far
  for (auto& [record, it] : items) {
    it.hdr.reply_1st = it.hdr.reply_next = 0;
    if (it.hdr.reply_to < base || !items.count(it.hdr.reply_to - base)) it.hdr.reply_to = 0;
  }
  for (auto& [record, it] : items) {
    if (it.hdr.reply_to == 0) continue;
    dword parent = it.hdr.reply_to - base;
    auto prev = last.find(parent);
    if (prev == last.end())
      items[parent].hdr.reply_1st = base + record;
    else
      items[prev->second].hdr.reply_next = base + record;
    last[parent] = record;
  }
}

enum class Job { Pack, Reindex, Fix };

int32_t Run(const char* path, word type, Job job) {
  msgapierr = MERR_NONE;
  Locked l;
  if (!Open(path, type, &l)) return -1;
  JamArea* a = JamOf(l.area);
  std::string jhr = ReadAll(a->jhr), jdt = ReadAll(a->jdt);
  if (jhr.size() < kJamBaseSize) return msgapierr = MERR_BADF, -1;
  dword records = (dword)(a->seen.jdx_size / kJamIdxSize);
  std::map<dword, Item> items;
  if (job != Job::Reindex) {
    for (size_t i = 0; i < a->live.size(); ++i) {
      const JamEntry& e = a->live[i];
      Item it;
      if (!e.damaged && Take(jhr, jdt, e.hdr_offset, &it)) {
        items[e.record] = std::move(it);
      } else if (job == Job::Pack) {
        return msgapierr = MERR_BADF, -1;  // the fix can repair it
      }
    }
  }
  if (job != Job::Pack) {
    // Headers the index does not name (a damaged or lost index) are found
    // by their own numbers.
    Walked w = Walk(jhr, jdt, a->base_num);
    // A header's own number counts only where an index could hold it: no
    // further than one record for each header .jhr has room for beyond
    // what the index holds (a damaged number would make a giant index).
    uint64_t limit = (uint64_t)records + jhr.size() / kJamHdrSize;
    for (auto& [record, found] : w.byRecord)
      if (record < limit && !items.count(record)) items[record] = std::move(found);
    // Re-index: only the index is new, pointing at the headers where they are.
    if (job == Job::Reindex) return WriteBase(a, jhr, items, records, true);
  }
  Relink(items, a->base_num);
  return WriteBase(a, jhr, items, records, false);
}

}  // namespace

int32_t JamPackArea(const char* path, word type) { return Run(path, type, Job::Pack); }
int32_t JamReindexArea(const char* path, word type) { return Run(path, type, Job::Reindex); }
int32_t JamFixArea(const char* path, word type) { return Run(path, type, Job::Fix); }

int JamInspectArea(const char* path, word type, MsgAreaReport* report) {
  *report = MsgAreaReport{};
  msgapierr = MERR_NONE;
  MSGA* area = JamOpenArea(path, MSGAREA_NORMAL, type);
  if (!area) return -1;
  JamArea* a = JamOf(area);
  std::string jhr = ReadAll(a->jhr), jdt = ReadAll(a->jdt);
  JamBase b;
  if (jhr.size() >= kJamBaseSize) DecodeJamBase(U(jhr), &b);
  Walked w = Walk(jhr, jdt, a->base_num);
  report->messages = b.active_msgs;
  report->chainMessages = (dword)w.byRecord.size();
  report->freeFrames = w.deleted;
  report->freeBytes = w.deletedBytes;
  report->dataBytes = jdt.size();
  report->chainOk = w.sound;
  bool index_ok = a->damaged == 0 && a->live.size() == w.byRecord.size() && b.active_msgs == a->live.size();
  for (size_t i = 0; i < a->live.size(); ++i) {
    const JamEntry& e = a->live[i];
    auto it = w.byRecord.find(e.record);
    index_ok = index_ok && it != w.byRecord.end() && it->second.at == e.hdr_offset;
  }
  report->indexOk = index_ok;
  JamCloseArea(area);
  return (int)report->chainMessages;
}
