// Areas written through the library for the finder tests, and an index of
// their own under a temporary cache directory.
#pragma once

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "finder/finder.h"
#include "support/load_support.h"

// Lets a finder test put mail into a base with AddMail, register the base with Configure, bring
// the index level with Update and query it through Subjects. AddMail works on the path alone, so
// new mail stays unknown to the index until the next Update. The area list, the local code page
// and the open index are shared by the whole process, which is why FinderTest resets them around
// each test.
struct Mail {
  Mail(std::string f, std::string t, std::string s, std::string b, int y = 2024, int mo = 3, int d = 5,
       std::string c = "")
      : from(std::move(f)), to(std::move(t)), subj(std::move(s)), body(std::move(b)), year(y), month(mo), day(d),
        control(std::move(c)) {}
  std::string from, to, subj, body;
  int year, month, day;
  std::string control;  // 0x01-separated kludges
};

// A header as the ignore rules see it.
inline XMSG MailHeader(const char* from, const char* to, const char* subj, NETADDR orig) {
  XMSG x;
  std::snprintf(x.from, sizeof x.from, "%s", from);
  std::snprintf(x.to, sizeof x.to, "%s", to);
  std::snprintf(x.subj, sizeof x.subj, "%s", subj);
  x.orig = orig;
  return x;
}

// Creates the base if needed and appends one message. It returns false if any step fails, the two
// closes included, and still closes what it opened.
inline bool AddMail(const std::string& path, word type, const Mail& m) {
  MSGA* area = MsgOpenArea(path.c_str(), MSGAREA_CRIFNEC, type);
  if (!area) return false;
  MSGH* msg = MsgOpenMsg(area, MOPEN_CREATE, 0);
  bool ok = msg != nullptr;
  if (ok) {
    XMSG h;
    std::strncpy(h.from, m.from.c_str(), sizeof h.from - 1);
    std::strncpy(h.to, m.to.c_str(), sizeof h.to - 1);
    std::strncpy(h.subj, m.subj.c_str(), sizeof h.subj - 1);
    h.orig = NETADDR{2, 5020, 7, 0};
    h.dest = NETADDR{2, 5020, 1, 0};
    struct tm tm{};
    // struct tm counts years from 1900 and months from 0, so 2024-03-05 becomes 124, 2, 5.
    tm.tm_year = m.year - 1900;
    tm.tm_mon = m.month - 1;
    tm.tm_mday = m.day;
    tm.tm_hour = 12;
    h.date_written = h.date_arrived = TmDate_to_DosDate(&tm);
    ok = MsgWriteMsg(msg, 0, &h, m.body.data(), (dword)m.body.size(), (dword)m.body.size(),
                     (dword)m.control.size(), m.control.empty() ? nullptr : m.control.data()) == 0;
    if (MsgCloseMsg(msg) != 0) ok = false;
  }
  if (MsgCloseArea(area) != 0) ok = false;
  return ok;
}

class FinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    // Set before any index is opened, so that a test doesn't touch the user's own cache.
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    MINF minf;
    MsgOpenApi(&minf);
  }
  void TearDown() override {
    // Closed here because the temporary directory holding the index is removed after TearDown,
    // when the members are destroyed.
    IndexClose();
    ResetLocalCodepage();
    unsetenv("XDG_CACHE_HOME");
  }
  // Ownership passes to the area list, so the caller must not delete the returned pointer.
  Area* Configure(const std::string& tag, const std::string& path, word type) {
    auto a = std::make_unique<Area>(MakeArea(path, type, AREA_ECHOMAIL));
    a->tag = tag;
    a->description = tag;
    return AddArea(settings.areas, std::move(a));
  }
  // Opens the index (a notice is a failure unless expected) and brings it
  // up to date.
  void Update() {
    if (!IndexIsOpen()) {
      std::string notice;
      ASSERT_TRUE(IndexOpen(&notice)) << notice;
      notice_ = notice;
    }
    IndexQueueAll();
    IndexRunAll();
  }
  // The subjects of the hits of a query that the bases still hold.
  std::multiset<std::string> Subjects(const std::string& text) {
    std::multiset<std::string> out;
    Query q = ParseQuery(text);
    EXPECT_EQ(q.error, "") << text;
    for (const IndexHit& h : FindMessages(q, 1000)) {
      MSGA* handle = MsgOpenArea(h.area->path.c_str(), MSGAREA_NORMAL, h.area->baseType);
      if (!handle) continue;
      // CheckHit returns 0 for a hit that its base no longer bears out. The multiset keeps
      // duplicates, so a message found twice shows up.
      if (CheckHit(h, handle)) out.insert(h.subj);
      MsgCloseArea(handle);
    }
    return out;
  }
  TempDir dir;
  std::string notice_;
};
