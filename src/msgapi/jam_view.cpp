// How a stored JAM message is presented: the Squish-like header, the control
// information rebuilt from the kludge subfields, and the SEEN-BY, PATH and
// Via lines after the text, in the form and order the husky library gives
// them to its programs, so that a message reads and exports the same from
// either kind of base.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <string_view>

#include <strings.h>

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

// The subfields the header view uses: the first of each kind.
struct ViewFields {
  JamSubfieldRef from, to, subj, orig, dest, msgid;
};

ViewFields FindViewFields(const std::string& sub) {
  ViewFields v;
  ForEachJamSubfield(reinterpret_cast<const unsigned char*>(sub.data()), sub.size(), [&v](const JamSubfieldRef& r) {
    JamSubfieldRef* slot = nullptr;
    switch (r.id) {
      case JAMSF_SENDERNAME: slot = &v.from; break;
      case JAMSF_RECVRNAME: slot = &v.to; break;
      case JAMSF_SUBJECT: slot = &v.subj; break;
      case JAMSF_OADDRESS: slot = &v.orig; break;
      case JAMSF_DADDRESS: slot = &v.dest; break;
      case JAMSF_MSGID: slot = &v.msgid; break;
      default: return;
    }
    if (!slot->data) *slot = r;
  });
  return v;
}

// The bytes of a subfield up to a NUL, as the tools read them.
std::string_view Text(const JamSubfieldRef& r) {
  if (!r.data) return {};
  return std::string_view(r.data, strnlen(r.data, r.size));
}

// The bytes up to a NUL, at most size - 1, into a field of size bytes.
void CopyField(char* out, size_t size, const JamSubfieldRef& s) {
  memset(out, 0, size);
  std::string_view t = Text(s);
  size_t n = t.size() > size - 1 ? size - 1 : t.size();
  if (n > 0) memcpy(out, t.data(), n);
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
bool ParseAddress(std::string_view text, NETADDR* out) {
  // Parsed from a NUL-ended copy: on the stack unless it is long.
  char buf[128];
  std::string big;
  const char* p = buf;
  if (text.size() < sizeof buf) {
    if (!text.empty()) memcpy(buf, text.data(), text.size());
    buf[text.size()] = '\0';
  } else {
    big.assign(text);
    p = big.c_str();
  }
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

std::string UpTo(std::string_view t, char c) {
  size_t at = t.find(c);
  return std::string(at == std::string_view::npos ? t : t.substr(0, at));
}

bool StartsNoCase(std::string_view s, const char* prefix) {
  size_t n = strlen(prefix);
  return s.size() >= n && strncasecmp(s.data(), prefix, n) == 0;
}

}  // namespace

dword JamNow() {
  time_t now = time(nullptr);
  struct tm lt;
  localtime_r(&now, &lt);
  return (dword)timegm(&lt);
}

SCOMBO JamStamp(dword t) {
  // gmtime's calendar, worked out here: it is asked for every header shown.
  long days = (long)(t / 86400), secs = (long)(t % 86400);
  long z = days + 719468, era = z / 146097;
  long doe = z - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  struct tm g = {};
  g.tm_mday = (int)(doy - (153 * mp + 2) / 5 + 1);
  g.tm_mon = (int)(mp < 10 ? mp + 2 : mp - 10);
  g.tm_year = (int)(yoe + era * 400 + (g.tm_mon < 2 ? 1 : 0) - 1900);
  g.tm_hour = (int)(secs / 3600);
  g.tm_min = (int)(secs / 60 % 60);
  g.tm_sec = (int)(secs % 60);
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

void JamToXmsg(const JamHdr& h, const std::string& sub, XMSG* x) {
  *x = XMSG{};
  x->attr = JamAttrToMsg(h.attribute, h.attribute2);
  ViewFields v = FindViewFields(sub);
  CopyField(x->from, sizeof x->from, v.from);
  CopyField(x->to, sizeof x->to, v.to);
  CopyField(x->subj, sizeof x->subj, v.subj);
  // Echomail from hpt carries no origin address: the MSGID's stands in.
  if (!(v.orig.data && ParseAddress(Text(v.orig), &x->orig)) && v.msgid.data) ParseAddress(Text(v.msgid), &x->orig);
  if (v.dest.data) ParseAddress(Text(v.dest), &x->dest);
  x->date_written = JamStamp(h.date_written);
  if (h.date_processed) x->date_arrived = JamStamp(h.date_processed);
  if (x->date_written.date >> 9) FtscDateText(x->date_written, x->ftsc_date);
  x->replyto = h.reply_to;
}

void JamBuildCtrl(const std::string& sub, bool netmail, std::string* ctrl, std::string* tail) {
  ctrl->clear();
  tail->clear();
  const unsigned char* raw = reinterpret_cast<const unsigned char*>(sub.data());
  if (netmail) {
    ViewFields v = FindViewFields(sub);
    std::string oa = v.orig.data ? UpTo(Text(JamSubfieldRef{0, v.orig.data, std::min<size_t>(v.orig.size, 100)}), '@') : "";
    std::string da = v.dest.data ? UpTo(Text(JamSubfieldRef{0, v.dest.data, std::min<size_t>(v.dest.size, 100)}), '@') : "";
    size_t od = oa.find('.'), dd = da.find('.');
    std::string op = od == std::string::npos ? "" : oa.substr(od + 1);
    std::string dp = dd == std::string::npos ? "" : da.substr(dd + 1);
    if (od != std::string::npos) oa.resize(od);
    if (dd != std::string::npos) da.resize(dd);
    if (!oa.empty() && !da.empty()) *ctrl += "\x01INTL " + da + " " + oa;
    if (atoi(op.c_str()) != 0) *ctrl += "\x01" "FMPT " + op;
    if (atoi(dp.c_str()) != 0) *ctrl += "\x01TOPT " + dp;
  }
  auto add = [](std::string* out, const char* prefix, std::string_view d, const char* end) {
    *out += prefix;
    out->append(d.data(), d.size());
    *out += end;
  };
  ForEachJamSubfield(raw, sub.size(), [&](const JamSubfieldRef& s) {
    std::string_view d = Text(s);
    switch (s.id) {
      case JAMSF_MSGID: add(ctrl, "\x01MSGID: ", d, ""); break;
      case JAMSF_REPLYID: add(ctrl, "\x01REPLY: ", d, ""); break;
      case JAMSF_PID: add(ctrl, "\x01PID: ", d, ""); break;
      case JAMSF_TRACE: add(tail, "\x01Via ", d, "\r"); break;
      case JAMSF_FTSKLUDGE:
        if (StartsNoCase(d, "via") || StartsNoCase(d, "recd"))
          add(tail, "\x01", d, "\r");
        else
          add(ctrl, "\x01", d, "");
        break;
      case JAMSF_FLAGS: add(ctrl, "\x01" "FLAGS ", d, ""); break;
      case JAMSF_PATH2D: add(tail, "\x01PATH: ", d, "\r"); break;
      case JAMSF_SEENBY2D: add(tail, "SEEN-BY: ", d, "\r"); break;
      case JAMSF_TZUTCINFO: add(ctrl, "\x01TZUTC: ", d, ""); break;
      default: break;
    }
  });
}
