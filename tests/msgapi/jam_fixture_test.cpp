// Every JAM fixture base, written by hpt, sqpack and crashmail, reads as its
// manifest says: the messages the husky library shows, with the same header
// fields, control information and body; and beyond it, every message the
// index really holds (the library believes a stale count), damage reported
// for the damaged message alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "json_mini.h"
#include "msgapi/msgapi.h"
#include "support/test_support.h"

namespace {

struct Fixture {
  const char* name;
  dword count;  // the messages the index holds
};
// Counts beyond the library's: echo-stale-count and crashmail-maint hold 8
// and 4 live records under a header count of 6 and 3; damaged-bad-index has
// two index records whose header is not there.
const Fixture kFixtures[] = {
    {"echo", 5},           {"netmail", 3},          {"echo-deleted", 3},     {"echo-packed", 3},
    {"echo-stale-count", 8}, {"echo-base100", 5},   {"empty", 0},            {"crashmail-echo", 5},
    {"crashmail-netmail", 3}, {"crashmail-130", 130}, {"crashmail-maint", 4}, {"damaged-cut-jdt", 5},
    {"damaged-bad-index", 5},
};

Json Manifest(const std::string& name) {
  bool ok = false;
  Json j = json_mini::Parse(ReadFile(TestData("fixtures/jam/" + name + ".json")), &ok);
  EXPECT_TRUE(ok) << name;
  return j;
}

std::string Addr(const NETADDR& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) + "." +
         std::to_string(a.point);
}

uint32_t Stamp(const SCOMBO& s) { return (uint32_t)s.date | (uint32_t)s.time << 16; }

word TypeOf(const Json& m) {
  return m["opened_as"].str == "echo" ? (MSGTYPE_JAM | MSGTYPE_ECHO) : MSGTYPE_JAM;
}

// The first subfield of a type in a raw header of the manifest, or null.
const Json* Subfield(const Json& hdr, unsigned id) {
  for (const Json& s : hdr["subfields"].arr)
    if (s[0].u() == id && s[2].kind == Json::String) return &s[2];
  return nullptr;
}

}  // namespace

TEST(JamFixtures, EveryMessageTheIndexHoldsReadsAsTheToolsWroteIt) {
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.name);
    Json m = Manifest(f.name);
    TempDir dir;
    CopyJamBase(f.name, dir.path);
    MSGA* area = MsgOpenArea((dir / f.name).c_str(), MSGAREA_NORMAL, TypeOf(m));
    ASSERT_NE(area, nullptr) << msgapierr;
    EXPECT_EQ(area->num_msg, f.count);
    ASSERT_EQ(MsgListNumbers(area).size(), f.count);

    // What the raw records say: live index records, the header each names.
    const dword base = (dword)m["header"]["base_msg_num"].u();
    std::map<uint64_t, const Json*> headers;
    for (const Json& h : m["headers"].arr) headers[h["offset"].u()] = &h;
    // Headers a damaged one hid from the walk; those with an error are none.
    for (const Json& h : m["index_targets_off_walk"].arr)
      if (!h.has("error") && h["signature"].str == std::string("JAM\0", 4)) headers[h["offset"].u()] = &h;
    std::vector<std::pair<UMSGID, const Json*>> live;  // null header: damaged
    for (const Json& r : m["index"].arr) {
      uint64_t ofs = r[2].u();
      if (ofs == 0xFFFFFFFFu) continue;
      auto it = headers.find(ofs);
      const Json* h = it == headers.end() ? nullptr : it->second;
      if (h && ((*h)["attribute"].u() & 0x80000000u)) continue;
      live.push_back({base + (UMSGID)r[0].u(), h});
    }
    ASSERT_EQ(live.size(), f.count);
    std::map<UMSGID, const Json*> library;
    for (const Json& msg : m["library"]["messages"].arr)
      if (!msg.has("open_error")) library[(UMSGID)msg["uid"].u()] = &msg;

    for (dword n = 1; n <= f.count; ++n) {
      UMSGID uid = live[n - 1].first;
      const Json* raw = live[n - 1].second;
      SCOPED_TRACE("message " + std::to_string(n) + " uid " + std::to_string(uid));
      EXPECT_EQ(MsgMsgnToUid(area, n), uid);
      EXPECT_EQ(MsgUidToMsgn(area, uid, UID_EXACT), n);
      MSGH* h = MsgOpenMsg(area, MOPEN_READ, n);
      if (!raw) {
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(msgapierr, MERR_BADF);
        continue;
      }
      ASSERT_NE(h, nullptr) << msgapierr;
      int32_t tlen = MsgGetTextLen(h), clen = MsgGetCtrlLen(h);
      ASSERT_GE(tlen, 0);
      ASSERT_GE(clen, 0);
      XMSG x;
      std::vector<char> body(tlen + 1), ctrl(clen + 1);
      ASSERT_EQ(MsgReadMsg(h, &x, 0, tlen, body.data(), clen, ctrl.data()), tlen);
      std::string got(body.data(), tlen);
      auto lib = library.find(uid);
      if (lib != library.end()) {
        const Json& e = *lib->second;
        // A text cut by a damaged .jdt gives what is there, and says so in
        // its length.
        EXPECT_EQ(got, e["body"].str);
        EXPECT_EQ((uint64_t)tlen, e.has("body_short") ? e["read_returned"].u() : e["text_len"].u());
        EXPECT_EQ(std::string(ctrl.data(), clen), e["ctrl"].str);
        EXPECT_EQ(x.attr, e["attr"].u());
        EXPECT_EQ(std::string(x.from), e["from"].str);
        EXPECT_EQ(std::string(x.to), e["to"].str);
        EXPECT_EQ(std::string(x.subj), e["subj"].str);
        EXPECT_EQ(Stamp(x.date_written), e["date_written"].u());
        EXPECT_EQ(Stamp(x.date_arrived), e["date_arrived"].u());
        EXPECT_EQ(std::string(x.ftsc_date), e["ftsc_date"].str);
        EXPECT_EQ(x.replyto, e["replyto"].u());
        // The library hands the MSGID's address to echomail without an
        // origin address as its destination; it is the origin.
        const Json* daddr = Subfield(*raw, 1);
        if (e["orig"].str == "0:0/0.0" && Subfield(*raw, 4)) {
          EXPECT_EQ(Addr(x.orig), e["dest"].str);
          if (!daddr) {
            EXPECT_EQ(Addr(x.dest), "0:0/0.0");
          }
        } else {
          EXPECT_EQ(Addr(x.orig), e["orig"].str);
          EXPECT_EQ(Addr(x.dest), e["dest"].str);
        }
      } else {
        // Beyond the library's stale count: the stored fields themselves.
        const Json* from = Subfield(*raw, 2);
        EXPECT_EQ(std::string(x.from), from ? from->str.substr(0, 35) : "");
        EXPECT_EQ(got.substr(0, (*raw)["text"].str.size()), (*raw)["text"].str);
      }
      EXPECT_EQ(MsgCloseMsg(h), 0);
    }
    EXPECT_EQ(MsgOpenMsg(area, MOPEN_READ, f.count + 1), nullptr);
    EXPECT_EQ(MsgCloseArea(area), 0);
    // Reading never writes: the files are as the tools left them.
    for (const char* ext : {".jhr", ".jdt", ".jdx"})
      EXPECT_EQ(ReadFile(dir / (std::string(f.name) + ext)),
                ReadFile(TestData("fixtures/jam/" + std::string(f.name) + ext)))
          << ext;
  }
}

TEST(JamFixtures, ReplyLinksShowAnswersAndFollowTheChainThroughDeletedOnes) {
  struct Case {
    const char* name;
    dword n;
    UMSGID replyto;
    std::vector<UMSGID> answers;
  };
  // echo: 1 has answers 2 and 5 (2's ReplyNext); echo-deleted: 2 was killed,
  // the chain from 1 runs on through its header to 5 only when the index
  // still names it (the library's kill wrote all-ones there).
  const Case cases[] = {
      {"echo", 1, 0, {2, 5}},       {"echo", 2, 1, {}},        {"echo", 5, 1, {}},
      {"echo-base100", 1, 0, {101, 104}}, {"echo-deleted", 1, 0, {}}, {"echo-packed", 3, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.n));
    Json m = Manifest(c.name);
    TempDir dir;
    CopyJamBase(c.name, dir.path);
    MSGA* area = MsgOpenArea((dir / c.name).c_str(), MSGAREA_NORMAL, TypeOf(m));
    ASSERT_NE(area, nullptr);
    MSGH* h = MsgOpenMsg(area, MOPEN_READ, c.n);
    ASSERT_NE(h, nullptr);
    XMSG x;
    ASSERT_EQ(MsgReadMsg(h, &x, 0, 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(x.replyto, c.replyto);
    std::vector<UMSGID> got;
    for (UMSGID r : x.replies)
      if (r) got.push_back(r);
    EXPECT_EQ(got, c.answers);
    MsgCloseMsg(h);
    MsgCloseArea(area);
  }
}

TEST(JamFixtures, UidLookupsAgreeWithTheLibraryWhereItIsRight) {
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.name);
    Json m = Manifest(f.name);
    TempDir dir;
    CopyJamBase(f.name, dir.path);
    MSGA* area = MsgOpenArea((dir / f.name).c_str(), MSGAREA_NORMAL, TypeOf(m));
    ASSERT_NE(area, nullptr);
    std::vector<UMSGID> uids, theirs;
    for (dword n = 1; n <= area->num_msg; ++n) uids.push_back(MsgMsgnToUid(area, n));
    for (const Json& msg : m["library"]["messages"].arr)
      if (msg["uid"].u() != 0xFFFFFFFFu) theirs.push_back((UMSGID)msg["uid"].u());
    // The answer from the list of numbers itself: the library's tables
    // differ where its stale count hides messages, where the first number
    // is not 1, and for "next" above the last number (0 here).
    for (const Json& row : m["library"]["uid_lookup"].arr) {
      UMSGID uid = (UMSGID)row[0].u();
      SCOPED_TRACE("uid " + std::to_string(uid));
      dword exact = 0, prev = 0, next = 0;
      for (dword i = 0; i < uids.size(); ++i) {
        if (uids[i] == uid) exact = prev = next = i + 1;
        if (uids[i] < uid && exact == 0) prev = i + 1;
        if (uids[i] > uid && next == 0 && exact == 0) next = i + 1;
      }
      if (uid == 0) exact = prev = next = 0;
      EXPECT_EQ(MsgUidToMsgn(area, uid, UID_EXACT), exact);
      EXPECT_EQ(MsgUidToMsgn(area, uid, UID_PREV), prev);
      EXPECT_EQ(MsgUidToMsgn(area, uid, UID_NEXT), next);
      bool library_right = m["header"]["base_msg_num"].u() == 1 && uids == theirs && next != 0;
      if (library_right && uid != 0) {
        EXPECT_EQ(exact, row[1].u());
        EXPECT_EQ(prev, row[2].u());
        EXPECT_EQ(next, row[3].u());
      }
    }
    MsgCloseArea(area);
  }
}

TEST(JamFixtures, LastreadRecordsAreFoundByTheNameCrc) {
  struct Case {
    const char* name;
    const char* user;
    dword id;
    bool found;
    dword last, high;
  };
  const Case cases[] = {
      {"echo-deleted", "Test Sysop", 1, true, 5, 5},
      {"echo-deleted", "ivan petrov", 2, true, 2, 4},  // A-Z lower-cased
      {"echo-packed", "Ivan Petrov", 7, true, 1, 2},   // another id: the CRC finds it
      {"echo-deleted", "Nobody Here", 9, false, 0, 0},
      {"echo", "Test Sysop", 1, false, 0, 0},  // no .jlr at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.user);
    JamLastread r;
    EXPECT_EQ(JamReadLastread(TestData("fixtures/jam/" + std::string(c.name)), c.user, c.id, &r), c.found);
    EXPECT_EQ(r.last_read, c.last);
    EXPECT_EQ(r.high_read, c.high);
  }
  EXPECT_EQ(JamNameCrc("Test Sysop"), 0x84E5B4A9u);
  EXPECT_EQ(JamNameCrc("All"), 0xC4E78E22u);
  EXPECT_EQ(JamNameCrc("123456789"), 0x340BC6D9u);
  EXPECT_EQ(JamNameCrc("\x88\xA2\xA0\xAD"), 0x2ACA5485u);
  EXPECT_EQ(JamNameCrc(""), 0xFFFFFFFFu);
}
