// How a stored JAM message is presented: the Squish-like header, the control
// information rebuilt from the kludge subfields, and the SEEN-BY, PATH and
// Via lines after the text, in the form and order the husky library gives
// them to its programs, so that a message reads and exports the same from
// either kind of base.
#include <cstring>
#include <ctime>

#include "msgapi/jam_base.h"

namespace {

struct AttrPair {
  dword jam, msg;
};
const AttrPair kAttrs[] = {
    {JAM_LOCAL, MSGLOCAL},         {JAM_INTRANSIT, MSGFWD},     {JAM_PRIVATE, MSGPRIVATE},
    {JAM_READ, MSGREAD},           {JAM_SENT, MSGSENT},         {JAM_KILLSENT, MSGKILL},
    {JAM_HOLD, MSGHOLD},           {JAM_CRASH, MSGCRASH},       {JAM_IMMEDIATE, 0x00040000},
    {JAM_DIRECT, 0x0400},          {JAM_FILEREQUEST, MSGFRQ},   {JAM_FILEATTACH, MSGFILE},
    {JAM_RECEIPTREQ, MSGRRQ},      {JAM_CONFIRMREQ, MSGCPT},    {JAM_ORPHAN, MSGORPHAN},
    {0x40000000, 0x40000000},
};

const JamSubfield* First(const std::vector<JamSubfield>& sf, word id) {
  for (const JamSubfield& s : sf)
    if (s.id == id) return &s;
  return nullptr;
}

// The bytes up to a NUL, at most size - 1, into a field of size bytes.
void CopyField(char* out, size_t size, const JamSubfield* s) {
  memset(out, 0, size);
  if (!s) return;
  size_t n = strnlen(s->data.c_str(), s->data.size());
  if (n > size - 1) n = size - 1;
  memcpy(out, s->data.data(), n);
}

bool Number(const char*& p, long* v) {
  bool neg = *p == '-';
  if (neg) ++p;
  if (*p < '0' || *p > '9') return false;
  long n = 0;
  while (*p >= '0' && *p <= '9') {
    n = n * 10 + (*p++ - '0');
    if (n > 100000) return false;
  }
  *v = neg ? -n : n;
  return true;
}

// zone:net/node[.point][@domain], ended by the end, a blank or a line end.
bool ParseAddress(const std::string& text, NETADDR* out) {
  std::string s(text.c_str());
  const char* p = s.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  long z, n, f, pt = 0;
  if (!Number(p, &z) || *p++ != ':' || !Number(p, &n) || *p++ != '/' || !Number(p, &f)) return false;
  if (*p == '.') {
    ++p;
    if (!Number(p, &pt)) return false;
  }
  if (*p && *p != '@' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
  if (z < 1 || z > 32767 || n < 1 || n > 32767 || f < -1 || f > 32767 || pt < -1 || pt > 32767) return false;
  out->zone = (word)z;
  out->net = (word)n;
  out->node = (word)f;
  out->point = (word)pt;
  return true;
}

std::string UpTo(const std::string& s, char c) {
  std::string t(s.c_str());
  size_t at = t.find(c);
  return at == std::string::npos ? t : t.substr(0, at);
}

bool StartsNoCase(const std::string& s, const char* prefix) {
  return strncasecmp(s.c_str(), prefix, strlen(prefix)) == 0;
}

}  // namespace

dword JamNow() {
  time_t now = time(nullptr);
  struct tm lt;
  localtime_r(&now, &lt);
  return (dword)timegm(&lt);
}

SCOMBO JamStamp(dword t) {
  time_t tt = (time_t)t;
  struct tm g;
  if (!gmtime_r(&tt, &g)) return SCOMBO{};
  return TmDate_to_DosDate(&g);
}

dword JamFromStamp(SCOMBO s) {
  if (s.date == 0 && s.time == 0) return 0;
  struct tm tm = DosDate_to_TmDate(s);
  time_t t = timegm(&tm);
  return t < 0 ? 0 : (dword)t;
}

dword JamAttrToMsg(dword jam, dword jam2) {
  dword out = 0;
  for (const AttrPair& p : kAttrs)
    if (jam & p.jam) out |= p.msg;
  if (jam2 & 0x800) out |= 0x80000000u;
  return out;
}

dword JamAttrFromMsg(dword attr, dword keep) {
  dword out = keep;
  for (const AttrPair& p : kAttrs) {
    out &= ~p.jam;
    if (attr & p.msg) out |= p.jam;
  }
  return out;
}

void JamToXmsg(const JamHdr& h, const std::vector<JamSubfield>& sf, XMSG* x) {
  *x = XMSG{};
  x->attr = JamAttrToMsg(h.attribute, h.attribute2);
  CopyField(x->from, sizeof x->from, First(sf, JAMSF_SENDERNAME));
  CopyField(x->to, sizeof x->to, First(sf, JAMSF_RECVRNAME));
  CopyField(x->subj, sizeof x->subj, First(sf, JAMSF_SUBJECT));
  // Echomail from hpt carries no origin address: the MSGID's stands in.
  const JamSubfield* o = First(sf, JAMSF_OADDRESS);
  const JamSubfield* id = First(sf, JAMSF_MSGID);
  if (!(o && ParseAddress(o->data, &x->orig)) && id) ParseAddress(id->data, &x->orig);
  if (const JamSubfield* d = First(sf, JAMSF_DADDRESS)) ParseAddress(d->data, &x->dest);
  x->date_written = JamStamp(h.date_written);
  if (h.date_processed) x->date_arrived = JamStamp(h.date_processed);
  if (x->date_written.date >> 9) FtscDateText(x->date_written, x->ftsc_date);
  x->replyto = h.reply_to;
}

void JamBuildCtrl(const std::vector<JamSubfield>& sf, bool netmail, std::string* ctrl, std::string* tail) {
  ctrl->clear();
  tail->clear();
  if (netmail) {
    const JamSubfield* o = First(sf, JAMSF_OADDRESS);
    const JamSubfield* d = First(sf, JAMSF_DADDRESS);
    std::string oa = o ? UpTo(o->data.substr(0, 100), '@') : "";
    std::string da = d ? UpTo(d->data.substr(0, 100), '@') : "";
    size_t od = oa.find('.'), dd = da.find('.');
    std::string op = od == std::string::npos ? "" : oa.substr(od + 1);
    std::string dp = dd == std::string::npos ? "" : da.substr(dd + 1);
    if (od != std::string::npos) oa.resize(od);
    if (dd != std::string::npos) da.resize(dd);
    if (!oa.empty() && !da.empty()) *ctrl += "\x01INTL " + da + " " + oa;
    if (atoi(op.c_str()) != 0) *ctrl += "\x01" "FMPT " + op;
    if (atoi(dp.c_str()) != 0) *ctrl += "\x01TOPT " + dp;
  }
  for (const JamSubfield& s : sf) {
    std::string d(s.data.c_str());
    switch (s.id) {
      case JAMSF_MSGID: *ctrl += "\x01MSGID: " + d; break;
      case JAMSF_REPLYID: *ctrl += "\x01REPLY: " + d; break;
      case JAMSF_PID: *ctrl += "\x01PID: " + d; break;
      case JAMSF_TRACE: *tail += "\x01Via " + d + "\r"; break;
      case JAMSF_FTSKLUDGE:
        if (StartsNoCase(d, "via") || StartsNoCase(d, "recd"))
          *tail += "\x01" + d + "\r";
        else
          *ctrl += "\x01" + d;
        break;
      case JAMSF_FLAGS: *ctrl += "\x01" "FLAGS " + d; break;
      case JAMSF_PATH2D: *tail += "\x01PATH: " + d + "\r"; break;
      case JAMSF_SEENBY2D: *tail += "SEEN-BY: " + d + "\r"; break;
      case JAMSF_TZUTCINFO: *ctrl += "\x01TZUTC: " + d; break;
      default: break;
    }
  }
}
