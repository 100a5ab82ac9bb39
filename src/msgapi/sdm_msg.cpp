// *.MSG messages: open, read, write (new, replacing, header only), close.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "msgapi/sdm_format.h"
#include "platform/platform.h"

namespace {

// Anything without the echo bit counts as netmail, which decides the address kludges in BuildText
// and the file mode in WriteNew.
bool IsNetmail(const MSGA* area) { return (area->type & MSGTYPE_ECHO) == 0; }

// Resolves a relative number against the current message.
dword Resolve(MSGA* area, dword msgn) {
  // Both searches below need the list in ascending order of number. They return 0 when there is no
  // such neighbour, which SdmOpenMsg turns into MERR_NOENT.
  const auto& f = SdmOf(area)->files;
  dword cur = area->cur_msg;
  if (msgn == MSGNUM_CUR) return cur;
  if (msgn == MSGNUM_NEXT) {
    // The current message need not exist any more: with files 2, 5 and 9, a current number of 5 or
    // 6 both give 9.
    auto it = std::upper_bound(f.begin(), f.end(), cur,
                               [](dword n, const SdmFile& x) { return n < x.number; });
    return it != f.end() ? it->number : 0;
  }
  if (msgn == MSGNUM_PREV) {
    // The entry before the first one not below the current number is the strict predecessor: with
    // files 2, 5 and 9, current 6 gives 5, and current 2 gives 0.
    auto it = std::lower_bound(f.begin(), f.end(), cur,
                               [](const SdmFile& x, dword n) { return x.number < n; });
    return it != f.begin() ? std::prev(it)->number : 0;
  }
  return msgn;
}

// Reads up to end of file or cap bytes. A longer file is cut at cap and still counts as success;
// false means a read error.
bool ReadAll(int fd, std::string* out, size_t cap) {
  out->clear();
  char buf[16384];
  while (out->size() < cap) {
    ssize_t got = ReadSome(fd, buf, std::min(sizeof buf, cap - out->size()));
    if (got < 0) return false;
    if (got == 0) break;
    out->append(buf, static_cast<size_t>(got));
  }
  return true;
}


// Loads header, control information and body of an existing message file.
bool Load(MSGA* area, SdmMsg* m) {
  // With O_NOFOLLOW a symbolic link in place of the message fails to open and is reported as
  // MERR_BADF.
  int fd = open(m->path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    msgapierr = errno == ENOENT ? MERR_NOENT : MERR_BADF;
    return false;
  }
  std::string data;
  bool ok = ReadAll(fd, &data, kSdmMaxFile);
  close(fd);
  // A file shorter than the header is refused here, so the length subtraction below cannot wrap.
  if (!ok || data.size() < kSdmHeaderSize) {
    msgapierr = MERR_BADF;
    return false;
  }
  // The raw bytes stay with the message because a header rewrite puts unchanged fields back from
  // them.
  std::memcpy(m->raw, data.data(), kSdmHeaderSize);
  SdmDecodeHeader(m->raw, &m->hdr);
  const char* text = data.data() + kSdmHeaderSize;
  // The text ends at its first NUL or, without one, at the end of the data read.
  size_t len = strnlen(text, data.size() - kSdmHeaderSize);
  size_t bodyOfs = 0;
  SdmSplitText(text, len, &m->ctrl, &bodyOfs);
  m->body.assign(text + bodyOfs, len - bodyOfs);
  // This view is what readers get, and also the baseline FromXmsg compares against to tell which
  // fields a caller changed.
  SdmHeaderToXmsg(m->hdr, m->ctrl, IsNetmail(area), msgapiInfo.def_zone, SdmNowYear(), &m->seen);
  return true;
}

// Header fields from a caller's XMSG into h and raw. On a rewrite (not
// fresh) the fields the caller did not change keep their stored bytes: other
// tools keep zones and points at 176, and whatever follows a name's NUL.
void FromXmsg(const XMSG& x, const SdmMsg& m, bool fresh, SdmHeader* h, unsigned char* raw) {
  // Offsets of the fields whose stored bytes survive when unchanged.
  std::vector<std::pair<size_t, size_t>> keep;
  // An unchanged field is only noted in keep and restored at the end. A changed one is cleared and
  // takes at most size - 1 bytes, so a 36-byte name holds 35 characters and a NUL.
  auto keepOrSet = [&](const char* now, const char* seen, char* field, size_t ofs, size_t size) {
    if (!fresh && std::strncmp(now, seen, size) == 0) {
      keep.emplace_back(ofs, size);
      return;
    }
    std::memset(field, 0, size);
    std::memcpy(field, now, strnlen(now, size - 1));
  };
  if (fresh) *h = SdmHeader{};
  keepOrSet(x.from, m.seen.from, h->from, 0, 36);
  keepOrSet(x.to, m.seen.to, h->to, 36, 36);
  keepOrSet(x.subj, m.seen.subj, h->subj, 72, 72);
  // Addresses, too, are written only when the caller changed them.
  if (fresh || x.orig.net != m.seen.orig.net || x.orig.node != m.seen.orig.node) {
    h->orig_net = x.orig.net;
    h->orig_node = x.orig.node;
  }
  if (fresh || x.dest.net != m.seen.dest.net || x.dest.node != m.seen.dest.node) {
    h->dest_net = x.dest.net;
    h->dest_node = x.dest.node;
  }
  h->attr = static_cast<word>(x.attr & 0xFFFF);
  // A number that does not fit 16 bits becomes 0, no link; cut to its low bits, 65538 would point
  // at message 2.
  h->reply = x.replyto <= 0xFFFF ? static_cast<word>(x.replyto) : 0;
  h->up = x.replies[0] <= 0xFFFF ? static_cast<word>(x.replies[0]) : 0;
  bool datesChanged = fresh || x.date_written.date != m.seen.date_written.date ||
                      x.date_written.time != m.seen.date_written.time ||
                      x.date_arrived.date != m.seen.date_arrived.date ||
                      x.date_arrived.time != m.seen.date_arrived.time;
  // One changed stamp rewrites both stamps and the date text, so that they are derived from the
  // same values.
  if (datesChanged) {
    SCOMBO written = x.date_written, arrived = x.date_arrived;
    // An implausible written date becomes the current local time, and an implausible arrival date
    // then takes the written one, so the order of these two checks matters.
    if (!SdmStampPlausible(written)) {
      time_t now = time(nullptr);
      struct tm tm;
      localtime_r(&now, &tm);
      written = TmDate_to_DosDate(&tm);
    }
    if (!SdmStampPlausible(arrived)) arrived = written;
    SdmPutStamp(h->b176, written);
    SdmPutStamp(h->b176 + 4, arrived);
    FtscDateText(written, h->date);
  } else if (!fresh) {
    // The 20 bytes right behind the subject (72 + 72 = 144) go back as stored when no date
    // changed.
    keep.emplace_back(144, 20);
  }
  SdmEncodeHeader(*h, raw);
  // This has to follow the encoding, which would otherwise overwrite the restored bytes.
  for (const auto& [ofs, size] : keep) std::memcpy(raw + ofs, m.raw + ofs, size);
}

// Looks for a \x01 directly followed by name, case-sensitively. A \x01 as the last byte is
// harmless, since compare accepts a position equal to the size.
bool HasKludge(const std::string& ctrl, const char* name) {
  size_t nlen = std::strlen(name);
  for (size_t i = 0; i < ctrl.size(); ++i)
    if (ctrl[i] == '\x01' && ctrl.compare(i + 1, nlen, name) == 0) return true;
  return false;
}

// Text of a new message: address kludges (netmail), control lines, body, NUL.
std::string BuildText(MSGA* area, const XMSG& x, const char* text, dword textlen, dword clen,
                      const char* ctxt) {
  std::string ctrl;
  // The caller's control text ends at its NUL or at clen, whichever comes first.
  if (ctxt) ctrl.assign(ctxt, strnlen(ctxt, clen));
  std::string out;
  if (IsNetmail(area)) {
    word dz = x.dest.zone ? x.dest.zone : msgapiInfo.def_zone;
    word oz = x.orig.zone ? x.orig.zone : msgapiInfo.def_zone;
    char line[96];
    // INTL always: the tosser routes by its own zone without it.
    if (!HasKludge(ctrl, "INTL")) {
      // The destination comes before the origin, as in "INTL 1:2/3 1:4/5". Points have no place in
      // this line and go into FMPT and TOPT.
      std::snprintf(line, sizeof line, "\x01INTL %u:%u/%u %u:%u/%u\r", dz, x.dest.net, x.dest.node,
                    oz, x.orig.net, x.orig.node);
      out += line;
    }
    if (x.orig.point && !HasKludge(ctrl, "FMPT")) {
      // The literal is split because F is a hex digit: written in one piece, the escape would be
      // read as \x01F. INTL and TOPT begin with letters that end the escape.
      std::snprintf(line, sizeof line, "\x01" "FMPT %u\r", x.orig.point);
      out += line;
    }
    if (x.dest.point && !HasKludge(ctrl, "TOPT")) {
      std::snprintf(line, sizeof line, "\x01TOPT %u\r", x.dest.point);
      out += line;
    }
  }
  // Turns control information separated by \x01 into lines ending in CR: "\x01A\x01B" becomes
  // "\x01A\r\x01B\r". Repeated \x01 bytes yield no empty lines, and text before the first \x01
  // gets one of its own.
  for (size_t i = 0; i < ctrl.size();) {
    if (ctrl[i] == '\x01') {
      ++i;
      continue;
    }
    size_t j = ctrl.find('\x01', i);
    if (j == std::string::npos) j = ctrl.size();
    out += '\x01';
    out.append(ctrl, i, j - i);
    out += '\r';
    i = j;
  }
  if (text) out.append(text, strnlen(text, textlen));
  out += '\0';
  return out;
}

int WriteNew(MSGH* msg, const XMSG& x, const char* text, dword textlen, dword clen,
             const char* ctxt) {
  MSGA* area = msg->area;
  SdmArea* a = SdmOf(area);
  SdmMsg* m = SdmOf(msg);
  SdmHeader h;
  std::string content(kSdmHeaderSize, '\0');
  // The header goes into the space reserved at the front of content. As this is a fresh header,
  // nothing from m is kept.
  FromXmsg(x, *m, true, &h, reinterpret_cast<unsigned char*>(content.data()));
  content += BuildText(area, x, text, textlen, clen, ctxt);
  mode_t perm = IsNetmail(area) ? 0660 : 0664;

  if (m->replace) {
    // Replacing: write beside it and rename over it, so that a cut-off write
    // leaves the old message rather than half a new one.
    std::string tmp = a->dir + "/.kelpo-" + std::to_string(getpid()) + "-" +
                      std::to_string(m->replace) + ".tmp";
    // The temporary file lies in the area's own directory, as rename works only within one file
    // system. O_TRUNC lets a leftover of the same name be reused.
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, perm);
    if (fd < 0) return msgapierr = MERR_NODS, -1;
    bool ok = PwriteAll(fd, content.data(), content.size(), 0);
    // The close comes first in the expression so that the descriptor is released even after a
    // failed write; its result counts because some write errors show up only there.
    ok = (close(fd) == 0) && ok;
    if (!ok || rename(tmp.c_str(), m->path.c_str()) != 0) {
      unlink(tmp.c_str());
      return msgapierr = MERR_NODS, -1;
    }
    SdmRelist(area, true);
    msg->msgn = m->replace;
    area->cur_msg = m->replace;
    return 0;
  }

  // The next number is derived from high_msg, so the list is brought up to date first.
  SdmRelist(area, true);
  // Never 1: that file is the tossers' high-water record.
  dword n = std::max<dword>(area->high_msg, 1) + 1;
  for (; n <= 65535; ++n) {
    std::string path = a->dir + "/" + std::to_string(n) + ".msg";
    // An upper-case file of that number would make ours invisible to the tosser.
    std::string upper = a->dir + "/" + std::to_string(n) + ".MSG";
    if (access(upper.c_str(), F_OK) == 0) continue;
    // O_EXCL makes the creation itself the claim on the number: if another program takes it first,
    // the loop moves on to the next one.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, perm);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return msgapierr = MERR_NODS, -1;
    }
    bool ok = PwriteAll(fd, content.data(), content.size(), 0);
    ok = (close(fd) == 0) && ok;
    if (!ok) {
      // Without this a partly written message would stay in the area under its number.
      unlink(path.c_str());
      SdmRelist(area, true);
      return msgapierr = MERR_NODS, -1;
    }
    m->path = path;
    SdmRelist(area, true);
    msg->msgn = n;
    area->cur_msg = n;
    return 0;
  }
  return msgapierr = MERR_NODS, -1;
}

// Rewrites the header in place and leaves the text behind it alone. It starts from the header
// bytes stored at open, so it needs a message that Load has filled.
int WriteHeader(MSGH* msg, const XMSG& x) {
  SdmMsg* m = SdmOf(msg);
  unsigned char raw[kSdmHeaderSize];
  std::memcpy(raw, m->raw, sizeof raw);
  SdmHeader h = m->hdr;
  FromXmsg(x, *m, false, &h, raw);
  // times read and cost are not in an XMSG; FromXmsg kept them from the file.
  int fd = open(m->path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  // The file is opened without O_CREAT, so a message deleted meanwhile is reported as missing and
  // not created again.
  if (fd < 0) return msgapierr = (errno == ENOENT ? MERR_NOENT : MERR_BADF), -1;
  struct stat st;
  // A file cut short since it was opened would be extended with garbage.
  bool ok = fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(kSdmHeaderSize) &&
            PwriteAll(fd, raw, sizeof raw, 0);
  ok = (close(fd) == 0) && ok;
  if (!ok) return msgapierr = MERR_NODS, -1;
  // Only a successful write moves the baseline, so a second write through the same handle compares
  // against what the file now holds.
  std::memcpy(m->raw, raw, sizeof raw);
  m->hdr = h;
  m->seen = x;
  return 0;
}

}  // namespace

// MOPEN_CREATE with number 0 starts a new message whose number is settled in WriteNew. With any
// other number it replaces an existing message, which is not loaded. The remaining modes load the
// message at once.
MSGH* SdmOpenMsg(MSGA* area, word mode, dword msgn) {
  if (mode > MOPEN_RW) return msgapierr = MERR_BADA, nullptr;
  SdmArea* a = SdmOf(area);
  if (!SdmRelist(area, false)) return msgapierr = MERR_BADF, nullptr;
  auto m = std::make_unique<SdmMsg>();
  m->mode = mode;
  dword n = 0;
  if (mode == MOPEN_CREATE && msgn == 0) {
    m->create = true;
  } else {
    n = Resolve(area, msgn);
    const SdmFile* f = n ? SdmFind(area, n) : nullptr;
    if (!f) return msgapierr = MERR_NOENT, nullptr;
    m->path = a->dir + "/" + f->name;
    if (mode == MOPEN_CREATE) {
      m->create = true;
      m->replace = n;
    } else if (!Load(area, m.get())) {
      return nullptr;
    }
    area->cur_msg = n;
  }
  auto h = std::make_unique<MSGH>();
  h->area = area;
  h->mode = mode;
  h->msgn = n;
  // The handle takes over the SdmMsg here, after the last early return; until then the unique_ptr
  // frees it. SdmCloseMsg deletes both.
  h->impl = m.release();
  ++a->open_msgs;
  return h.release();
}

int SdmCloseMsg(MSGH* msg) {
  SdmArea* a = SdmOf(msg->area);
  if (a->open_msgs > 0) --a->open_msgs;
  delete SdmOf(msg);
  delete msg;
  return 0;
}

// Returns the number of body bytes copied, or -1 for a handle opened to create. Each output may be
// null and is then skipped.
int32_t SdmReadMsg(MSGH* msg, XMSG* xmsg, dword ofs, dword bytes, char* text, dword clen,
                   char* ctxt) {
  SdmMsg* m = SdmOf(msg);
  if (m->create) return msgapierr = MERR_BADA, -1;
  if (xmsg) *xmsg = m->seen;
  if (ctxt && clen > 0) {
    // The control information is handed over with its NUL when it fits.
    size_t n = std::min<size_t>(clen, m->ctrl.size() + 1);
    std::memcpy(ctxt, m->ctrl.c_str(), n);
  }
  int32_t got = 0;
  if (text && bytes > 0) {
    size_t total = m->body.size() + 1;  // the body's NUL belongs to its length
    // With a 10-byte body total is 11: offset 8 with room for 20 copies 3 bytes, two characters
    // and the NUL. Offset 11 or more gives 0.
    if (ofs < total) {
      size_t n = std::min<size_t>(bytes, total - ofs);
      std::memcpy(text, m->body.c_str() + ofs, n);
      got = static_cast<int32_t>(n);
    }
  }
  return got;
}

// Text and control information are used only on a handle opened to create; on an existing message
// just the header is written. Appending is refused.
int SdmWriteMsg(MSGH* msg, int append, XMSG* xmsg, const char* text, dword textlen, dword totlen,
                dword clen, const char* ctxt) {
  (void)totlen;
  SdmMsg* m = SdmOf(msg);
  if (!xmsg || append) return msgapierr = MERR_BADA, -1;
  if (m->create) {
    // A create handle writes one message. After a failure written stays false, so the call may be
    // repeated.
    if (m->written) return msgapierr = MERR_BADA, -1;
    int rc = WriteNew(msg, *xmsg, text, textlen, clen, ctxt);
    if (rc == 0) m->written = true;
    return rc;
  }
  if (msg->mode != MOPEN_WRITE && msg->mode != MOPEN_RW) return msgapierr = MERR_BADA, -1;
  return WriteHeader(msg, *xmsg);
}

// The NUL is counted, so an empty body has length 1.
int32_t SdmGetTextLen(MSGH* msg) {
  SdmMsg* m = SdmOf(msg);
  if (m->create) return -1;
  return static_cast<int32_t>(m->body.size() + 1);
}

int32_t SdmGetCtrlLen(MSGH* msg) {
  SdmMsg* m = SdmOf(msg);
  if (m->create) return -1;
  // Unlike the body, missing control information gives 0 with no byte for the NUL.
  return m->ctrl.empty() ? 0 : static_cast<int32_t>(m->ctrl.size() + 1);
}

// Edits by number without a message handle, so the XMSG baseline of a handle already open on this
// message does not change.
int SdmEditHeader(MSGA* area, dword n, const MSGEDIT& edit) {
  const SdmFile* f = SdmFind(area, n);
  if (!f) return msgapierr = MERR_NOENT, -1;
  std::string path = SdmOf(area)->dir + "/" + f->name;
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return msgapierr = (errno == ENOENT ? MERR_NOENT : MERR_BADF), -1;
  // Reply to, attribute and next reply (184..189) are all an edit touches;
  // they are read now, so that a tosser's change since stays.
  unsigned char raw[6];
  ssize_t got = PreadSome(fd, raw, sizeof raw, 184);
  if (got != static_cast<ssize_t>(sizeof raw)) {
    close(fd);
    return msgapierr = MERR_BADF, -1;
  }
  unsigned char now[6];
  std::memcpy(now, raw, sizeof now);
  // Fields are little-endian words: index 0 is reply to, 2 the attributes and 4 the next reply.
  auto get = [&](int i) { return static_cast<word>(now[i] | now[i + 1] << 8); };
  auto put = [&](int i, dword v) {
    now[i] = static_cast<unsigned char>(v);
    now[i + 1] = static_cast<unsigned char>(v >> 8);
  };
  // Clearing is applied last and wins when a bit is in both masks: 0x0101 with set 0x0008 and
  // clear 0x0100 gives 0x0009.
  put(2, (get(2) | edit.set_attr) & ~edit.clear_attr & 0xFFFF);
  if (edit.set_replyto) put(0, edit.replyto <= 0xFFFF ? edit.replyto : 0);
  // Only an empty link is filled; a reply already recorded there stays.
  if (edit.add_reply != 0 && edit.add_reply <= 0xFFFF && get(4) == 0) put(4, edit.add_reply);
  // When the edit changes nothing, the file is not written at all.
  bool ok = std::memcmp(now, raw, sizeof raw) == 0 ||
            PwriteAll(fd, now, sizeof now, 184);
  ok = (close(fd) == 0) && ok;
  if (!ok) return msgapierr = MERR_NODS, -1;
  return 0;
}
