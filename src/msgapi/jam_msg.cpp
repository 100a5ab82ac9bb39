// Opening and reading JAM messages. Readers take no lock (no tool does):
// a message another program deleted or moved meanwhile is "no such
// message" for this operation, a damaged one is reported as damaged, and
// neither harms the messages around it.
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <set>

#include "msgapi/jam_base.h"

bool JamReadHdr(JamArea* a, dword ofs, JamHdr* h) {
  unsigned char raw[kJamHdrSize];
  if (!PreadAll(a->jhr, raw, sizeof raw, ofs)) return false;
  DecodeJamHdr(raw, h);
  return JamSignatureOk(h->signature);
}

bool JamLoadMsg(JamArea* a, const JamEntry& e, JamMsg* m) {
  m->entry = e;
  if (e.damaged) return msgapierr = MERR_BADF, false;
  // The sizes as last looked at: the list this entry comes from was built
  // then, and a message's text and header are written before its index record.
  uint64_t jhr_size = (uint64_t)a->seen.jhr_size, jdt = (uint64_t)a->seen.jdt_size;
  unsigned char raw[kJamHdrSize];
  if ((uint64_t)e.hdr_offset + kJamHdrSize > jhr_size || !JamReadJhr(a, raw, sizeof raw, e.hdr_offset) ||
      !JamSignatureOk(raw))
    return msgapierr = MERR_BADF, false;
  DecodeJamHdr(raw, &m->hdr);
  if (m->hdr.attribute & JAM_DELETED) return msgapierr = MERR_NOENT, false;
  // Subfields said to run past the end of .jhr are a damaged header, not a
  // reason to read the headers after it as this one's.
  uint64_t sf_end = (uint64_t)e.hdr_offset + kJamHdrSize + m->hdr.subfield_len;
  if (sf_end > jhr_size) return msgapierr = MERR_BADF, false;
  // What parses before an overrun is kept when the view is made.
  m->sub.resize(m->hdr.subfield_len);
  if (!m->sub.empty() && !JamReadJhr(a, &m->sub[0], m->sub.size(), e.hdr_offset + kJamHdrSize))
    return msgapierr = MERR_BADF, false;
  m->view_made = false;
  // A text cut short by a damaged .jdt shows what is there.
  uint64_t off = m->hdr.txt_offset;
  m->text_avail = m->hdr.txt_len == 0 || off >= jdt ? 0
                                                    : (dword)std::min<uint64_t>(m->hdr.txt_len, jdt - off);
  msgapierr = MERR_NONE;
  return true;
}

void JamMakeView(const JamArea* a, JamMsg* m) {
  if (m->view_made) return;
  JamBuildCtrl(m->sub, a->netmail, &m->ctrl, &m->tail);
  m->view_made = true;
}

std::vector<UMSGID> JamAnswers(JamArea* a, const JamHdr& h) {
  std::vector<UMSGID> out;
  if (h.reply_1st == 0) return out;
  std::set<dword> seen;
  dword c = h.reply_1st;
  // The chain runs on through answers deleted since: only live ones are shown.
  while (c != 0 && out.size() < 9 && seen.insert(c).second && seen.size() < 1000) {
    const JamEntry* live = JamFindUid(a, c);
    if (live) out.push_back(c);
    if (c < a->base_num) break;
    // A live answer's header is found through the list and read through the
    // read-ahead; one deleted since, through its index record.
    dword ofs = live ? live->hdr_offset : kJamNone;
    if (!live) {
      unsigned char raw[kJamIdxSize];
      JamIdx ix;
      if (!PreadAll(a->jdx, raw, sizeof raw, (uint64_t)(c - a->base_num) * kJamIdxSize)) break;
      DecodeJamIdx(raw, &ix);
      ofs = ix.hdr_offset;
    }
    unsigned char raw[kJamHdrSize];
    if (ofs == kJamNone || !JamReadJhr(a, raw, sizeof raw, ofs) || !JamSignatureOk(raw)) break;
    JamHdr next;
    DecodeJamHdr(raw, &next);
    c = next.reply_next;
  }
  return out;
}

namespace {

MSGH* NewHandle(MSGA* area, word mode, dword n, std::unique_ptr<JamMsg> impl) {
  auto* h = new MSGH;
  h->area = area;
  h->mode = mode;
  h->msgn = n;
  h->impl = impl.release();
  ++JamOf(area)->open_msgs;
  return h;
}

}  // namespace

MSGH* JamOpenMsg(MSGA* area, word mode, dword msgn) {
  if (!area->impl) return msgapierr = MERR_BADH, nullptr;
  if (mode > MOPEN_RW) return msgapierr = MERR_BADA, nullptr;
  if (!JamRefresh(area)) return nullptr;
  JamArea* a = JamOf(area);
  bool relative = msgn == MSGNUM_CUR || msgn == MSGNUM_PREV || msgn == MSGNUM_NEXT;
  dword n = MsgResolveNumber(area, msgn);
  auto impl = std::make_unique<JamMsg>();
  if (mode == MOPEN_CREATE && n == 0 && !relative) {
    // Nothing is reserved: the whole message is stored by one write.
    impl->create = true;
    return NewHandle(area, mode, 0, std::move(impl));
  }
  if (n == 0 || n > a->live.size()) return msgapierr = MERR_NOENT, nullptr;
  if (!JamLoadMsg(a, a->live[n - 1], impl.get())) return nullptr;
  impl->replies = JamAnswers(a, impl->hdr);
  impl->create = mode == MOPEN_CREATE;
  area->cur_msg = n;
  return NewHandle(area, mode, n, std::move(impl));
}

int JamCloseMsg(MSGH* msg) {
  if (msg->area->impl) --JamOf(msg->area)->open_msgs;
  delete JamOf(msg);
  delete msg;
  return 0;
}

int32_t JamReadMsg(MSGH* msg, XMSG* xmsg, dword ofs, dword bytes, char* text, dword clen, char* ctxt) {
  JamMsg* m = JamOf(msg);
  JamArea* a = JamOf(msg->area);
  if (!m || !a || (m->create && msg->msgn == 0)) return msgapierr = MERR_BADA, -1;
  // The header as it is now: another program may have deleted or rewritten
  // the message since it was opened.
  if (!JamRefresh(msg->area)) return -1;
  JamHdr now;
  unsigned char raw[kJamHdrSize];
  if (!JamReadJhr(a, raw, sizeof raw, m->entry.hdr_offset) || !JamSignatureOk(raw)) return msgapierr = MERR_BADF, -1;
  DecodeJamHdr(raw, &now);
  if (now.attribute & JAM_DELETED) return msgapierr = MERR_NOENT, -1;
  if (now.subfield_len != m->hdr.subfield_len || now.txt_offset != m->hdr.txt_offset ||
      now.txt_len != m->hdr.txt_len) {
    JamMsg fresh;
    if (!JamLoadMsg(a, m->entry, &fresh)) return -1;
    fresh.replies = JamAnswers(a, fresh.hdr);
    fresh.create = m->create;
    *m = std::move(fresh);
  } else {
    m->hdr = now;
  }
  if (xmsg) {
    JamToXmsg(m->hdr, m->sub, xmsg);
    for (size_t i = 0; i < m->replies.size() && i < 9; ++i) xmsg->replies[i] = m->replies[i];
  }
  if ((ctxt && clen > 0) || (text && bytes > 0)) JamMakeView(a, m);
  if (ctxt && clen > 0) {
    size_t c = std::min<size_t>(clen, m->ctrl.size());
    memcpy(ctxt, m->ctrl.data(), c);
    if (c < clen) ctxt[c] = '\0';
  }
  if (!text || bytes == 0) return 0;
  uint64_t body = (uint64_t)m->text_avail + m->tail.size();
  if (ofs >= body) {
    text[0] = '\0';
    return 0;
  }
  dword n = (dword)std::min<uint64_t>(bytes, body - ofs);
  if (n > (dword)INT32_MAX) n = INT32_MAX;
  dword done = 0;
  if (ofs < m->text_avail) {
    dword want = std::min<dword>(n, m->text_avail - ofs);
    ssize_t got = JamReadJdt(a, text, want, (uint64_t)m->hdr.txt_offset + ofs);
    if (got < 0) return msgapierr = MERR_BADF, -1;
    done = (dword)got;
    if (done < want) {
      // .jdt shrank since the open: what is there, then the tail.
      m->text_avail = (dword)(ofs + done);
    }
  }
  uint64_t tail_from = ofs + done > m->text_avail ? ofs + done - m->text_avail : 0;
  while (done < n && tail_from < m->tail.size()) text[done++] = m->tail[tail_from++];
  if (done < bytes) text[done] = '\0';
  return (int32_t)done;
}

int32_t JamGetTextLen(MSGH* msg) {
  JamMsg* m = JamOf(msg);
  if (!m || (m->create && msg->msgn == 0)) return -1;
  if (msg->area->impl) JamMakeView(JamOf(msg->area), m);
  uint64_t len = (uint64_t)m->text_avail + m->tail.size();
  return len > (uint64_t)INT32_MAX ? -1 : (int32_t)len;
}

int32_t JamGetCtrlLen(MSGH* msg) {
  JamMsg* m = JamOf(msg);
  if (!m || (m->create && msg->msgn == 0)) return -1;
  if (msg->area->impl) JamMakeView(JamOf(msg->area), m);
  return (int32_t)m->ctrl.size();
}
