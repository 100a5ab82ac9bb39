// Writes a ready demo node into a directory: kelpo.cfg, squish.cfg,
// areas.bbs, message bases written through our message-base library
// (threads with reply links, quotes, kludges, tear and origin lines,
// SEEN-BY and PATH lines, code page 437 text, a long message and one full
// of terminal escape sequences), an area of mail in several charsets
// (CP866, KOI8-R, Latin-1, UTF-8) for the node's CODEPAGE CP866, per-area
// greetings and lastread files, and a small nodelist compiled into the
// Version 7 and FD formats and a user list, so that netmail can be addressed
// by name at once.
//
// usage: kelpo_demo DIR
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "msgapi/msgapi.h"
#include "nodelist_gen.h"

namespace {

// Set once by main before the helpers run, with trailing slashes stripped, so they can append
// "/name" directly. WriteNodelists and CopyHelpFile read it instead of taking a parameter.
std::string dir;

// A linear congruential generator modulo 2^32 with a fixed seed, so each run draws the same number
// sequence. The whole program shares one instance: an extra draw anywhere shifts the text, authors
// and dates of everything written after it.
struct Rng {
  uint32_t state = 20261220;
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat with very short periods, and Below takes a
    // remainder, which depends on them. Dropping eight bits leaves 24 better mixed ones.
    return state >> 8;
  }
  // Gives 0 to n - 1. n must be at least 1, since 0 would divide by zero.
  int Below(int n) { return (int)(Next() % (uint32_t)n); }
  template <class T, size_t N>
  const T& Pick(const T (&items)[N]) {
    // N is deduced from the array, so a table used only through Pick can grow without touching its
    // callers.
    return items[Below((int)N)];
  }
};
Rng rng;

// Runs parallel to kPeopleAddr: entry i of one belongs to entry i of the other. FillEcho and main
// draw an index with a literal 12, and SpecialMessages and ThreadChain use fixed positions (8 is
// Oleg Petrov). Add people at the end of both tables and raise the 12s with them.
const char* const kPeople[] = {"Harald Kuhn",   "Mira Olsen",    "Jean-Luc Faure", "Tomasz Nowak", "Annika Berg",
                               "Pieter de Vos", "Giulia Rossi",  "Sven Lindqvist", "Oleg Petrov",  "Ruth Cohen",
                               "Ian MacLeod",   "Kees Jansen"};
const NETADDR kPeopleAddr[] = {{2, 250, 201, 0}, {2, 250, 202, 0}, {2, 320, 5, 0},  {2, 480, 12, 0},
                               {2, 203, 7, 0},   {2, 280, 14, 0},  {2, 332, 9, 0},  {2, 201, 33, 0},
                               {2, 5020, 77, 0}, {2, 400, 3, 0},   {2, 250, 18, 0}, {2, 280, 5, 0}};
// Must match NAME in the kelpo.cfg that main writes, as kMain must match its first ADDRESS. The
// nodelist entry for node 100 carries the same name with an underscore.
const char* const kUser = "Sysop Name";
const NETADDR kMain = {2, 250, 100, 0};

// Entries hold no line breaks of their own: Paragraph joins them with spaces and decides where
// lines end.
const char* const kSentences[] = {
    "I finally moved the node from the old 486 to a small ARM board under the desk.",
    "The tosser runs from cron every ten minutes and the logs look clean again.",
    "Has anybody else seen duplicate messages arriving from the hub since Tuesday?",
    "My point system polls twice a day, which is plenty for the traffic here.",
    "The nodelist segment for our net was updated on Friday, please check yours.",
    "I keep the echomail bases in Squish format; the netmail stays in *.MSG files.",
    "Packing the bases every night keeps the index small and the reader fast.",
    "Binkd over IPv6 works fine here, once the firewall let port 24554 through.",
    "There is nothing like reading mail in a text console with a cup of coffee.",
    "Somebody asked about file requests: they still work, just be patient.",
    "The weather here is grey and wet, perfect for cleaning up config files.",
    "Please keep quotes short, not everybody pays nothing for the bandwidth.",
    "I wrote a small script that rotates the echolog after every toss.",
    "Our regional hub will be down on Sunday morning for a disk replacement.",
    "That is a good question; I had the same problem with the lastread files.",
    "Remember to set the right AKA for each area, or replies go out wrong."};

// FillEcho indexes this table modulo a literal 16, so its length and that number have to change
// together.
const char* const kSubjects[] = {"New node setup",      "Tosser schedule",      "Duplicate messages",
                                 "Nodelist update",     "Squish vs *.MSG",      "Nightly packing",
                                 "Binkd and IPv6",      "Reading in tmux",      "File requests",
                                 "Quiet weekend",       "Echolog rotation",     "Hub maintenance",
                                 "Lastread pointers",   "AKA per area",         "Point setup questions",
                                 "Old hardware stories"};

// Creates one level only, so parents have to be made first. A path that already exists counts as
// success, which lets the demo go into an existing directory.
bool MakeDir(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

bool WriteText(const std::string& name, const std::string& text) {
  FILE* f = fopen(name.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "kelpo_demo: cannot write %s\n", name.c_str());
    return false;
  }
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  // Buffered data may reach the disk only at fclose, so a full disk can show up here first. fclose
  // stands on the left of && so that the file is closed even after a short write.
  ok = fclose(f) == 0 && ok;
  if (!ok) fprintf(stderr, "kelpo_demo: cannot write %s\n", name.c_str());
  return ok;
}

// The point is left out when it is 0: 2:250/100, but 2:250/100.1 for point 1. The same form serves
// the MSGID, INTL and origin lines.
std::string Addr(const NETADDR& a) {
  char buf[40];
  if (a.point)
    snprintf(buf, sizeof buf, "%u:%u/%u.%u", a.zone, a.net, a.node, a.point);
  else
    snprintf(buf, sizeof buf, "%u:%u/%u", a.zone, a.net, a.node);
  return buf;
}

// A paragraph of a few sentences, wrapped at 72 columns, lines ended by CR.
std::string Paragraph(int sentences) {
  // All sentences are joined first and then split at spaces, so a line can run across a sentence
  // boundary.
  std::string words;
  for (int i = 0; i < sentences; ++i) {
    if (i) words += ' ';
    words += rng.Pick(kSentences);
  }
  std::string out, line;
  size_t start = 0;
  while (start < words.size()) {
    size_t end = words.find(' ', start);
    if (end == std::string::npos) end = words.size();
    std::string word = words.substr(start, end - start);
    // The 1 is the space that would join the word. A line of 69 takes a word of 2 (69 + 1 + 2 =
    // 72), while a line of 70 is ended first. The test for an empty line keeps a word longer than
    // 72 from producing a blank line; it gets a line to itself, uncut.
    if (!line.empty() && line.size() + 1 + word.size() > 72) {
      out += line + "\r";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    start = end + 1;
  }
  if (!line.empty()) out += line + "\r";
  return out;
}

// Takes the first character after each space or hyphen, in its own case: "Jean-Luc Faure" gives
// JLF and "Pieter de Vos" gives PdV.
std::string Initials(const char* name) {
  std::string in;
  bool take = true;
  for (const char* p = name; *p; ++p) {
    if (take && *p != ' ' && *p != '-') in += *p;
    take = *p == ' ' || *p == '-';
  }
  return in;
}

// Quotes the first lines of a body in the usual " XY> " form.
std::string Quote(const std::string& body, const char* author, int maxLines) {
  // For Jean-Luc Faure the prefix is " JLF> ".
  std::string out, prefix = " " + Initials(author) + "> ";
  size_t start = 0;
  for (int n = 0; n < maxLines && start < body.size(); ++n) {
    size_t end = body.find('\r', start);
    if (end == std::string::npos) end = body.size();
    std::string line = body.substr(start, end - start);
    start = end + 1;
    // rfind with position 0 tests only the start of the line. Quoting ends at the first empty
    // line, tear line or origin line, even when maxLines is not reached.
    if (line.empty() || line.rfind("---", 0) == 0 || line.rfind(" * Origin", 0) == 0) break;
    out += prefix + line + "\r";
  }
  return out;
}

// What Write remembers of a stored message so that a later one can answer it: uid for the links in
// the headers, msgid for the REPLY kludge, body and from for the quote. It outlives Close, so
// ThreadChain and UidAt can use it after the area is shut.
struct Written {
  dword msgn = 0;
  UMSGID uid = 0;
  std::string body;  // without tear, origin and transport lines
  std::string from;
  std::string subject;
  std::string msgid;
};

// One area and the state that writing to it advances. path is a file stem for a Squish base, to
// which .sql and the like are appended, and a directory for the *.MSG type. With echo false, Write
// adds no origin, SEEN-BY or PATH lines.
struct Base {
  std::string tag;
  std::string path;
  word type = MSGTYPE_SQUISH;
  bool echo = true;
  Base(const char* t, std::string p, word ty = MSGTYPE_SQUISH, bool e = true)
      : tag(t), path(std::move(p)), type(ty), echo(e) {}
  MSGA* handle = nullptr;
  std::vector<Written> messages;
  // Raised before use, so the first MSGID of an area ends in 6a3f1001.
  uint32_t serial = 0x6A3F1000;
  std::string chrs = "CP437 2";  // the CHRS kludge's value; empty: none
  time_t when = 1766000000;  // mid-December 2025, advancing per message
};

SCOMBO Stamp(time_t t) {
  struct tm tm;
  gmtime_r(&t, &tm);
  return TmDate_to_DosDate(&tm);
}

// Yields 19 characters, such as "17 Dec 25  19:33:20" for 1766000000, with two spaces between date
// and time. Month names are the English ones because the program never sets a locale.
std::string FtscDate(time_t t) {
  struct tm tm;
  gmtime_r(&t, &tm);
  char buf[24];
  strftime(buf, sizeof buf, "%d %b %y  %H:%M:%S", &tm);
  return buf;
}

// Appends one message and, if replyTo is given, links it with its parent. The area must have been
// opened with Open. The control lines go into ctrl, apart from the text; tear, origin, SEEN-BY and
// PATH lines are added to the text itself. Failing to create or write the message returns false,
// whereas a link that cannot be made is passed over silently. On success the message is the last
// element of base.messages, which callers rely on to answer it.
bool Write(Base& base, const char* from, const NETADDR& orig, const char* to, const NETADDR& dest, const char* subject,
           const std::string& text, const Written* replyTo, dword attr, bool withKludges = true) {
  // Moves the clock on by 600 to 7799 seconds, so dates rise in the order of writing. Arrival, 300
  // seconds after writing, still falls before the next message is written.
  base.when += 600 + rng.Below(7200);
  XMSG x;
  x.attr = attr;
  snprintf(x.from, sizeof x.from, "%s", from);
  snprintf(x.to, sizeof x.to, "%s", to);
  snprintf(x.subj, sizeof x.subj, "%s", subject);
  x.orig = orig;
  x.dest = dest;
  x.date_written = Stamp(base.when);
  x.date_arrived = Stamp(base.when + 300);
  snprintf(x.ftsc_date, sizeof x.ftsc_date, "%s", FtscDate(base.when).c_str());

  std::string msgid = Addr(orig) + " " + [&] {
    char b[12];
    snprintf(b, sizeof b, "%08x", (unsigned)++base.serial);
    return std::string(b);
  }();
  std::string ctrl;
  if (withKludges) {
    // INTL names the destination first, then the origin, both as plain nodes with the point forced
    // to 0. Only areas that are not echoes get it.
    if (!base.echo) ctrl += "\x01INTL " + Addr({dest.zone, dest.net, dest.node, 0}) + " " +
                            Addr({orig.zone, orig.net, orig.node, 0});
    ctrl += "\x01MSGID: " + msgid;
    // The REPLY kludge repeats the parent's MSGID. It depends on that string alone, so it also
    // works for a parent in another area, where the uid links cannot.
    if (replyTo && !replyTo->msgid.empty()) ctrl += "\x01REPLY: " + replyTo->msgid;
    ctrl += "\x01PID: DemoEdit 2.1";
    // The literal is split because a hex escape takes as many hex digits as follow: "\x01C" would
    // be read as one character, swallowing the C.
    if (!base.chrs.empty()) ctrl += "\x01" "CHRS: " + base.chrs;
    ctrl += "\x01TZUTC: 0100";
  }

  std::string body = text;
  if (base.echo) {
    // A message without text keeps only its control information.
    if (!text.empty()) {
      // The leading CR leaves an empty line before the tear line when the text already ends in
      // one. SEEN-BY lines stand as plain text, while PATH starts with the \x01 control character.
      body += "\r--- DemoEdit 2.1\r * Origin: " + std::string(from) + "'s point of view (" + Addr(orig) + ")\r";
      body += "SEEN-BY: 250/100 201 202 203 320/5 480/12\rSEEN-BY: 5020/77\r";
      body += "\x01PATH: " + std::to_string(orig.net) + "/" + std::to_string(orig.node) + " 250/100\r";
    }
  } else if (withKludges) {
    body += "\r--- DemoEdit 2.1\r";
  }

  MSGH* msg = MsgOpenMsg(base.handle, MOPEN_CREATE, 0);
  if (!msg) {
    fprintf(stderr, "kelpo_demo: cannot create a message in %s (error %d)\n", base.path.c_str(), msgapierr);
    return false;
  }
  // The body goes out in a single call, so the length of this piece and the total length are the
  // same number.
  int rc = MsgWriteMsg(msg, 0, &x, body.data(), (dword)body.size(), (dword)body.size(), (dword)ctrl.size(),
                       ctrl.empty() ? nullptr : ctrl.data());
  // Closed before rc is looked at, so the failure path does not leave the message open.
  MsgCloseMsg(msg);
  if (rc != 0) {
    fprintf(stderr, "kelpo_demo: cannot write a message in %s (error %d)\n", base.path.c_str(), msgapierr);
    return false;
  }
  Written w;
  // The new message was appended, so it has the highest number. The lock taken in Open keeps other
  // programs that respect it from adding one in between.
  w.msgn = base.handle->high_msg;
  w.uid = MsgMsgnToUid(base.handle, w.msgn);
  // Keeps the caller's text rather than body, so that quotes taken from it never contain tear,
  // origin or SEEN-BY lines.
  w.body = text;
  w.from = from;
  w.subject = subject;
  w.msgid = msgid;

  if (replyTo) {
    // Link both ways by rewriting the two headers in place.
    MSGH* reply = MsgOpenMsg(base.handle, MOPEN_RW, w.msgn);
    XMSG rx;
    if (reply && MsgReadMsg(reply, &rx, 0, 0, nullptr, 0, nullptr) >= 0) {
      rx.replyto = replyTo->uid;
      // Passing no text and zero lengths rewrites the header only; the stored text and control
      // lines stay as they are.
      MsgWriteMsg(reply, 0, &rx, nullptr, 0, 0, 0, nullptr);
    }
    if (reply) MsgCloseMsg(reply);
    // The parent is found again through its uid, because the header has to be opened by message
    // number. A result of 0 skips the back link and leaves the new message's own replyto in place.
    dword origN = MsgUidToMsgn(base.handle, replyTo->uid, UID_EXACT);
    MSGH* original = origN ? MsgOpenMsg(base.handle, MOPEN_RW, origN) : nullptr;
    XMSG ox;
    if (original && MsgReadMsg(original, &ox, 0, 0, nullptr, 0, nullptr) >= 0) {
      // The new uid goes into the first free slot. With all nine taken the parent gets no further
      // link, though the reply still points to it. FillEcho writes at most four replies per
      // thread, so it cannot fill them.
      for (int i = 0; i < 9; ++i)
        if (ox.replies[i] == 0) {
          ox.replies[i] = w.uid;
          break;
        }
      MsgWriteMsg(original, 0, &ox, nullptr, 0, 0, 0, nullptr);
    }
    if (original) MsgCloseMsg(original);
  }
  // Has to stay after the last use of replyTo: callers pass pointers into this same vector
  // (FillEcho passes &base.messages[parentIndex]), and growing it may move the elements and leave
  // such a pointer dangling.
  base.messages.push_back(w);
  return true;
}

// Opens the area, creating it if necessary, and takes its lock, which is held until Close. Call it
// before any Write to the area.
bool Open(Base& base) {
  base.handle = MsgOpenArea(base.path.c_str(), MSGAREA_CRIFNEC, base.type);
  if (!base.handle) {
    fprintf(stderr, "kelpo_demo: cannot create the area %s (error %d)\n", base.path.c_str(), msgapierr);
    return false;
  }
  if (MsgLock(base.handle) != 0) {
    fprintf(stderr, "kelpo_demo: %s is locked by another program\n", base.path.c_str());
    return false;
  }
  return true;
}

// Gives up the lock while the handle is still valid, then closes. base.messages, serial and when
// are kept, so ThreadChain can open the same area again and carry on from there.
bool Close(Base& base) {
  MsgUnlock(base.handle);
  bool ok = MsgCloseArea(base.handle) == 0;
  base.handle = nullptr;
  if (!ok) fprintf(stderr, "kelpo_demo: closing %s failed\n", base.path.c_str());
  return ok;
}

// Threads of ordinary echomail: an opening message and replies that quote
// their parent; some replies are answered again.
bool FillEcho(Base& base, int threads, int toUserEvery) {
  // toUserEvery addresses each n-th opening message to the user instead of All. With 40 threads
  // and 9 those are t = 8, 17, 26 and 35; with 0 there are none, and the test for it comes first
  // so that no remainder by zero is taken.
  for (int t = 0; t < threads; ++t) {
    int author = rng.Below(12);
    // Adding the tag's length makes areas start at different subjects: FIDO.GENERAL has 12
    // characters, so its thread 0 gets entry 12, "Lastread pointers".
    const char* subject = kSubjects[(t + base.tag.size()) % 16];
    std::string text = "Hello all,\r\r" + Paragraph(2 + rng.Below(4)) + "\r" + Paragraph(1 + rng.Below(3)) +
                       "\rRegards,\r" + kPeople[author] + "\r";
    bool toUser = toUserEvery && t % toUserEvery == toUserEvery - 1;
    if (!Write(base, kPeople[author], kPeopleAddr[author], toUser ? kUser : "All", kMain, subject, text, nullptr,
               0))
      return false;
    // Kept as an index because each reply makes the vector grow. Everything from root to the end
    // belongs to this thread.
    size_t root = base.messages.size() - 1;
    int replies = rng.Below(5);
    for (int r = 0; r < replies; ++r) {
      // Answer the root or a random earlier reply of this thread.
      size_t parentIndex = root + (size_t)rng.Below((int)(base.messages.size() - root));
      Written parent = base.messages[parentIndex];
      int who = rng.Below(12);
      // Keeps people from answering themselves by moving on to the next person; entry 11 wraps
      // round to 0.
      if (kPeople[who] == parent.from) who = (who + 1) % 12;
      std::string reply = "Hello " + parent.from.substr(0, parent.from.find(' ')) + ",\r\r" +
                          Quote(parent.body, parent.from.c_str(), 3 + rng.Below(3)) + "\r" +
                          Paragraph(1 + rng.Below(3)) + "\rCiao,\r" + kPeople[who] + "\r";
      std::string subj = "Re: " + std::string(subject);
      if (!Write(base, kPeople[who], kPeopleAddr[who], parent.from.c_str(), kMain, subj.c_str(), reply,
                 &base.messages[parentIndex], 0))
        return false;
    }
  }
  return true;
}

// Main calls this after FillEcho, so these four messages end the area's first filling and lie in
// the part that its lastread pointer leaves unread. Each name is written out beside its index in
// kPeopleAddr, and the two must agree.
bool SpecialMessages(Base& base) {
  // Code page 437: umlauts, accents and a box drawn with frame characters.
  std::string cp437 =
      "Gr\x81\xE1" "e aus K\x94ln! Ein paar Umlaute: \x84 \x94 \x81 \x8E \x99 \x9A und \xE1.\r"
      "Fran\x87" "ais: \x82t\x82, gar\x87on, na\x8Bve. Espa\xA4ol: ma\xA4" "ana, \xA8" "qu\x82?\r\r"
      "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\r"
      "\xBA  Kelpo reads CP437 \xBA\r"
      "\xC7\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB6\r"
      "\xBA \xB0\xB1\xB2\xDB  \x03 \x04 \x05 \x06  \xFB  \xBA\r"
      "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\r";
  if (!Write(base, "Harald Kuhn", kPeopleAddr[0], "All", kMain, "Umlaute und Rahmen", cp437, nullptr, 0))
    return false;

  // Escape sequences as a hostile sender would put them in a message: they
  // must show as characters, never reach the terminal.
  std::string hostile =
      "This message tries to clear your screen: \x1b[2J and here it is done.\r"
      "And to set your window title: \x1b]0;pwned\x07 <- there.\r"
      "Colours: \x1b[31mred\x1b[0m, cursor home \x1b[H, bell \x07.\r"
      "A good reader shows all of this as harmless characters.\r";
  if (!Write(base, "Oleg Petrov", kPeopleAddr[8], "All", kMain, "Terminal test \x1b[2J", hostile, nullptr, 0))
    return false;

  // A long message: a FAQ of about 20 KB.
  std::string faq = "Frequently asked questions of this echo\r========================================\r\r";
  int q = 1;
  // Whole question and answer pairs are added until the size passes 20000 bytes, so the text ends
  // a little above that.
  while (faq.size() < 20000) {
    faq += "Q" + std::to_string(q) + ": " + rng.Pick(kSubjects) + "?\r";
    faq += "A" + std::to_string(q) + ": " + Paragraph(3 + rng.Below(3)) + "\r";
    ++q;
  }
  if (!Write(base, "Ruth Cohen", kPeopleAddr[9], "All", kMain, "Echo FAQ (long)", faq, nullptr, 0)) return false;

  // Only control lines: the body is empty unless kludges are shown.
  return Write(base, "Ian MacLeod", kPeopleAddr[10], "All", kMain, "Kludges only", "", nullptr, 0);
}

// UTF-8 text in another charset, as a writer there would have stored it.
std::string Encode(const std::string& utf8, const char* charset) {
  // A charset that iconv does not know gives the text back as UTF-8. The outcome of the conversion
  // itself is not examined, so the texts passed in must use only characters their charset has.
  iconv_t cd = iconv_open(charset, "UTF-8");
  if (cd == (iconv_t)-1) return utf8;
  // Four output bytes per input byte leaves ample room for the charsets used here, so one iconv
  // call is enough.
  std::string out(utf8.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* o = out.data();
  size_t outLeft = out.size();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  // outLeft is the unused part of the buffer. The 12 UTF-8 bytes of "Привет" get a buffer of 52;
  // CP866 fills 6 and leaves 46, so the string is cut to 6.
  out.resize(out.size() - outLeft);
  return out;
}

// Mail as it arrives from several parts of the network: each message in its
// writer's charset, labelled with a CHRS kludge (one without, as old DOS
// editors wrote it).
bool MixedCharsets(Base& base) {
  struct Mail {
    const char* charset;  // iconv name
    const char* chrs;     // the kludge's value
    const char* from;
    const char* subject;
    const char* text;
  };
  // charset and chrs describe the same encoding, once for iconv and once for the reader, and have
  // to be kept in step. An empty chrs makes Write leave the CHRS kludge out.
  const Mail mail[] = {
      {"CP866", "CP866 2", "Иван Петров", "Привет из Москвы",
       "Привет всем!\r\rЭто письмо написано в кодовой странице CP866, как пишут\r"
       "его редакторы под DOS и OS/2. Kelpo держит текст в CODEPAGE узла\r"
       "и показывает его в UTF-8 на любом современном терминале.\r\rНе забудьте: "
       "буква Н в CP866 - это байт 0x8D.\r"},
      {"KOI8-R", "KOI8-R 2", "Пётр Сидоров", "Ёлка и ёж из KOI8-R",
       "Съешь же ещё этих мягких французских булок, да выпей чаю.\r\r"
       "Это письмо пришло в KOI8-R, как пишут почтовые программы Unix.\r"},
      {"UTF-8", "UTF-8 4", "Zoë Ångström", "Grüße и привет in UTF-8",
       "Hej! Привет! Grüße!\r\rThis message is UTF-8. Its Cyrillic reads under CODEPAGE\r"
       "CP866; letters that CP866 lacks (ë, Å, ü, 日本) show as '?'.\r"},
      {"ISO-8859-1", "LATIN-1 2", "René Müller", "Café à Paris (Latin-1)",
       "Ça va? Déjà vu, naïve façade.\r\rThis message is Latin-1. CP866 has none of its accented\r"
       "letters, so they show as '?'; a node reading Western mail sets\r"
       "CODEPAGE ISO-8859-1 (or CP850) in kelpo.cfg instead.\r"},
      {"CP866", "", "Ольга", "Без метки CHRS",
       "Это письмо без кладжа CHRS: Kelpo считает, что оно в кодовой\r"
       "странице узла (CODEPAGE CP866), и показывает его как есть.\r"},
  };
  for (const Mail& m : mail) {
    // Write takes the CHRS value from the area, so it is set anew before each message. Name and
    // subject are encoded as well as the text, because the header carries no charset of its own
    // here.
    base.chrs = m.chrs;
    std::string from = Encode(m.from, m.charset);
    std::string subject = Encode(m.subject, m.charset);
    if (!Write(base, from.c_str(), kPeopleAddr[m.charset[0] == 'C' ? 8 : 3], "All", kMain, subject.c_str(),
               Encode(m.text, m.charset), nullptr, 0))
      return false;
  }
  return true;
}

// A conversation of known shape for the thread view (Ctrl-T): an opening
// message in FIDO.NEWS, a reply, a reply to that, a second reply to the
// opening, and an answer written in RETRO.BBS that names its parent only by
// the REPLY kludge (the discussion went on in another echo).
bool ThreadChain(Base& news, Base& retro) {
  // Runs after FillEcho has filled both areas, and opens them a second time. The four messages in
  // news and the one in retro follow those already there, continuing each area's dates and
  // serials.
  const char* subject = "Moving the hub to a new host";
  const std::string re = std::string("Re: ") + subject;
  bool ok = Open(news) &&
            Write(news, kPeople[0], kPeopleAddr[0], "All", kMain, subject,
                  "Hello all,\r\rThe hub moves to a new host next weekend; expect a day without mail.\r", nullptr, 0);
  // Copied, not referenced: two later replies answer root, and the writes in between may move the
  // vector's elements.
  Written root = news.messages.back();
  ok = ok && Write(news, kPeople[1], kPeopleAddr[1], kPeople[0], kMain, re.c_str(),
                   "Will the old address keep working for a while?\r", &root, 0);
  Written first = news.messages.back();
  ok = ok && Write(news, kPeople[2], kPeopleAddr[2], kPeople[1], kMain, re.c_str(),
                   "It did last time, for a month or so.\r", &first, 0);
  Written second = news.messages.back();
  ok = ok && Write(news, kPeople[3], kPeopleAddr[3], kPeople[0], kMain, re.c_str(),
                   "Thanks for the warning. Which weekend exactly?\r", &root, 0);
  // Close stands first so that a failed Write does not skip it.
  ok = Close(news) && ok;
  // Only the MSGID crosses over: the reply link names a message of FIDO.NEWS.
  Written elsewhere = second;
  // Uids count within one area, so second's uid could name an unrelated message in retro. With 0
  // no header link is made to it, while the msgid that was kept still produces the REPLY kludge.
  elsewhere.uid = 0;
  ok = ok && Open(retro) &&
       Write(retro, kPeople[4], kPeopleAddr[4], kPeople[2], kMain, re.c_str(),
             "Moved this here: old BBS boxes make good hubs too.\r", &elsewhere, 0);
  return Close(retro) && ok;
}

// A single record of four bytes, lowest byte first, beside the base: uid 0x123 is stored as 23 01
// 00 00.
bool WriteSquishLastread(const Base& base, UMSGID uid) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = (char)((uid >> (8 * i)) & 0xFF);
  return WriteText(base.path + ".sql", bytes);
}

// The *.MSG counterpart has two bytes, lowest first, and lies inside the area's directory: 300
// becomes 2C 01. Only the low 16 bits of uid are kept.
bool WriteMsgLastread(const Base& base, UMSGID uid) {
  std::string bytes = {(char)(uid & 0xFF), (char)((uid >> 8) & 0xFF)};
  return WriteText(base.path + "/lastread", bytes);
}

// The help file is built beside the demo generator's folder (build/kelpo.hlp
// next to build/demo/kelpo_demo); a node without it still works.
// The demo's people as a nodelist of their own nets (St. Louis format), with
// the node itself and its coordinator, compiled the three ways Kelpo reads.
std::string DemoNodelistText() {
  std::string text =
      ";A Kelpo demo nodelist: the people whose mail is in the demo areas\r\n"
      "Zone,2,Europe,Somewhere_in_Europe,Zone_Coordinator,-Unpublished-,300,CM\r\n";
  // Each net once, in ascending order. A node line carries no net number and belongs to the Host
  // line above it, so the people have to be grouped by net.
  std::vector<word> nets;
  for (const NETADDR& a : kPeopleAddr)
    if (std::find(nets.begin(), nets.end(), a.net) == nets.end()) nets.push_back(a.net);
  std::sort(nets.begin(), nets.end());
  for (word net : nets) {
    text += "Host," + std::to_string(net) + ",Net_" + std::to_string(net) + "_Hub,Hub_City,Net_Coordinator,"
            "-Unpublished-,300,CM\r\n";
    // The demo node is not in kPeople, so it is added by hand under its own net. Number and name
    // repeat kMain and kUser.
    if (net == kMain.net) text += ",100,Kelpo_Demo_Node,Anytown,Sysop_Name,-Unpublished-,300,CM,IBN\r\n";
    for (size_t i = 0; i < std::size(kPeople); ++i) {
      if (kPeopleAddr[i].net != net) continue;
      std::string sysop = kPeople[i];
      // Nodelist fields write spaces as underscores. The first name is then cut at the first
      // underscore, and entry 0 becomes ",201,Haralds_Point,Town_1,Harald_Kuhn,..." with an empty
      // keyword, which marks an ordinary node.
      for (char& c : sysop)
        if (c == ' ') c = '_';
      text += "," + std::to_string(kPeopleAddr[i].node) + "," + sysop.substr(0, sysop.find('_')) + "s_Point," +
              "Town_" + std::to_string(i + 1) + "," + sysop + ",-Unpublished-,300,CM,IBN\r\n";
    }
  }
  return text;
}

// Both directories are made before the writers put files into them. The three paths are repeated
// as NODELIST, FDNODELIST and FIDOUSER in kelpo.cfg and must stay the same there.
bool WriteNodelists() {
  GenList list;
  AddNodelistText(&list, DemoNodelistText(), 0);
  return MakeDir(dir + "/nodelist") && MakeDir(dir + "/fdnode") && WriteVersion7(list, dir + "/nodelist") &&
         WriteFd(list, dir + "/fdnode") && WriteUserList(list, dir + "/nodelist/fidouser.lst");
}

// The help file is optional: if the program's own path or the file cannot be found, this still
// returns true. Only a failure to write the copy counts as an error.
bool CopyHelpFile() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return true;
  // readlink does not end the string itself; the size passed above leaves one byte free for this.
  self[n] = 0;
  std::string exe = self;
  std::string folder = exe.substr(0, exe.find_last_of('/'));
  // Cuts two path components: /x/build/demo/kelpo_demo leads to /x/build/kelpo.hlp.
  std::string help = folder.substr(0, folder.find_last_of('/')) + "/kelpo.hlp";
  FILE* in = fopen(help.c_str(), "rb");
  if (!in) return true;
  std::string bytes;
  char buf[8192];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, in)) > 0) bytes.append(buf, got);
  fclose(in);
  return WriteText(dir + "/kelpo.hlp", bytes);
}

// The uid of the message that has fromEnd messages after it, which makes those the unread ones
// when it is stored as lastread. With 100 messages and 25 that is index 74. An area with no more
// than fromEnd messages gives its first one, which also keeps the unsigned subtraction from
// wrapping; an empty area gives 0.
UMSGID UidAt(const Base& base, size_t fromEnd) {
  if (base.messages.empty()) return 0;
  size_t i = base.messages.size() > fromEnd ? base.messages.size() - 1 - fromEnd : 0;
  return base.messages[i].uid;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: kelpo_demo DIR\n");
    return 2;
  }
  dir = argv[1];
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (!MakeDir(dir) || !MakeDir(dir + "/mail")) {
    fprintf(stderr, "kelpo_demo: cannot create %s/mail\n", dir.c_str());
    return 1;
  }
  MINF minf;
  // The demo's addresses are all in zone 2, the zone of kMain.
  minf.def_zone = 2;
  MsgOpenApi(&minf);
  std::string mail = dir + "/mail/";

  Base general{"FIDO.GENERAL", mail + "fido.general"};
  Base linuxTalk{"LINUX.TALK", mail + "linux.talk"};
  Base tossers{"TOSSER.HELP", mail + "tosser.help"};
  Base news{"FIDO.NEWS", mail + "fido.news"};
  Base retro{"RETRO.BBS", mail + "retro.bbs"};
  Base chat{"SYSOP.CHAT", mail + "sysop.chat", MSGTYPE_SDM};
  Base mixed{"MIXED.CHARSETS", mail + "mixed.charsets"};
  Base net{"NETMAIL", mail + "netmail", MSGTYPE_SDM, false};
  Base local{"LOCAL", mail + "local", MSGTYPE_SQUISH, false};
  // For the two *.MSG areas the path is itself a directory, so it is made here, before Open.
  if (!MakeDir(chat.path) || !MakeDir(net.path)) {
    fprintf(stderr, "kelpo_demo: cannot create the *.MSG directories\n");
    return 1;
  }

  // The first failure skips all later areas. Since they share rng, changing a count here also
  // changes the contents of the areas filled afterwards.
  bool ok = Open(general) && FillEcho(general, 40, 9) && SpecialMessages(general) && Close(general);
  ok = ok && Open(linuxTalk) && FillEcho(linuxTalk, 30, 7) && Close(linuxTalk);
  ok = ok && Open(tossers) && FillEcho(tossers, 20, 0) && Close(tossers);
  ok = ok && Open(news) && FillEcho(news, 8, 0) && Close(news);
  ok = ok && Open(retro) && FillEcho(retro, 12, 0) && Close(retro);
  ok = ok && Open(chat) && FillEcho(chat, 6, 3) && Close(chat);
  ok = ok && Open(mixed) && MixedCharsets(mixed) && Close(mixed);
  if (ok && Open(net)) {
    for (int i = 0; ok && i < 6; ++i) {
      int who = rng.Below(12);
      std::string text = "Hi Sysop,\r\r" + Paragraph(2 + rng.Below(3)) + "\rThanks,\r" + kPeople[who] + "\r";
      // The first three letters are marked as read and the other three are not.
      ok = Write(net, kPeople[who], kPeopleAddr[who], kUser, kMain, rng.Pick(kSubjects), text, nullptr,
                 MSGPRIVATE | (i < 3 ? MSGREAD : 0));
      if (ok && i == 1) {
        Written parent = net.messages.back();
        std::string reply = "Hello " + parent.from + ",\r\r" + Quote(parent.body, parent.from.c_str(), 3) +
                            "\rYes, that works for me.\r\rSysop\r";
        ok = Write(net, kUser, kMain, parent.from.c_str(), kPeopleAddr[0], ("Re: " + parent.subject).c_str(),
                   reply, &net.messages.back(), MSGPRIVATE | MSGLOCAL | MSGSENT);
      }
    }
    // Closes the area even when a letter could not be written, and keeps that failure in ok.
    ok = Close(net) && ok;
  } else {
    ok = false;
  }
  if (ok && Open(local)) {
    // The final false turns the kludges off; as the area is no echo either, the stored body is
    // exactly this text.
    ok = Write(local, kUser, kMain, "All", kMain, "Notes to self",
               "Things to do on this node:\r\r- rotate the echolog\r- update the nodelist\r- pack the bases\r",
               nullptr, MSGLOCAL, false) &&
         Close(local);
  } else {
    ok = false;
  }
  // Has to run before the lastread files are written: UidAt(news, 0) and UidAt(retro, 0) must
  // already see these last messages to count them as read.
  ok = ok && ThreadChain(news, retro);
  if (!ok) return 1;

  // FIDO.GENERAL, LINUX.TALK and the netmail have new mail; every other
  // area is read up to its end.
  ok = WriteSquishLastread(general, UidAt(general, 25)) && WriteSquishLastread(linuxTalk, UidAt(linuxTalk, 6)) &&
       WriteSquishLastread(tossers, UidAt(tossers, 0)) && WriteSquishLastread(news, UidAt(news, 0)) &&
       WriteSquishLastread(retro, UidAt(retro, 0)) && WriteSquishLastread(local, UidAt(local, 0)) &&
       WriteMsgLastread(chat, UidAt(chat, 0)) && WriteMsgLastread(net, net.messages.front().uid);

  // LINUX.TALK has greetings and an origin of its own.
  ok = ok && WriteText(linuxTalk.path + ".sqt",
                       "Hi %ffrom, you wrote about this:\n"
                       "Hello penguins!\n"
                       "Keep hacking,\n"
                       "<default>\n");
  ok = ok && WriteText(linuxTalk.path + ".sqo", "Powered by a small ARM board under the desk\n");

  // Paths are built from DIR as it was typed, so a relative DIR gives relative paths in the
  // configuration files. "-$" marks a Squish base, which is why LOCAL has it and NETMAIL does not.
  ok = ok && WriteText(dir + "/kelpo.cfg",
                       "; Kelpo demo node\n"
                       "NAME \"Sysop Name\"\n"
                       "ALIAS \"Demo Point\"\n"
                       "ADDRESS 2:250/100\n"
                       "ADDRESS 2:250/100.1\n"
                       "ORIGIN \"Kelpo demo node, somewhere in net 250\"\n"
                       "; Mail is held and written in this code page; see MIXED.CHARSETS\n"
                       "CODEPAGE CP866\n"
                       "STARTUP_SCAN Yes\n"
                       "; One sender kept out of sight in TOSSER.HELP: Enter opens his mail\n"
                       "IGNORE FROM \"Ian MacLeod\" AREAS TOSSER.HELP\n"
                       "ECHOLOG " + dir + "/echotoss.log\n"
                       "; Netmail by name: type a sysop's name (Harald Kuhn, Mira Olsen ...) in To\n"
                       "NODELIST " + dir + "/nodelist\n"
                       "FDNODELIST " + dir + "/fdnode\n"
                       "FIDOUSER " + dir + "/nodelist/fidouser.lst\n"
                       "; The address book: type \"harald\" or \"nc\" in To\n"
                       "MACRO harald, Harald Kuhn, 2:250/201, About the demo node\n"
                       "MACRO nc, Net Coordinator, 2:250/0\n"
                       "SQUISHCFG " + dir + "/squish.cfg\n"
                       "NETAREA \"Netmail\" NETMAIL " + net.path + "\n"
                       "LOCALAREA \"Local notes\" LOCAL " + local.path + " -$\n");
  // Lists four of the seven echo areas; the other three are in areas.bbs below. The -P address of
  // TOSSER.HELP is the second ADDRESS of kelpo.cfg.
  ok = ok && WriteText(dir + "/squish.cfg",
                       "; Squish configuration of the demo node (only what Kelpo reads)\n"
                       "AreasBBS " + dir + "/areas.bbs\n"
                       "EchoArea FIDO.GENERAL " + general.path + " -$\n"
                       "EchoArea LINUX.TALK   " + linuxTalk.path + " -$\n"
                       "EchoArea TOSSER.HELP  " + tossers.path + " -$ -P2:250/100.1\n"
                       "EchoArea FIDO.NEWS    " + news.path + " -$\n");
  // Here a leading "$" marks a Squish base; SYSOP.CHAT has none because it is a *.MSG directory.
  ok = ok && WriteText(dir + "/areas.bbs",
                       "Demo Node ! Sysop Name\n"
                       "$" + retro.path + " RETRO.BBS 250/201\n" +
                       chat.path + " SYSOP.CHAT 250/202\n"
                       "$" + mixed.path + " MIXED.CHARSETS 250/203\n");
  ok = ok && WriteNodelists();
  ok = ok && CopyHelpFile();
  MsgCloseApi();
  if (!ok) return 1;
  printf("Demo node written to %s\n", dir.c_str());
  return 0;
}
