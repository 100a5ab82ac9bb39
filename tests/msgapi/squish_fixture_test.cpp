// Every fixture base, written by the reference tools, reads as its manifest
// says.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "json_mini.h"
#include "msgapi/msgapi.h"
#include "squish_validate.h"
#include "support/test_support.h"

namespace {

// Opens private copies of the fixture bases through the message API and compares what comes back
// with the JSON manifest of the same name. The tests cover headers and messages, reads from an
// offset, relative message numbers, uid lookups and the structure of the files. Small helpers
// bring addresses and dates into the manifest's form. For lookups the wanted number comes from the
// manifest's table by way of Expected, or from Linear for the mid-batch base, whose table can't be
// used.
const char* const kBases[] = {"echo",  "echo-killed", "echo-reused", "echo-midbatch",
                              "big",   "empty",       "limited"};

// A parse failure is recorded but doesn't stop the test, because the fatal ASSERT macros can't be
// used in a function that returns a value.
Json Manifest(const std::string& name) {
  bool ok = false;
  Json j = json_mini::Parse(ReadFile(TestData("fixtures/squish/" + name + ".json")), &ok);
  EXPECT_TRUE(ok) << name;
  return j;
}

// The point is written even when it is 0, so zone 2, net 10, node 3 gives "2:10/3.0"; the manifest
// strings have to use the same form.
std::string Addr(const NETADDR& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) +
         "." + std::to_string(a.point);
}

// Packs the date into the low 16 bits and the time into the high 16: date 0x0021 with time 0x0800
// gives 0x08000021.
uint32_t Stamp(const SCOMBO& s) { return (uint32_t)s.date | (uint32_t)s.time << 16; }

// Opens a private copy of a fixture base.
MSGA* OpenCopy(const TempDir& dir, const std::string& name) {
  CopySquishBase("fixtures/squish", name, dir.path);
  return MsgOpenArea((dir / name).c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
}

// The highest uid that a message in the manifest really has (0 when none).
uint32_t TopUid(const Json& m) {
  uint32_t top = 0;
  for (const Json& msg : m["messages"].arr)
    if (!msg.has("open_error") && msg["uid"].u() > top) top = (uint32_t)msg["uid"].u();
  return top;
}

// Our lookups differ from the reference on purpose where no message
// qualifies: "next" above every uid and both directions on an empty base give 0.
dword Expected(const Json& row, size_t col, uint32_t top, uint32_t count) {
  // A row holds the uid, then the exact, previous and next answers, so col is 1, 2 or 3. With top
  // 12, uid 13 in column 3 gives 0 whatever the table says, while uid 12 still takes the table's
  // value.
  uint32_t uid = (uint32_t)row[0].u();
  // This can't be left to the next check: on an empty base top is 0, which uid 0 doesn't exceed,
  // and columns 1 and 2 aren't covered there.
  if (count == 0) return 0;
  if (col == 3 && uid > top) return 0;
  return (dword)row[col].u();
}

// The answer read off the manifest's messages themselves, for the mid-batch
// snapshot: there the reference searched through records not yet filled in
// and its table is noise; its unfilled messages 13 and 14 are not messages.
dword Linear(const Json& m, UMSGID uid, word type) {
  // One pass that relies on the manifest listing uids in ascending order. For uids 3, 5 and 9 in
  // messages 1 to 3, looking up 6 gives 0 for exact, 2 for previous and 3 for next.
  dword best = 0;
  // Without this, UID_NEXT for uid 0 would answer with the first message.
  if (uid == 0) return 0;
  for (const Json& msg : m["messages"].arr) {
    UMSGID u = (UMSGID)msg["uid"].u();
    if (msg.has("open_error") || u == 0) continue;
    dword n = (dword)msg["n"].u();
    if (u == uid) return n;
    // Later lower uids overwrite best, so the nearest one below wins; for UID_NEXT the test for 0
    // keeps the first one above.
    if (type == UID_PREV && u < uid) best = n;
    if (type == UID_NEXT && u > uid && best == 0) best = n;
  }
  return best;
}

}  // namespace

TEST(SquishFixtures, HeadersAndMessagesReadAsTheManifestSays) {
  for (const char* name : kBases) {
    SCOPED_TRACE(name);
    Json m = Manifest(name);
    TempDir dir;
    MSGA* area = OpenCopy(dir, name);
    ASSERT_NE(area, nullptr) << msgapierr;
    const Json& a = m["area"];
    EXPECT_EQ(area->num_msg, a["num_msg"].u());
    EXPECT_EQ(area->high_msg, a["high_msg"].u());
    EXPECT_EQ(area->max_msg, a["max_msg"].u());
    EXPECT_EQ(area->skip_msg, a["skip_msg"].u());
    EXPECT_EQ(area->keep_days, a["keep_days"].u());
    // Nothing has been opened yet, so there is no current message; each successful open below
    // moves cur_msg to its number.
    EXPECT_EQ(area->cur_msg, 0u);
    EXPECT_EQ(MsgListNumbers(area).size(), area->num_msg);

    for (const Json& msg : m["messages"].arr) {
      dword n = (dword)msg["n"].u();
      SCOPED_TRACE("message " + std::to_string(n));
      MSGH* h = MsgOpenMsg(area, MOPEN_READ, n);
      // Messages of a batch still being written (index record not filled)
      // are "no such message" until the writer finishes.
      if (msg.has("open_error") || msg["uid"].u() == 0) {
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(msgapierr, MERR_NOENT);
        continue;
      }
      ASSERT_NE(h, nullptr) << msgapierr;
      EXPECT_EQ(area->cur_msg, n);
      EXPECT_EQ(MsgMsgnToUid(area, n), msg["uid"].u());
      int32_t tlen = MsgGetTextLen(h), clen = MsgGetCtrlLen(h);
      EXPECT_EQ((uint64_t)tlen, msg["body_len"].u());
      EXPECT_EQ((uint64_t)clen, msg["ctrl_len"].u());
      XMSG x;
      // The extra byte keeps both buffers non-empty, so data() points at real storage even for a
      // zero length.
      std::vector<char> body(tlen + 1), ctrl(clen + 1);
      // The result counts the text only; control bytes are delivered in the same call but not
      // added to it.
      ASSERT_EQ(MsgReadMsg(h, &x, 0, tlen, body.data(), clen, ctrl.data()), tlen);
      EXPECT_EQ(std::string(body.data(), tlen), msg["body"].str);
      EXPECT_EQ(std::string(ctrl.data(), clen), msg["ctrl"].str);
      EXPECT_EQ(x.attr, msg["attr"].u());
      EXPECT_EQ(std::string(x.from), msg["from"].str);
      EXPECT_EQ(std::string(x.to), msg["to"].str);
      EXPECT_EQ(std::string(x.subj), msg["subj"].str);
      EXPECT_EQ(Addr(x.orig), msg["orig"].str);
      EXPECT_EQ(Addr(x.dest), msg["dest"].str);
      EXPECT_EQ(Stamp(x.date_written), msg["date_written"].u());
      EXPECT_EQ(Stamp(x.date_arrived), msg["date_arrived"].u());
      EXPECT_EQ(x.utc_ofs, (int)msg["utc_ofs"].num);
      EXPECT_EQ(x.replyto, msg["replyto"].u());
      for (int i = 0; i < 9; ++i) EXPECT_EQ(x.replies[i], msg["replies"][i].u()) << i;
      EXPECT_EQ(x.replies[9], 0u);  // Squish keeps the own uid there
      EXPECT_EQ(std::string(x.ftsc_date), msg["ftsc_date"].str);
      EXPECT_EQ(MsgCloseMsg(h), 0);
    }
    EXPECT_EQ(MsgCloseArea(area), 0);
  }
}

TEST(SquishFixtures, BodyReadsFromAnOffsetStopAtTheMessageEnd) {
  Json m = Manifest("echo");
  TempDir dir;
  MSGA* area = OpenCopy(dir, "echo");
  ASSERT_NE(area, nullptr);
  // The array counts from 0 and messages from 1, so entry 9 is message 10, opened below.
  const std::string whole = m["messages"][9]["body"].str;  // the 3.3 KB body
  MSGH* h = MsgOpenMsg(area, MOPEN_READ, 10);
  ASSERT_NE(h, nullptr);
  struct Case {
    dword ofs, want;
  };
  const dword len = (dword)whole.size();
  // A request is cut at the end of the text: 500 bytes from len - 10 yield 10. Starting at or
  // beyond the end yields 0, not an error.
  for (Case c : {Case{0, 100}, Case{1000, 1000}, Case{len - 10, 500}, Case{len, 10},
                 Case{len + 50, 10}, Case{0, len + 1000}}) {
    // The filler makes a read that reports more bytes than it stored show up as a mismatch.
    std::vector<char> buf(c.want + 1, 'X');
    int32_t got = MsgReadMsg(h, nullptr, c.ofs, c.want, buf.data(), 0, nullptr);
    // substr shortens an overlong count itself but throws when the offset lies beyond the end,
    // hence the guard.
    std::string expect = c.ofs < len ? whole.substr(c.ofs, c.want) : "";
    EXPECT_EQ(got, (int32_t)expect.size()) << c.ofs << "+" << c.want;
    EXPECT_EQ(std::string(buf.data(), got > 0 ? got : 0), expect);
  }
  MsgCloseMsg(h);
  MsgCloseArea(area);
}

TEST(SquishFixtures, RelativeNumbersWalkTheAreaAndStopAtBothEnds) {
  Json m = Manifest("echo-killed");
  TempDir dir;
  MSGA* area = OpenCopy(dir, "echo-killed");
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(MsgOpenMsg(area, MOPEN_READ, MSGNUM_PREV), nullptr);  // nothing before "before 1"
  std::vector<UMSGID> seen;
  // Each open advances cur_msg, which the body uses to fetch the uid; the handle is closed only
  // after that, before the next open.
  for (MSGH* h; (h = MsgOpenMsg(area, MOPEN_READ, MSGNUM_NEXT)) != nullptr; MsgCloseMsg(h))
    seen.push_back(MsgMsgnToUid(area, area->cur_msg));
  std::vector<UMSGID> want;
  for (const Json& msg : m["messages"].arr) want.push_back((UMSGID)msg["uid"].u());
  EXPECT_EQ(seen, want);
  // The failed step past the end leaves cur_msg on the last message, so MSGNUM_CUR can still open
  // it below.
  EXPECT_EQ(area->cur_msg, area->num_msg);
  EXPECT_EQ(msgapierr, MERR_NOENT);
  MSGH* cur = MsgOpenMsg(area, MOPEN_READ, MSGNUM_CUR);
  ASSERT_NE(cur, nullptr);
  MsgCloseMsg(cur);
  ASSERT_NE(cur = MsgOpenMsg(area, MOPEN_READ, 1), nullptr);
  MsgCloseMsg(cur);
  EXPECT_EQ(MsgOpenMsg(area, MOPEN_READ, MSGNUM_PREV), nullptr);
  EXPECT_EQ(area->cur_msg, 1u);
  EXPECT_EQ(MsgOpenMsg(area, MOPEN_READ, area->num_msg + 1), nullptr);
  EXPECT_EQ(MsgMsgnToUid(area, 0), 0u);
  EXPECT_EQ(MsgMsgnToUid(area, area->num_msg + 1), 0u);
  MsgCloseArea(area);
}

TEST(SquishFixtures, UidLookupsMatchTheManifestTables) {
  for (const char* name : kBases) {
    SCOPED_TRACE(name);
    Json m = Manifest(name);
    TempDir dir;
    MSGA* area = OpenCopy(dir, name);
    ASSERT_NE(area, nullptr);
    uint32_t top = TopUid(m);
    uint32_t count = (uint32_t)m["area"]["num_msg"].u();
    for (const Json& row : m["uid_lookup"].arr) {
      UMSGID uid = (UMSGID)row[0].u();
      SCOPED_TRACE("uid " + std::to_string(uid));
      if (std::string(name) == "echo-midbatch") {
        for (word type : {UID_EXACT, UID_PREV, UID_NEXT})
          EXPECT_EQ(MsgUidToMsgn(area, uid, type), Linear(m, uid, type)) << type;
        continue;
      }
      EXPECT_EQ(MsgUidToMsgn(area, uid, UID_EXACT), Expected(row, 1, top, count));
      EXPECT_EQ(MsgUidToMsgn(area, uid, UID_PREV), Expected(row, 2, top, count));
      EXPECT_EQ(MsgUidToMsgn(area, uid, UID_NEXT), Expected(row, 3, top, count));
    }
    if (m["lastread"].kind == Json::Array) {
      std::string sql = ReadFile(dir / (std::string(name) + ".sql"));
      for (const Json& slot : m["lastread"].arr) {
        // The .sql file is an array of 4-byte little-endian uids indexed by slot, so slot 3 starts
        // at byte 12.
        UMSGID uid = Le32(sql, 4 * slot["slot"].u());
        EXPECT_EQ(uid, slot["uid"].u());
        EXPECT_EQ(MsgUidToMsgn(area, uid, UID_PREV), slot["prev"].u());
        EXPECT_EQ(MsgUidToMsgn(area, uid, UID_EXACT), slot["exact"].u());
        // The same deliberate difference as in Expected: above the highest uid, "next" is 0
        // whatever the manifest recorded.
        EXPECT_EQ(MsgUidToMsgn(area, uid, UID_NEXT), uid > top ? 0 : slot["next"].u());
      }
    }
    MsgCloseArea(area);
    // Lookups only read: the copy is byte for byte the fixture.
    EXPECT_EQ(ReadFile(dir / (std::string(name) + ".sqi")),
              ReadFile(TestData("fixtures/squish/" + std::string(name) + ".sqi")));
  }
}

TEST(SquishFixtures, StructuralCheckFlagsOnlyTheMidBatchSnapshot) {
  for (const char* name : kBases) {
    TempDir dir;
    MSGA* area = OpenCopy(dir, name);
    ASSERT_NE(area, nullptr);
    MsgCloseArea(area);
    // The validator describes what it finds, and an empty string means no problem. The area is
    // closed first, so the files are checked with no handle open on them.
    std::string problem = ValidateSquish(dir / name);
    if (std::string(name) == "echo-midbatch")
      EXPECT_NE(problem, "") << name;
    else
      EXPECT_EQ(problem, "") << name;
  }
}
