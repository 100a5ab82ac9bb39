// Mail-like messages for the benchmarks: bodies of 1-3 KB of words in lines
// of about 60 characters, some quoted, a tear line, an origin and the
// SEEN-BY and PATH lines of echomail; the control kludges a tosser leaves.
// Every hundredth message mentions "QuickSilver" (in its own case), so that
// a search for it has hits. Bases for the search hold Russian mail too.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "msgapi/msgapi.h"
#include "platform/platform.h"

// The words of the mail: English, or Russian in CP866 (as a Russian node
// writes it).
inline const std::vector<std::string>& MailWords(bool russian) {
  static const std::vector<std::string> english = {
      "the",      "message", "reader", "fidonet", "squish", "echo",   "point", "node",     "sysop",
      "Linux",    "terminal", "tosser", "nodelist", "area", "reply",  "netmail", "origin", "crash"};
  static const std::vector<std::string> cp866 = [] {
    std::vector<std::string> words;
    for (const char* w : {"привет", "сообщение", "Фидонет", "узел", "поинт", "сисоп", "эхоконференция",
                          "ответ", "нетмейл", "тоссер", "нодлист", "Москва", "спасибо", "вопрос",
                          "ПРОГРАММА", "письмо", "всем", "давно"}) {
      std::string out;
      if (!ConvertFromUtf8(w, "CP866", &out)) std::abort();
      words.push_back(out);
    }
    return words;
  }();
  return russian ? cp866 : english;
}

// Every third message of a base that has them is Russian.
inline bool MailIsRussian(int i, bool mixed) { return mixed && i % 3 == 1; }

inline std::string MailBody(int i, bool russian = false) {
  const std::vector<std::string>& words = MailWords(russian);
  std::string body;
  int lines = 16 + (i * 7) % 33;
  unsigned r = (unsigned)i * 2654435761u + 1;
  for (int l = 0; l < lines; ++l) {
    std::string line = l % 9 == 3 ? " XY> " : "";
    while (line.size() < 60) {
      r = r * 1103515245u + 12345u;
      line += words[(r >> 16) % words.size()];
      line += ' ';
    }
    if (i % 100 == 42 && l == lines / 2) line += "QuickSilver ";
    body += line + "\r";
  }
  body += "--- Kelpo\r * Origin: Bench node (2:5020/1)\rSEEN-BY: 5020/1 100 200 300\r\x01PATH: 5020/1\r";
  return body;
}

inline std::string MailControl(int i, bool russian = false) {
  return "\x01MSGID: 2:5020/1 " + std::to_string(10000000 + i) + "\x01PID: Bench 1.0\x01" +
         (russian ? "CHRS: CP866 2" : "CHRS: CP437 2") +
         (i % 3 ? "\x01REPLY: 2:5020/2 " + std::to_string(20000000 + i) : std::string());
}

// The header of message i.
inline XMSG MailHeader(int i) {
  XMSG x;
  snprintf(x.from, sizeof x.from, "Writer %d", i % 97);
  snprintf(x.to, sizeof x.to, "%s", i % 10 ? "All" : "Sysop Name");
  snprintf(x.subj, sizeof x.subj, "Subject number %d", i);
  x.date_written = SCOMBO{(word)(1 | 1 << 5 | 44 << 9), (word)(i & 0xFFFF)};
  x.orig = {2, 5020, 1, 0};
  return x;
}

// Adds a message made of these parts; 0 on success.
inline int AddMail(MSGA* area, XMSG x, const std::string& body, const std::string& ctrl) {
  MSGH* h = MsgOpenMsg(area, MOPEN_CREATE, 0);
  if (!h) return -1;
  int rc = MsgWriteMsg(h, 0, &x, body.c_str(), (dword)body.size() + 1, (dword)body.size() + 1,
                       (dword)ctrl.size(), ctrl.c_str());
  MsgCloseMsg(h);
  return rc;
}

// Adds message i; 0 on success.
inline int AddMail(MSGA* area, int i) { return AddMail(area, MailHeader(i), MailBody(i), MailControl(i)); }

// A Squish base at path with messages first .. first + count - 1 added; with
// `mixed`, every third is Russian, labelled CP866.
inline bool WriteMailBase(const std::string& path, int count, int first = 0, bool mixed = false) {
  MSGA* area = MsgOpenArea(path.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
  if (!area || MsgLock(area) != 0) return false;
  bool ok = true;
  for (int i = first; i < first + count && ok; ++i) {
    bool russian = MailIsRussian(i, mixed);
    ok = AddMail(area, MailHeader(i), MailBody(i, russian), MailControl(i, russian)) == 0;
  }
  MsgUnlock(area);
  return MsgCloseArea(area) == 0 && ok;
}

// Resident memory of this process in bytes.
inline long ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* f = fopen("/proc/self/statm", "r");
  if (!f) return 0;
  if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  fclose(f);
  return resident * sysconf(_SC_PAGESIZE);
}
