// Every *.MSG fixture area, written by a real tosser and the other library,
// reads as its manifest says.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "json_mini.h"
#include "msgapi/msgapi.h"
#include "support/test_support.h"

namespace {

// Checks that the message API reads *.MSG areas the way JSON manifests describe them. The
// parameterized test copies a fixture area into a temporary directory, opens it there, and
// compares the area's number list and counters, then each message's header, text, control data and
// dates, with the manifest of the same name. Small helpers turn addresses and packed date stamps
// into the manifest's text form. Two further tests use the "gaps" area to check relative
// navigation and the mapping between uids and message numbers.
Json Manifest(const std::string& name) {
  bool ok = false;
  Json j = json_mini::Parse(ReadFile(TestData("fixtures/msg/" + name + ".json")), &ok);
  EXPECT_TRUE(ok) << name;
  return j;
}

// The point is printed even when it is 0, so manifest addresses need the ".0" as well to match.
std::string Addr(const NETADDR& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) +
         "." + std::to_string(a.point);
}

// "YYYY-MM-DD HH:MM:SS" of a stamp; the stamp keeps seconds in steps of two.
std::string StampText(SCOMBO s) {
  char buf[32];
  // The date packs years since 1980 above four month bits and five day bits; the time packs hours,
  // six minute bits and half seconds. Date 23073 is 45<<9 | 1<<5 | 1, which gives 2025-01-01.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", (s.date >> 9) + 1980,
                (s.date >> 5) & 15, s.date & 31, s.time >> 11, (s.time >> 5) & 63,
                (s.time & 31) * 2);
  return buf;
}

// Rounds the seconds down to what a stamp can hold, so "12:30:47" becomes "12:30:46". Only offsets
// 17 and 18 change, so the text must have the full 19-character layout; rounding down never
// carries into the minutes.
std::string EvenSeconds(const std::string& when) {
  std::string out = when;
  int sec = std::stoi(out.substr(17, 2)) / 2 * 2;
  out[17] = (char)('0' + sec / 10 % 10);
  out[18] = (char)('0' + sec % 10);
  return out;
}

class SdmFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(SdmFixture, ReadsAsManifestSays) {
  const std::string name = GetParam();
  Json m = Manifest(name);
  bool netmail = m["kind"].str == "netmail";
  MINF minf;
  minf.def_zone = (word)m["default_zone"].u();
  MsgOpenApi(&minf);
  TempDir dir;
  CopyTestData("fixtures/msg/" + name, dir / name);
  MSGA* area = MsgOpenArea((dir / name).c_str(), MSGAREA_NORMAL,
                           netmail ? MSGTYPE_SDM : (word)(MSGTYPE_SDM | MSGTYPE_ECHO));
  ASSERT_NE(area, nullptr);

  // The high-water message is left out of the list and the count, and the loop below expects
  // opening its number to fail. The vectors compare in order, so the manifest must list messages
  // as MsgListNumbers returns them.
  std::vector<dword> expected;
  for (const Json& msg : m["messages"].arr)
    if (msg["display"]["role"].str != "highwater") expected.push_back((dword)msg["number"].u());
  EXPECT_EQ(MsgListNumbers(area), expected);
  EXPECT_EQ(area->num_msg, expected.size());
  EXPECT_EQ(area->high_msg, m["high_msg"].u());

  for (const Json& msg : m["messages"].arr) {
    dword n = (dword)msg["number"].u();
    SCOPED_TRACE(name + "/" + msg["file"].str);
    if (msg["display"]["role"].str == "highwater") {
      EXPECT_EQ(MsgOpenMsg(area, MOPEN_READ, n), nullptr);
      continue;
    }
    MSGH* h = MsgOpenMsg(area, MOPEN_READ, n);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(area->cur_msg, n);
    int32_t tlen = MsgGetTextLen(h), clen = MsgGetCtrlLen(h);
    ASSERT_GT(tlen, 0);
    ASSERT_GE(clen, 0);
    std::string body(tlen, 'x'), ctrl(clen, 'x');
    XMSG x;
    // The result counts text bytes only; the control data has its own length and buffer.
    ASSERT_EQ(MsgReadMsg(h, &x, 0, tlen, body.data(), clen, ctrl.data()), tlen);
    EXPECT_EQ(MsgCloseMsg(h), 0);

    const Json& hd = msg["header"];
    EXPECT_STREQ(x.from, hd["from"].str.c_str());
    EXPECT_STREQ(x.to, hd["to"].str.c_str());
    EXPECT_STREQ(x.subj, hd["subject"].str.c_str());
    EXPECT_STREQ(x.ftsc_date, hd["datetime"].str.c_str());
    EXPECT_EQ(x.attr, hd["attr"].u());
    EXPECT_EQ(x.replyto, hd["reply_to"].u());
    EXPECT_EQ(x.replies[0], hd["next_reply"].u());

    // Lengths count the NUL after each part.
    EXPECT_EQ(body.back(), '\0');
    body.pop_back();
    EXPECT_EQ(body, msg["body"].str);
    // Without control data there is no NUL either, and back() on an empty string would be
    // undefined.
    if (clen > 0) {
      EXPECT_EQ(ctrl.back(), '\0');
      ctrl.pop_back();
    }
    EXPECT_EQ(ctrl, msg["ctrl"].str);

    const Json& d = msg["display"];
    if (netmail) {
      EXPECT_EQ(Addr(x.orig), d["from"].str);
      EXPECT_EQ(Addr(x.dest), d["to"].str);
    } else {
      // Echomail origins are checked against the raw header net and node, with the default zone
      // and point 0.
      NETADDR header{minf.def_zone, (word)hd["orig_net"].u(), (word)hd["orig_node"].u(), 0};
      EXPECT_EQ(Addr(x.orig), Addr(header));
    }
    EXPECT_EQ(StampText(x.date_written), EvenSeconds(d["date_written"].str));
    // A null arrival date in the manifest means the arrival stamp must equal the written one.
    if (d["date_arrived"].kind == Json::Null)
      EXPECT_EQ(StampText(x.date_arrived), StampText(x.date_written));
    else
      EXPECT_EQ(StampText(x.date_arrived), EvenSeconds(d["date_arrived"].str));
  }
  EXPECT_EQ(MsgCloseArea(area), 0);
}

INSTANTIATE_TEST_SUITE_P(Areas, SdmFixture, ::testing::Values("netmail", "echomail", "gaps"));

// Walking with the relative numbers visits the listed messages in order and
// stops with a null handle at both ends.
TEST(SdmFixtureWalk, RelativeNumbersWalkTheList) {
  TempDir dir;
  CopyTestData("fixtures/msg/gaps", dir / "gaps");
  MSGA* area = MsgOpenArea((dir / "gaps").c_str(), MSGAREA_NORMAL, MSGTYPE_SDM | MSGTYPE_ECHO);
  ASSERT_NE(area, nullptr);
  std::vector<dword> seen;
  // Opening message 2 by number sets the position that MSGNUM_NEXT then moves on from.
  for (MSGH* h = MsgOpenMsg(area, MOPEN_READ, 2); h; h = MsgOpenMsg(area, MOPEN_READ, MSGNUM_NEXT)) {
    seen.push_back(h->msgn);
    MsgCloseMsg(h);
  }
  EXPECT_EQ(seen, (std::vector<dword>{2, 4, 6, 7, 8}));
  // The failed step past the end leaves the position on 8, which lets MSGNUM_CUR start the walk
  // back.
  EXPECT_EQ(area->cur_msg, 8u);
  std::vector<dword> back;
  for (MSGH* h = MsgOpenMsg(area, MOPEN_READ, MSGNUM_CUR); h;
       h = MsgOpenMsg(area, MOPEN_READ, MSGNUM_PREV)) {
    back.push_back(h->msgn);
    MsgCloseMsg(h);
  }
  EXPECT_EQ(back, (std::vector<dword>{8, 7, 6, 4, 2}));
  EXPECT_EQ(area->cur_msg, 2u);
  EXPECT_EQ(MsgCloseArea(area), 0);
}

TEST(SdmFixtureWalk, UidLookupsOverGaps) {
  TempDir dir;
  CopyTestData("fixtures/msg/gaps", dir / "gaps");
  MSGA* area = MsgOpenArea((dir / "gaps").c_str(), MSGAREA_NORMAL, MSGTYPE_SDM | MSGTYPE_ECHO);
  ASSERT_NE(area, nullptr);
  // A result of 0 means no message. UID_NEXT and UID_PREV accept an exact match first, so 8 with
  // UID_NEXT gives 8, while the missing 3 gives 4 or 2. Uid 0 finds nothing, even with UID_NEXT.
  struct Case {
    UMSGID uid;
    word type;
    dword want;
  } cases[] = {
      {4, UID_EXACT, 4}, {3, UID_EXACT, 0}, {3, UID_NEXT, 4}, {3, UID_PREV, 2},
      {1, UID_EXACT, 0}, {1, UID_NEXT, 2}, {1, UID_PREV, 0}, {9, UID_NEXT, 0},
      {9, UID_PREV, 8},  {8, UID_NEXT, 8}, {0, UID_NEXT, 0}, {70000, UID_PREV, 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MsgUidToMsgn(area, c.uid, c.type), c.want) << c.uid << " type " << c.type;
  for (dword n : {2u, 4u, 8u}) EXPECT_EQ(MsgMsgnToUid(area, n), n);
  // These are numbers without a message: zero, below the first, inside a gap and past the last.
  for (dword n : {0u, 1u, 3u, 9u}) EXPECT_EQ(MsgMsgnToUid(area, n), 0u);
  EXPECT_EQ(MsgCloseArea(area), 0);
}

}  // namespace
