// The search index at the size of a big node, each figure against its goal:
//   - a two-word query over the whole index (warm), against the text search
//     of the message tools over the same bodies (x faster, goal >= 100);
//   - building the index from nothing, against reading every body once
//     through the library (goal <= 2x), and against notmuch when installed;
//   - bringing it up to date after a toss into some areas (goal <= 1 s);
//   - the thread view of a 500-message thread in a big area (goal <= 20 ms);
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

#include "startup/startup.h"
#include "support/headless.h"
#include "finder/finder.h"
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
  return AddArea(StartUpSettings().areas, std::move(a));
}

// Reads every body once, as the text search and the indexer each must.
double ReadEveryBody() {
  auto t = Clock::now();
  std::vector<char> buf;
  for (Area* a = FirstArea(settings.areas); a; a = a->next) {
    MSGA* h = MsgOpenArea(a->path.c_str(), MSGAREA_NORMAL, a->baseType);
    if (!h) continue;
    for (dword n = 1; n <= h->num_msg; ++n) {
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
  DispatcherRunState().search = SearchState{};
  DispatcherRunState().search.lines[0] = SearchLine{"QuIcKsIlVeR", false, false, false, true};
  DispatcherRunState().search.allAreas = DispatcherRunState().search.allMessages = true;
  HeadlessPushKey(K_CTRL_ENTER);
  auto t = Clock::now();
  TextSearch(DispatcherRunState(), current, first, 0, viewer);
  double s = Since(t);
  MsgCloseArea(current);
  return s;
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
  time_t when = 1600000000;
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
      wr.Add(w, w.Pick() + " " + w.Pick(), Msgid(++serial), "", 0, when += 31);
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
        wr.Add(w, w.Pick() + " " + w.Pick(), id, "", 0, when += 31);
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
                          when += 31);
      thread.push_back({uid, id});
      if ((int)thread.size() == kThread / 2) threadMiddle = uid;
    }
    wr.Close();
    bodyBytes += wr.bodyBytes;
  }
  std::printf("Written in %.1f s: %.1f MB of bodies\n\n", Since(written), (double)bodyBytes / 1e6);

  // Reading every body once, cold caches aside: the second run counts.
  ReadEveryBody();
  double read = ReadEveryBody();

  std::string notice;
  if (!IndexOpen(&notice)) {
    std::printf("cannot open the index: %s\n", notice.c_str());
    return 2;
  }
  auto built = Clock::now();
  IndexQueueAll();
  IndexRunAll();
  double build = Since(built);
  Report("build from nothing, against reading every body once", "<= 2x",
         Fmt("%.2f s / %.2f s = %.1fx", build, read, build / read), build <= 2 * read);
  if (std::system("command -v notmuch >/dev/null 2>&1") == 0)
    std::printf("  notmuch is installed; its own rate is not measured here\n");
  else
    std::printf("  notmuch: not installed, no outside anchor\n");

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
  IndexRunAll();
  double update = Since(updated);
  Report(("update after a toss of " + std::to_string(toss) + " into " + std::to_string(tossAreas) + " areas").c_str(),
         "<= 1 s", Fmt("%.3f s", update), update <= 1.0);

  // The thread of a message in its middle.
  MSGA* handle = MsgOpenArea(bigArea->path.c_str(), MSGAREA_NORMAL, bigArea->baseType);
  double thread = 1e9;
  size_t lines = 0;
  for (int run = 0; run < 5; ++run) {
    auto t = Clock::now();
    lines = BuildThread(bigArea, handle, threadMiddle).size();
    thread = std::min(thread, Since(t));
  }
  MsgCloseArea(handle);
  Report(("thread of " + std::to_string(lines) + " in an area of " + std::to_string(big)).c_str(), "<= 20 ms",
         Fmt("%.1f ms", thread * 1000), thread <= 0.020 && lines == (size_t)kThread);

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
