// The search index at the size of a big node, each figure against its goal:
//   - a two-word query over the whole index (warm), against the text search
//     of the message tools over the same bodies (x faster, goal >= 100);
//   - building the index from nothing, against reading every message once
//     through the library with its texts converted (goal <= 2x), and against
//     notmuch's own rate when installed (over KELPO_BENCH_FIND_NOTMUCH
//     messages, 10000);
//   - bringing it up to date after a toss into some areas (goal <= 1 s);
//   - the thread view of a 500-message thread in a big area, the index just
//     opened (goal <= 20 ms);
//   - the size of the index against the bodies it covers (goal <= 1.5x).
// Sizes: KELPO_BENCH_FIND_MESSAGES (1000000), KELPO_BENCH_FIND_AREAS (2000),
// KELPO_BENCH_FIND_BIG_AREA (100000), KELPO_BENCH_FIND_TOSS (2000 into 20
// areas). Every line says the goal, the figure and PASS or FAIL; the exit
// code is 1 when a goal was missed.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "finder/finder.h"
#include "message/message.h"
#include "msgapi/msgapi.h"
#include "scratch_dir.h"
#include "screen/screen.h"
#include "tools/tools.h"

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

long EnvSize(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atol(v) : fallback;
}

// A vocabulary of made-up words, drawn with a falling (Zipf-like) frequency
// as words of real text are.
struct Words {
  std::vector<std::string> list;
  uint64_t state = 88172645463325252ULL;
  Words() {
    static const char* const syl[] = {"ka", "lo", "mi", "re", "so", "tu", "ne", "va", "di", "po", "ser", "tan",
                                      "gor", "bel", "fin", "mar", "ost", "ux", "el", "ar", "qui", "zen", "dro", "pel"};
    for (int i = 0; i < 30000; ++i) {
      std::string w;
      int n = 1 + i % 3 + (i > 500) + (i > 5000);
      for (int k = 0, x = i * 7919 + 13; k < n; ++k, x /= 24) w += syl[(x + k * 5) % 24];
      list.push_back(w);
    }
  }
  uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  const std::string& Pick() {
    double u = (double)(Next() % 1000000) / 1000000.0;
    size_t i = (size_t)(std::pow(u, 3.0) * (double)list.size());
    return list[std::min(i, list.size() - 1)];
  }
  int Below(int n) { return (int)(Next() % (uint64_t)n); }
};

std::string Paragraph(Words& w, int lines) {
  std::string out;
  for (int l = 0; l < lines; ++l) {
    std::string line;
    while (line.size() < 62) {
      if (!line.empty()) line += ' ';
      line += w.Pick();
    }
    out += line + (w.Below(6) == 0 ? ".\r" : "\r");
  }
  return out;
}

// A message body as echomail comes: greeting, a quote, text, a signature,
// tear and origin lines, SEEN-BY and PATH.
std::string Body(Words& w, const std::string& to) {
  std::string b = "Hello " + to + "!\r\r";
  if (w.Below(3)) {
    std::string q = Paragraph(w, 2 + w.Below(4));
    for (size_t at = 0; at < q.size();) {
      size_t end = q.find('\r', at);
      b += " XX> " + q.substr(at, end - at) + "\r";
      at = end + 1;
    }
    b += "\r";
  }
  b += Paragraph(w, 3 + w.Below(10)) + "\r" + Paragraph(w, 1 + w.Below(5));
  b += "\rBest regards,\r" + to + "\r\r--- GoldED+/LNX 1.1.5\r * Origin: A node of the bench (2:5020/" +
       std::to_string(w.Below(9000)) + ")\rSEEN-BY: 5020/1 52 100 200 300 400 500 600\r\x01PATH: 5020/1\r";
  return b;
}

const char* const kNames[] = {"Ivan Petrov", "John Smith", "Mary Major", "Olaf Berg", "Anna Kovacs",
                              "Pieter de Vos", "Ruth Cohen", "Sven Lindqvist"};

struct Writer {
  MSGA* area = nullptr;
  uint64_t bodyBytes = 0;
  long serial = 0;
  bool Open(const std::string& path) {
    area = MsgOpenArea(path.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
    return area && MsgLock(area) == 0;
  }
  // Writes one message; returns its uid.
  UMSGID Add(Words& w, const std::string& subj, const std::string& msgid, const std::string& reply,
             UMSGID replyto, time_t when) {
    MSGH* h = MsgOpenMsg(area, MOPEN_CREATE, 0);
    XMSG x;
    const char* from = kNames[w.Below(8)];
    std::snprintf(x.from, sizeof x.from, "%s", from);
    std::snprintf(x.to, sizeof x.to, "%s", w.Below(4) ? "All" : kNames[w.Below(8)]);
    std::snprintf(x.subj, sizeof x.subj, "%s", subj.c_str());
    x.orig = NETADDR{2, 5020, (word)w.Below(9000), 0};
    struct tm tm{};
    gmtime_r(&when, &tm);
    x.date_written = x.date_arrived = TmDate_to_DosDate(&tm);
    x.replyto = replyto;
    std::string body = Body(w, x.to);
    std::string ctrl = "\x01MSGID: " + msgid + (reply.empty() ? "" : "\x01REPLY: " + reply) + "\x01PID: Bench";
    MsgWriteMsg(h, 0, &x, body.data(), (dword)body.size(), (dword)body.size(), (dword)ctrl.size(), ctrl.data());
    MsgCloseMsg(h);
    bodyBytes += body.size();
    return MsgMsgnToUid(area, area->num_msg);
  }
  void Close() {
    MsgUnlock(area);
    MsgCloseArea(area);
  }
};

std::string Msgid(long n) {
  char b[40];
  std::snprintf(b, sizeof b, "2:5020/1 %08lx", n);
  return b;
}

Area* Configure(const std::string& path, const std::string& tag) {
  auto a = std::make_unique<Area>();
  a->path = path;
  a->tag = tag;
  a->description = tag;
  a->baseType = MSGTYPE_SQUISH | MSGTYPE_ECHO;
  return AddArea(settings.areas, std::move(a));
}

// Reads every body once: the raw read of the library (convert false), or
// as the indexer must, each message read whole and its texts converted
// from the message's own charset (convert true).
double ReadEveryBody(bool convert) {
  auto t = Clock::now();
  std::vector<char> buf;
  for (Area* a = FirstArea(settings.areas); a; a = a->next) {
    MSGA* h = MsgOpenArea(a->path.c_str(), MSGAREA_NORMAL, a->baseType);
    if (!h) continue;
    for (dword n = 1; n <= h->num_msg; ++n) {
      if (convert) {
        if (MessageText* m = LoadMessage(n, h, false, nullptr, 80)) FreeMessage(m);
        continue;
      }
      MSGH* m = MsgOpenMsg(h, MOPEN_READ, n);
      if (!m) continue;
      int32_t len = std::max<int32_t>(0, MsgGetTextLen(m));
      buf.resize((size_t)len + 1);
      XMSG x;
      MsgReadMsg(m, &x, 0, (dword)len, buf.data(), 0, nullptr);
      MsgCloseMsg(m);
    }
    MsgCloseArea(h);
  }
  return Since(t);
}

// notmuch's own rate, as an outside anchor: the first `count` messages
// written as mail files (the text the index takes: no kludge or SEEN-BY
// lines) and indexed by `notmuch new` from nothing. MB/s of bodies, 0 when
// notmuch cannot be run.
double NotmuchRate(const std::string& dir, long count, long* indexed, double* megabytes) {
  std::string root = dir + "/notmuch";
  std::string mail = root + "/mail/cur";
  if (std::system(("mkdir -p '" + mail + "'").c_str()) != 0) return 0;
  std::string config = root + "/config";
  if (FILE* f = std::fopen(config.c_str(), "w")) {
    std::fprintf(f, "[database]\npath=%s/mail\n[new]\ntags=unread;\n[maildir]\nsynchronize_flags=false\n",
                 root.c_str());
    std::fclose(f);
  }
  uint64_t bytes = 0;
  long n = 0;
  for (Area* a = FirstArea(settings.areas); a && n < count; a = a->next) {
    MSGA* h = MsgOpenArea(a->path.c_str(), MSGAREA_NORMAL, a->baseType);
    if (!h) continue;
    for (dword i = 1; i <= h->num_msg && n < count; ++i) {
      MessageText* m = LoadMessage(i, h, false, nullptr, 80);
      if (!m) continue;
      std::string text;
      for (const char* line = m->body ? m->body : ""; *line;) {
        const char* end = std::strchr(line, '\r');
        size_t len = end ? (size_t)(end - line) : std::strlen(line);
        if (line[0] != '\x01' && std::strncmp(line, "SEEN-BY:", 8) != 0) text.append(line, len).append("\n");
        line += len + (end ? 1 : 0);
      }
      char name[64];
      std::snprintf(name, sizeof name, "/%ld.bench:2,", ++n);
      if (FILE* f = std::fopen((mail + name).c_str(), "w")) {
        std::fprintf(f, "From: %s <bench@example.org>\nTo: %s <all@example.org>\nSubject: %s\n"
                        "Date: Thu, 01 Oct 2020 12:00:00 +0000\nMessage-ID: <%ld@bench.example.org>\n"
                        "Content-Type: text/plain; charset=utf-8\n\n",
                     m->header.from, m->header.to, m->header.subj, n);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
      }
      bytes += text.size();
      FreeMessage(m);
    }
    MsgCloseArea(h);
  }
  *indexed = n;
  *megabytes = (double)bytes / 1e6;
  auto t = Clock::now();
  std::string cmd = "NOTMUCH_CONFIG='" + config + "' notmuch new --quiet >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return 0;
  return *megabytes / Since(t);
}

// The text search of the message tools over every area and message, for a
// word that is in none (so the time is the run over the bodies alone).
double ToolsTextSearch() {
  TermOpenHeadless(25, 80);
  HeadlessOnKeyRead([] {
    if (HeadlessKeysLeft() == 0) HeadlessPushKey(K_ESC);
  });
  Area* first = FirstArea(settings.areas);
  MSGA* current = MsgOpenArea(first->path.c_str(), MSGAREA_NORMAL, first->baseType);
  HitViewer viewer = [](MessageText*, Area*, MSGA*) { return HitResult::GoOn; };
  searchState = SearchState{};
  searchState.lines[0] = SearchLine{"QuIcKsIlVeR", false, false, false, true};
  searchState.allAreas = searchState.allMessages = true;
  HeadlessPushKey(K_CTRL_ENTER);
  auto t = Clock::now();
  TextSearch(current, first, 0, viewer);
  double s = Since(t);
  MsgCloseArea(current);
  return s;
}

// Indexing as the program runs it: in the steps the key reader's waits
// give it (startup/index_idle.cpp), each a few milliseconds.
constexpr int kStepMs = 20;
void IndexInSteps() {
  while (IndexStep(kStepMs)) {
  }
}

int failures = 0;

void Report(const char* what, const char* goal, const std::string& figure, bool pass) {
  std::printf("%-58s goal %-12s %-28s %s\n", what, goal, figure.c_str(), pass ? "PASS" : "FAIL");
  std::fflush(stdout);
  if (!pass) ++failures;
}

std::string Fmt(const char* f, double a, double b = 0, double c = 0) {
  char buf[96];
  std::snprintf(buf, sizeof buf, f, a, b, c);
  return buf;
}

}  // namespace

int main() {
  const long messages = EnvSize("KELPO_BENCH_FIND_MESSAGES", 1000000);
  const long areas = std::max(1L, EnvSize("KELPO_BENCH_FIND_AREAS", 2000));
  const long big = EnvSize("KELPO_BENCH_FIND_BIG_AREA", 100000);
  const long toss = EnvSize("KELPO_BENCH_FIND_TOSS", 2000);
  const long tossAreas = std::min(20L, areas);
  const std::string dir = BenchScratchDir("finder");
  setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
  MINF minf;
  MsgOpenApi(&minf);

  // The node: `messages` in `areas` areas, then one big area with a
  // 500-message thread among its messages.
  std::printf("Writing %ld messages in %ld areas and an area of %ld ...\n", messages, areas, big);
  std::fflush(stdout);
  auto written = Clock::now();
  Words w;
  uint64_t bodyBytes = 0;
  long serial = 0;
  // As on a real node the areas cover the same months, each in the order
  // its mail arrived: the written dates go up with an hour's jitter either
  // way. The toss comes after all of it.
  const time_t start = 1600000000;
  const double span = (double)(messages + big) * 31;
  auto dated = [&w, start, span](double share) {
    return start + (time_t)(share * span) + w.Below(7200) - 3600;
  };
  time_t when = start + (time_t)span + 3600;
  std::vector<std::string> paths;
  for (long a = 0; a < areas; ++a) {
    char tag[32];
    std::snprintf(tag, sizeof tag, "BENCH.%04ld", a);
    std::string path = dir + "/area" + std::to_string(a);
    paths.push_back(path);
    Configure(path, tag);
    Writer wr;
    if (!wr.Open(path)) return 2;
    long count = messages / areas + (a < messages % areas);
    for (long i = 0; i < count; ++i)
      wr.Add(w, w.Pick() + " " + w.Pick(), Msgid(++serial), "", 0,
             dated(((double)i + (double)a / (double)areas) / (double)count));
    wr.Close();
    bodyBytes += wr.bodyBytes;
  }
  Area* bigArea = Configure(dir + "/big", "BENCH.BIG");
  const int kThread = 500;
  UMSGID threadMiddle = 0;
  {
    Writer wr;
    if (!wr.Open(bigArea->path)) return 2;
    std::vector<std::pair<UMSGID, std::string>> thread;  // uid, msgid
    long every = std::max(1L, big / kThread);
    for (long i = 0; i < big; ++i) {
      bool inThread = i % every == 0 && (long)thread.size() < kThread;
      std::string id = Msgid(++serial);
      if (!inThread) {
        wr.Add(w, w.Pick() + " " + w.Pick(), id, "", 0, dated((double)i / (double)big));
        continue;
      }
      UMSGID parent = 0;
      std::string reply;
      if (!thread.empty()) {
        const auto& p = thread[(size_t)w.Below((int)thread.size())];
        parent = p.first;
        reply = p.second;
      }
      UMSGID uid = wr.Add(w, thread.empty() ? "The long thread" : "Re: The long thread", id, reply, parent,
                          dated((double)i / (double)big));
      thread.push_back({uid, id});
      if ((int)thread.size() == kThread / 2) threadMiddle = uid;
    }
    wr.Close();
    bodyBytes += wr.bodyBytes;
  }
  std::printf("Written in %.1f s: %.1f MB of bodies\n\n", Since(written), (double)bodyBytes / 1e6);

  // Reading every body once, cold caches aside: the second run counts.
  ReadEveryBody(false);
  double raw = ReadEveryBody(false);
  double read = ReadEveryBody(true);

  std::string notice;
  if (!IndexOpen(&notice)) {
    std::printf("cannot open the index: %s\n", notice.c_str());
    return 2;
  }
  auto built = Clock::now();
  IndexQueueAll();
  IndexInSteps();
  double build = Since(built);
  Report("build from nothing, against reading every body once", "<= 2x",
         Fmt("%.2f s / %.2f s = %.1fx", build, read, build / read), build <= 2 * read);
  std::printf("  (reading: each message read and converted as the indexer must; the raw read\n"
              "   of the library alone takes %.2f s, %.1fx; the build indexes %.1f MB/s)\n",
              raw, build / raw, (double)bodyBytes / 1e6 / build);
  long notmuchCount = EnvSize("KELPO_BENCH_FIND_NOTMUCH", 10000);
  if (notmuchCount <= 0) {
    std::printf("  notmuch: not measured (KELPO_BENCH_FIND_NOTMUCH=0)\n");
  } else if (std::system("command -v notmuch >/dev/null 2>&1") == 0) {
    long count = 0;
    double mb = 0;
    double rate = NotmuchRate(dir, notmuchCount, &count, &mb);
    if (rate > 0)
      std::printf("  notmuch new, from nothing: %.1f MB/s over %ld messages (%.0f MB); this index %.1fx its rate\n",
                  rate, count, mb, (double)bodyBytes / 1e6 / build / rate);
    else
      std::printf("  notmuch: installed, but \"notmuch new\" failed\n");
  } else {
    std::printf("  notmuch: not installed, no outside anchor\n");
  }

  // Two words that each occur often, together less so.
  const std::string q = w.list[40] + " " + w.list[90];
  Query query = ParseQuery(q);
  double best = 1e9;
  size_t hits = 0;
  for (int run = 0; run < 5; ++run) {
    auto t = Clock::now();
    std::vector<IndexHit> found = FindMessages(query, 100);
    // The first screen of hits, each checked against its base.
    std::map<Area*, MSGA*> open;
    size_t checked = 0;
    for (const IndexHit& h : found) {
      if (checked == 23) break;
      MSGA*& handle = open[h.area];
      if (!handle) handle = MsgOpenArea(h.area->path.c_str(), MSGAREA_NORMAL, h.area->baseType);
      if (CheckHit(h, handle)) ++checked;
    }
    for (auto& [a, h] : open) MsgCloseArea(h);
    best = std::min(best, Since(t));
    hits = found.size();
  }
  double tools = ToolsTextSearch();
  Report("two-word query, warm (100 hits, first screen checked)", "<= 50 ms", Fmt("%.1f ms", best * 1000),
         best <= 0.050);
  Report("  the same against the tools' text search", ">= 100x",
         Fmt("%.2f s / %.4f s", tools, best) + Fmt(" = %.0fx", tools / best), tools / best >= 100);
  std::printf("  (query \"%s\": %zu hits shown of the newest)\n", q.c_str(), hits);

  // A toss into some areas.
  for (long a = 0; a < tossAreas; ++a) {
    Writer wr;
    if (!wr.Open(paths[(size_t)(a * (areas / tossAreas))])) return 2;
    for (long i = 0; i < toss / tossAreas; ++i) wr.Add(w, w.Pick(), Msgid(++serial), "", 0, when += 31);
    wr.Close();
  }
  auto updated = Clock::now();
  IndexQueueAll();
  IndexInSteps();
  double update = Since(updated);
  Report(("update after a toss of " + std::to_string(toss) + " into " + std::to_string(tossAreas) + " areas").c_str(),
         "<= 1 s", Fmt("%.3f s", update), update <= 1.0);

  // The thread of a message in its middle, first as a new run of the
  // program meets it (the index just opened, its pages in the system's
  // cache only), then again.
  IndexClose();
  if (!IndexOpen(&notice)) return 2;
  MSGA* handle = MsgOpenArea(bigArea->path.c_str(), MSGAREA_NORMAL, bigArea->baseType);
  double first = 0, thread = 1e9;
  size_t lines = 0;
  for (int run = 0; run < 6; ++run) {
    auto t = Clock::now();
    lines = BuildThread(bigArea, handle, threadMiddle).size();
    if (run == 0) first = Since(t);
    else thread = std::min(thread, Since(t));
  }
  MsgCloseArea(handle);
  Report(("thread of " + std::to_string(lines) + " in an area of " + std::to_string(big) + ", index just opened").c_str(),
         "<= 20 ms", Fmt("%.1f ms (again: %.1f ms)", first * 1000, thread * 1000),
         first <= 0.020 && lines == (size_t)kThread);

  IndexCheckpoint();
  if (std::getenv("KELPO_BENCH_FIND_DETAIL")) {
    std::string cmd = "sqlite3 " + dir + "/cache/kelpo/index.sqlite \"SELECT name, sum(pgsize)/1000000.0 FROM dbstat GROUP BY name ORDER BY 2 DESC\"";
    std::system(cmd.c_str());
  }
  double size = (double)IndexFileBytes();
  Report("index size, against the bodies it covers", "<= 1.5x",
         Fmt("%.0f MB / %.0f MB", size / 1e6, (double)bodyBytes / 1e6) + Fmt(" = %.2fx", size / (double)bodyBytes),
         size <= 1.5 * (double)bodyBytes);
  IndexClose();
  return failures ? 1 : 0;
}
