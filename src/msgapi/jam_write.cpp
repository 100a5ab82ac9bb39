// Writing JAM messages: a new message, a replacement, a header rewrite. Each
// is done under the lock in one go, with the base header read again under it
// and written with the count of live messages (ModCounter + 1), never with a
// count kept from before. The text is appended first, then the header, then
// the index record, so a reader never meets an index record that points at
// nothing; nothing is ever truncated. Kludges and the SEEN-BY, PATH and Via
// lines go into subfields the way hpt stores them.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "msgapi/jam_base.h"

void JamWriteFailed() { msgapierr = MERR_NODS; }

bool JamWriteHdr(JamArea* a, dword ofs, const JamHdr& h) {
  unsigned char raw[kJamHdrSize];
  EncodeJamHdr(h, raw);
  ++jamWriteGen;
  a->wrote |= kJamWroteJhr;
  if (PwriteAll(a->jhr, raw, sizeof raw, ofs)) return true;
  JamWriteFailed();
  return false;
}

bool JamWriteBase(MSGA* area, unsigned char raw[kJamBaseSize]) {
  JamArea* a = JamOf(area);
  JamBase b;
  DecodeJamBase(raw, &b);
  b.active_msgs = JamActiveCount(a);
  b.mod_counter += 1;
  EncodeJamBase(b, raw);
  ++jamWriteGen;
  a->wrote |= kJamWroteJhr;
  if (!PwriteAll(a->jhr, raw, kJamBaseSize, 0)) {
    JamWriteFailed();
    return false;
  }
  return true;
}

namespace {

bool Starts(const std::string& s, const char* prefix) {
  size_t n = strlen(prefix);
  return s.size() > n && s.compare(0, n, prefix) == 0;
}

// One kludge line (without its ^A) as a subfield; false for those that are
// not stored (the addresses come from the header).
bool KludgeSubfield(const std::string& line, JamSubfield* out) {
  struct Prefix {
    const char* text;
    word id;
  };
  static const Prefix kPrefixes[] = {
      {"MSGID: ", JAMSF_MSGID}, {"REPLY: ", JAMSF_REPLYID}, {"PID: ", JAMSF_PID},
      {"FLAGS ", JAMSF_FLAGS},  {"PATH: ", JAMSF_PATH2D},   {"SEEN-BY: ", JAMSF_SEENBY2D},
      {"TZUTC: ", JAMSF_TZUTCINFO}, {"Via ", JAMSF_TRACE},
  };
  if (line.empty() || Starts(line, "FMPT ") || Starts(line, "TOPT ") || Starts(line, "INTL")) return false;
  for (const Prefix& p : kPrefixes) {
    if (!Starts(line, p.text)) continue;
    out->id = p.id;
    out->data = line.substr(strlen(p.text));
    return true;
  }
  out->id = JAMSF_FTSKLUDGE;
  out->data = line;
  return true;
}

std::string Trimmed(const char* p, dword n) {
  if (!p) return "";
  std::string s(p, strnlen(p, n));
  return s;
}

std::string AddressText(const NETADDR& a) {
  std::string s = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (a.point) s += "." + std::to_string(a.point);
  return s;
}

std::string Field(const char* p, size_t size) { return std::string(p, strnlen(p, size)); }

// The destination an INTL kludge of ctrl names ("INTL zone:net/node
// zone:net/node", destination first), with the point of a TOPT kludge; false
// without a readable INTL. A zone-gated message is addressed to the gate in
// its header and to its real destination only there, and JAM keeps no INTL.
bool IntlDestination(const std::string& ctrl, NETADDR* out) {
  size_t at = ctrl.find("\x01INTL ");
  if (at == std::string::npos) return false;
  unsigned z, n, f;
  if (sscanf(ctrl.c_str() + at + 6, "%u:%u/%u", &z, &n, &f) != 3 || z == 0 || z > 32767 || n > 32767 || f > 32767)
    return false;
  *out = NETADDR{(word)z, (word)n, (word)f, 0};
  size_t tp = ctrl.find("\x01TOPT ");
  unsigned p;
  if (tp != std::string::npos && sscanf(ctrl.c_str() + tp + 6, "%u", &p) == 1 && p <= 32767) out->point = (word)p;
  return true;
}

}  // namespace

// The subfields and stored text of a message given as header, control
// information and body.
void JamComposeSubfields(const XMSG& x, bool netmail, const std::string& ctrl, const std::string& body,
                         std::vector<JamSubfield>* sf, std::string* text) {
  sf->clear();
  text->clear();
  sf->push_back({JAMSF_SENDERNAME, Field(x.from, sizeof x.from)});
  sf->push_back({JAMSF_RECVRNAME, Field(x.to, sizeof x.to)});
  sf->push_back({JAMSF_SUBJECT, Field(x.subj, sizeof x.subj)});
  if (x.orig.zone != 0) sf->push_back({JAMSF_OADDRESS, AddressText(x.orig)});
  NETADDR dest = x.dest;
  if (netmail && !IntlDestination(ctrl, &dest)) dest = x.dest;
  if (netmail && dest.zone != 0) sf->push_back({JAMSF_DADDRESS, AddressText(dest)});
  size_t pos = 0;
  while (pos < ctrl.size()) {
    size_t start = ctrl[pos] == '\x01' ? pos + 1 : pos;
    size_t end = ctrl.find('\x01', start);
    if (end == std::string::npos) end = ctrl.size();
    std::string k = ctrl.substr(start, end - start);
    while (!k.empty() && (k.back() == '\r' || k.back() == '\n')) k.pop_back();
    JamSubfield s;
    if (KludgeSubfield(k, &s)) sf->push_back(s);
    pos = end;
  }
  // Body lines: kludges and SEEN-BY wherever they stand become subfields;
  // every other line is kept with its CR.
  pos = 0;
  while (pos < body.size()) {
    size_t end = body.find('\r', pos);
    bool cr = end != std::string::npos;
    if (!cr) end = body.size();
    std::string line = body.substr(pos, end - pos);
    pos = cr ? end + 1 : end;
    JamSubfield s;
    if (!line.empty() && line[0] == '\x01') {
      if (KludgeSubfield(line.substr(1), &s)) sf->push_back(s);
    } else if (line.size() > 9 && line.compare(0, 9, "SEEN-BY: ") == 0) {
      sf->push_back({JAMSF_SEENBY2D, line.substr(9)});
    } else {
      *text += line;
      *text += '\r';
    }
  }
}

namespace {

void SetCrcs(const std::vector<JamSubfield>& sf, JamHdr* h) {
  h->msgid_crc = h->reply_crc = kJamNone;
  for (const JamSubfield& s : sf) {
    if (s.id == JAMSF_MSGID) h->msgid_crc = JamCrc(s.data);
    if (s.id == JAMSF_REPLYID) h->reply_crc = JamCrc(s.data);
  }
}

dword UserCrc(const std::vector<JamSubfield>& sf) {
  for (const JamSubfield& s : sf)
    if (s.id == JAMSF_RECVRNAME) return s.data.empty() ? kJamNone : JamCrc(s.data);
  return kJamNone;
}

uint64_t FileSize(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? (uint64_t)st.st_size : 0;
}

// The size of one of the files (kJamWrote* bit `file`) under the lock: looked
// at once, then kept as our writes make it (only lock holders append).
uint64_t SizeNow(JamArea* a, int fd, off_t* seen, unsigned file) {
  if (a->lock_depth > 0 && a->fresh_under_lock && a->seen_valid && (a->sizes_known & file) && *seen >= 0)
    return (uint64_t)*seen;
  uint64_t size = FileSize(fd);
  *seen = (off_t)size;
  if (a->lock_depth > 0) a->sizes_known |= file;
  return size;
}

}  // namespace

void JamTakeAsSeen(JamArea* a, const unsigned char* base, unsigned wrote) {
  JamBase b;
  DecodeJamBase(base, &b);
  a->seen.mod_counter = b.mod_counter;
  a->seen.active = b.active_msgs;
  a->seen.base_num = b.base_msg_num;
  a->wrote |= wrote;
  if (a->lock_depth == 0) JamTakeFilesAsSeen(a);
}

void JamTakeFilesAsSeen(JamArea* a) {
  unsigned wrote = a->wrote;
  a->wrote = 0;
  if (!(wrote & kJamWroteJdx) || !a->seen_valid) return;
  // Only the index is compared at the next look; the other sizes are ours.
  struct stat st;
  if (fstat(a->jdx, &st) != 0) {
    a->seen_valid = false;
    return;
  }
  a->seen.jdx_size = st.st_size;
  a->seen.jdx_mtime = st.st_mtim;
}

namespace {

// Appends text, header and subfields; fills in h's offsets. Lock held.
bool AppendRecords(JamArea* a, JamHdr* h, const std::vector<JamSubfield>& sf, const std::string& text,
                   dword* hdr_ofs) {
  uint64_t jdt = SizeNow(a, a->jdt, &a->seen.jdt_size, kJamWroteJdt);
  uint64_t jhr = SizeNow(a, a->jhr, &a->seen.jhr_size, kJamWroteJhr);
  if (jhr < kJamBaseSize) jhr = kJamBaseSize;
  std::string sub = EncodeJamSubfields(sf);
  if (jdt + text.size() > 0xFFFFFFFFull || jhr + kJamHdrSize + sub.size() > 0xFFFFFFFFull)
    return msgapierr = MERR_NODS, false;
  h->txt_offset = (dword)jdt;
  h->txt_len = (dword)text.size();
  h->subfield_len = (dword)sub.size();
  ++jamWriteGen;
  if (!text.empty() && !PwriteAll(a->jdt, text.data(), text.size(), jdt)) return JamWriteFailed(), false;
  std::string rec(kJamHdrSize, '\0');
  EncodeJamHdr(*h, reinterpret_cast<unsigned char*>(&rec[0]));
  rec += sub;
  if (!PwriteAll(a->jhr, rec.data(), rec.size(), jhr)) return JamWriteFailed(), false;
  *hdr_ofs = (dword)jhr;
  // The files are as long as we made them; their times are looked at when
  // the lock is released.
  a->seen.jdt_size = (off_t)(jdt + text.size());
  a->seen.jhr_size = (off_t)(jhr + rec.size());
  a->wrote |= kJamWroteJhr | kJamWroteJdt;
  return true;
}

bool PutIdx(JamArea* a, dword record, const JamIdx& ix) {
  unsigned char raw[kJamIdxSize];
  EncodeJamIdx(ix, raw);
  ++jamWriteGen;
  if (PwriteAll(a->jdx, raw, sizeof raw, (uint64_t)record * kJamIdxSize)) {
    off_t end = (off_t)((uint64_t)record + 1) * (off_t)kJamIdxSize;
    if (a->seen.jdx_size < end) a->seen.jdx_size = end;
    a->wrote |= kJamWroteJdx;
    return true;
  }
  JamWriteFailed();
  return false;
}

// The header of JAM number uid through its index record, deleted or not.
bool HeaderOfNumber(JamArea* a, dword uid, JamHdr* h, dword* ofs) {
  if (uid < a->base_num) return false;
  unsigned char raw[kJamIdxSize];
  if (!PreadAll(a->jdx, raw, sizeof raw, (uint64_t)(uid - a->base_num) * kJamIdxSize)) return false;
  JamIdx ix;
  DecodeJamIdx(raw, &ix);
  if (ix.hdr_offset == kJamNone || !JamReadHdr(a, ix.hdr_offset, h)) return false;
  *ofs = ix.hdr_offset;
  return true;
}

// Adds answer to the answers of the parent at pofs: as its first answer, or
// at the end of the chain of its answers. Lock held.
bool LinkAnswer(JamArea* a, dword pofs, JamHdr* parent, dword answer) {
  if (parent->reply_1st == 0 || parent->reply_1st == answer) {
    parent->reply_1st = answer;
    return true;
  }
  dword c = parent->reply_1st;
  for (int guard = 0; guard < 10000; ++guard) {
    JamHdr h;
    dword ofs;
    if (!HeaderOfNumber(a, c, &h, &ofs)) return true;  // the chain ends in a removed message
    if (h.reply_next == answer) return true;
    if (h.reply_next == 0) {
      h.reply_next = answer;
      return ofs == pofs ? (parent->reply_next = answer, true) : JamWriteHdr(a, ofs, h);
    }
    c = h.reply_next;
  }
  return true;
}

void EnsureLastreadFile(JamArea* a) {
  struct stat st;
  if (a->jlr_seen || a->jlr_path.empty() || stat(a->jlr_path.c_str(), &st) == 0) {
    a->jlr_seen = true;
    return;
  }
  mode_t mode = fstat(a->jhr, &st) == 0 ? (st.st_mode & 0666) : 0660;
  int fd = open(a->jlr_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, mode);
  if (fd >= 0) close(fd);
  a->jlr_seen = fd >= 0;
}

bool CheckWritable(JamArea* a) {
  if (a->read_only) return msgapierr = MERR_NOLOCK, false;
  return true;
}

int WriteNew(MSGH* msg, const XMSG& x, const std::string& ctrl, const std::string& body) {
  MSGA* area = msg->area;
  JamArea* a = JamOf(area);
  if (!CheckWritable(a)) return -1;
  std::vector<JamSubfield> sf;
  std::string text;
  JamComposeSubfields(x, a->netmail, ctrl, body, &sf, &text);
  JamHdr h;
  SetCrcs(sf, &h);
  h.attribute = JamAttrFromMsg(x.attr, a->netmail ? JAM_TYPENET : JAM_TYPEECHO);
  if (x.attr & 0x80000000u) h.attribute2 |= 0x800;
  h.date_written = JamFromStamp(x.date_written);
  h.date_processed = JamFromStamp(x.date_arrived);
  if (h.date_processed == 0) h.date_processed = JamNow();
  h.reply_to = x.replyto;
  if (!JamLock(area, true)) return -1;
  unsigned char base[kJamBaseSize];
  bool ok = JamBaseForWrite(a, base);
  // A base without .jlr (the husky tools make none) is made anew, empty, by
  // the first crashmail toss: an empty one keeps it.
  if (ok) EnsureLastreadFile(a);
  dword record = (dword)((SizeNow(a, a->jdx, &a->seen.jdx_size, kJamWroteJdx) + kJamIdxSize - 1) / kJamIdxSize);
  h.msg_num = a->base_num + record;
  dword ofs = 0;
  ok = ok && AppendRecords(a, &h, sf, text, &ofs);
  ok = ok && PutIdx(a, record, JamIdx{UserCrc(sf), ofs});
  if (ok) {
    a->live.push_back(JamEntry{record, ofs, false});
    ok = JamWriteBase(area, base);
    JamTakeAsSeen(a, base, 0);
  } else {
    a->seen_valid = false;
  }
  JamUnlock(area);
  if (!ok) return -1;
  area->num_msg = area->high_msg = (dword)a->live.size();
  area->cur_msg = msg->msgn = area->num_msg;
  JamOf(msg)->written = true;
  return 0;
}

// The stored message of the handle, found again under the lock: the index
// record still names the header it was read from.
bool StillThere(JamArea* a, const JamEntry& e, JamHdr* h) {
  unsigned char raw[kJamIdxSize];
  JamIdx ix;
  if (!PreadAll(a->jdx, raw, sizeof raw, (uint64_t)e.record * kJamIdxSize)) return msgapierr = MERR_NOENT, false;
  DecodeJamIdx(raw, &ix);
  if (ix.hdr_offset != e.hdr_offset || !JamReadHdr(a, e.hdr_offset, h) || (h->attribute & JAM_DELETED))
    return msgapierr = MERR_NOENT, false;
  return true;
}

// The same for an entry of the list looked at under the lock held now: the
// index is as the list says (only lock holders write it), but the header may
// have been rewritten by a linker that takes no lock, so it is read again.
bool StillListed(JamArea* a, const JamEntry& e, JamHdr* h) {
  if (!(a->fresh_under_lock && a->seen_valid)) return StillThere(a, e, h);
  if (!JamReadHdr(a, e.hdr_offset, h) || (h->attribute & JAM_DELETED)) return msgapierr = MERR_NOENT, false;
  return true;
}

// A new copy of the whole message under the same number; the old header is
// marked deleted with no text, as the format wants for a moved header.
int Replace(MSGH* msg, const XMSG& x, const std::string& ctrl, const std::string& body) {
  MSGA* area = msg->area;
  JamArea* a = JamOf(area);
  JamMsg* m = JamOf(msg);
  if (!CheckWritable(a)) return -1;
  std::vector<JamSubfield> sf;
  std::string text;
  JamComposeSubfields(x, a->netmail, ctrl, body, &sf, &text);
  if (!JamLock(area, true)) return -1;
  unsigned char base[kJamBaseSize];
  JamHdr old;
  bool ok = JamBaseForWrite(a, base) && StillThere(a, m->entry, &old);
  JamHdr h = old;
  SetCrcs(sf, &h);
  h.attribute = JamAttrFromMsg(x.attr, old.attribute);
  h.attribute2 = (old.attribute2 & ~0x800u) | ((x.attr & 0x80000000u) ? 0x800 : 0);
  h.date_written = JamFromStamp(x.date_written);
  h.reply_to = x.replyto;
  dword ofs = 0;
  ok = ok && AppendRecords(a, &h, sf, text, &ofs);
  ok = ok && PutIdx(a, m->entry.record, JamIdx{UserCrc(sf), ofs});
  if (ok) {
    old.attribute |= JAM_DELETED;
    old.txt_len = 0;
    ok = JamWriteHdr(a, m->entry.hdr_offset, old);
    size_t at = a->live.LowerBound(m->entry.record);
    if (at < a->live.size() && a->live[at].record == m->entry.record) a->live[at].hdr_offset = ofs;
    m->entry.hdr_offset = ofs;
    ok = JamWriteBase(area, base) && ok;
    JamTakeAsSeen(a, base, 0);
  }
  JamUnlock(area);
  if (!ok) return -1;
  m->written = true;
  return 0;
}

// The header fields a caller may change in place: attributes, the link to
// the parent, new answers.
int Rewrite(MSGH* msg, const XMSG& x) {
  MSGA* area = msg->area;
  JamArea* a = JamOf(area);
  JamMsg* m = JamOf(msg);
  if (!CheckWritable(a)) return -1;
  if (!JamLock(area, true)) return -1;
  unsigned char base[kJamBaseSize];
  JamHdr h;
  bool ok = JamBaseForWrite(a, base) && StillThere(a, m->entry, &h);
  if (ok) {
    dword before = h.attribute;
    h.attribute = JamAttrFromMsg(x.attr, h.attribute);
    h.attribute2 = (h.attribute2 & ~0x800u) | ((x.attr & 0x80000000u) ? 0x800 : 0);
    if ((h.attribute & JAM_READ) && !(before & JAM_READ) && h.date_received == 0) h.date_received = JamNow();
    h.reply_to = x.replyto;
    for (UMSGID r : x.replies) {
      bool known = r == 0;
      for (UMSGID s : m->replies) known = known || s == r;
      if (!known) ok = ok && LinkAnswer(a, m->entry.hdr_offset, &h, r);
    }
    ok = ok && JamWriteHdr(a, m->entry.hdr_offset, h);
    ok = JamWriteBase(area, base) && ok;
    JamTakeAsSeen(a, base, 0);
    if (ok) m->hdr = h;
  }
  JamUnlock(area);
  return ok ? 0 : -1;
}

}  // namespace

int JamWriteMsg(MSGH* msg, int append, XMSG* xmsg, const char* text, dword textlen, dword totlen, dword clen,
                const char* ctxt) {
  (void)totlen;
  JamMsg* m = JamOf(msg);
  if (!m || append != 0) return msgapierr = MERR_BADA, -1;
  bool header_only = !text && !ctxt && textlen == 0 && clen == 0;
  if (header_only && msg->msgn != 0 && !m->create) {
    if (!xmsg) return msgapierr = MERR_BADA, -1;
    return Rewrite(msg, *xmsg);
  }
  if (!xmsg || !m->create) return msgapierr = MERR_BADA, -1;
  std::string ctrl = Trimmed(ctxt, clen), body = Trimmed(text, textlen);
  return msg->msgn == 0 ? WriteNew(msg, *xmsg, ctrl, body) : Replace(msg, *xmsg, ctrl, body);
}

int JamKillMsg(MSGA* area, dword msgn) {
  JamArea* a = JamOf(area);
  if (!a) return msgapierr = MERR_BADH, -1;
  if (!CheckWritable(a) || !JamLock(area, true)) return -1;
  int rc = -1;
  unsigned char base[kJamBaseSize];
  JamHdr h;
  if (msgn == 0 || msgn > a->live.size()) {
    msgapierr = MERR_NOENT;
  } else if (JamBaseForWrite(a, base)) {
    JamEntry e = a->live[msgn - 1];
    if (e.damaged) {
      // Nothing to mark: the index record alone is given up.
      if (PutIdx(a, e.record, JamIdx{})) rc = 0;
    } else if (StillListed(a, e, &h)) {
      dword uid = a->base_num + e.record;
      h.attribute |= JAM_DELETED;
      h.txt_len = 0;
      bool ok = JamWriteHdr(a, e.hdr_offset, h) && PutIdx(a, e.record, JamIdx{});
      // The links around it close up: its parent's chain skips it, its
      // answers lose their parent.
      JamHdr p;
      dword pofs;
      if (ok && h.reply_to && HeaderOfNumber(a, h.reply_to, &p, &pofs)) {
        if (p.reply_1st == uid) {
          p.reply_1st = h.reply_next;
          ok = JamWriteHdr(a, pofs, p);
        } else {
          dword c = p.reply_1st;
          for (int guard = 0; ok && c && guard < 10000; ++guard) {
            JamHdr s;
            dword sofs;
            if (!HeaderOfNumber(a, c, &s, &sofs)) break;
            if (s.reply_next == uid) {
              s.reply_next = h.reply_next;
              ok = JamWriteHdr(a, sofs, s);
              break;
            }
            c = s.reply_next;
          }
        }
      }
      for (dword c = h.reply_1st, guard = 0; ok && c && guard < 10000; ++guard) {
        JamHdr s;
        dword sofs;
        if (!HeaderOfNumber(a, c, &s, &sofs)) break;
        if (s.reply_to == uid) {
          s.reply_to = 0;
          ok = JamWriteHdr(a, sofs, s);
        }
        c = s.reply_next;
      }
      if (ok) rc = 0;
    }
    if (rc == 0) {
      if (e.damaged) --a->damaged;
      a->live.erase(msgn - 1);
      if (!JamWriteBase(area, base)) rc = -1;
      JamTakeAsSeen(a, base, 0);
    }
  }
  JamUnlock(area);
  if (rc == 0) {
    area->num_msg = area->high_msg = (dword)a->live.size();
    if (area->cur_msg > area->num_msg) area->cur_msg = area->num_msg;
  }
  return rc;
}

int JamEditHeader(MSGA* area, dword n, const MSGEDIT& edit) {
  JamArea* a = JamOf(area);
  if (!CheckWritable(a) || !JamLock(area, true)) return -1;
  int rc = -1;
  unsigned char base[kJamBaseSize];
  JamHdr h;
  if (n == 0 || n > a->live.size()) {
    msgapierr = MERR_NOENT;
  } else if (JamBaseForWrite(a, base) && StillListed(a, a->live[n - 1], &h)) {
    const JamEntry& e = a->live[n - 1];
    dword attr = (JamAttrToMsg(h.attribute, h.attribute2) | edit.set_attr) & ~edit.clear_attr;
    dword before = h.attribute;
    h.attribute = JamAttrFromMsg(attr, h.attribute);
    h.attribute2 = (h.attribute2 & ~0x800u) | ((attr & 0x80000000u) ? 0x800 : 0);
    if ((h.attribute & JAM_READ) && !(before & JAM_READ) && h.date_received == 0) h.date_received = JamNow();
    if (edit.set_replyto) h.reply_to = edit.replyto;
    bool ok = edit.add_reply == 0 || LinkAnswer(a, e.hdr_offset, &h, edit.add_reply);
    ok = ok && JamWriteHdr(a, e.hdr_offset, h);
    ok = JamWriteBase(area, base) && ok;
    JamTakeAsSeen(a, base, 0);
    rc = ok ? 0 : -1;
  }
  JamUnlock(area);
  return rc;
}
