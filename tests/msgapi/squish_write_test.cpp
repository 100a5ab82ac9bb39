// Adding, rewriting, replacing and killing messages, checked byte for byte
// against bases the reference tools produced from the same steps, and
// structurally on our own results.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <string>
#include <vector>

#include "json_mini.h"
#include "msgapi/msgapi.h"
#include "squish_validate.h"
#include "support/test_support.h"

namespace {

// A file that fails to parse marks the test as failed, but the half-filled Json is still returned:
// EXPECT lets a function with a return value go on, where ASSERT would not compile.
Json Manifest(const std::string& name) {
  bool ok = false;
  Json j = json_mini::Parse(ReadFile(TestData("fixtures/squish/" + name + ".json")), &ok);
  EXPECT_TRUE(ok);
  return j;
}

// sscanf stops at the first part that does not match, and parts not reached keep their 0. So
// "2:280/5" gives point 0, and an empty string gives 0:0/0.0.
NETADDR ParseAddr(const std::string& s) {
  NETADDR a;
  unsigned z = 0, n = 0, f = 0, p = 0;
  sscanf(s.c_str(), "%u:%u/%u.%u", &z, &n, &f, &p);
  a.zone = (word)z, a.net = (word)n, a.node = (word)f, a.point = (word)p;
  return a;
}

// The low 16 bits become the date word and the high 16 bits the time word: 0x00020001 gives date 1
// and time 2.
SCOMBO Stamp(uint64_t v) { return SCOMBO{(word)(v & 0xFFFF), (word)(v >> 16)}; }

// Control text and body stay apart because MsgWriteMsg takes each with its own length. As
// std::string they may also hold NUL bytes, which count as text.
struct Message {
  XMSG x;
  std::string ctrl, body;
};

// The header and texts of a manifest message, to write them again.
Message FromManifest(const Json& m) {
  Message out;
  // Reading a message back yields its attributes with MSGUID added, as the tests below expect, so
  // the flag is taken out before the message is written again.
  out.x.attr = (dword)m["attr"].u() & ~MSGUID;
  // At most size - 1 bytes are copied and the last byte of the field is not written here, so a
  // text that fills the field relies on that byte being zero already.
  strncpy(out.x.from, m["from"].str.c_str(), sizeof out.x.from - 1);
  strncpy(out.x.to, m["to"].str.c_str(), sizeof out.x.to - 1);
  strncpy(out.x.subj, m["subj"].str.c_str(), sizeof out.x.subj - 1);
  strncpy(out.x.ftsc_date, m["ftsc_date"].str.c_str(), sizeof out.x.ftsc_date - 1);
  out.x.orig = ParseAddr(m["orig"].str);
  out.x.dest = ParseAddr(m["dest"].str);
  out.x.date_written = Stamp(m["date_written"].u());
  out.x.date_arrived = Stamp(m["date_arrived"].u());
  out.x.utc_ofs = (int16_t)m["utc_ofs"].num;
  out.x.replyto = (UMSGID)m["replyto"].u();
  // Only slots 0 to 8 are reply links. The tenth slot, replies[9], belongs to the message's own
  // uid on disk and is not taken from the manifest.
  for (int i = 0; i < 9; ++i) out.x.replies[i] = (UMSGID)m["replies"][i].u();
  out.ctrl = m["ctrl"].str;
  out.body = m["body"].str;
  return out;
}

// Message number 0 asks for a new message at the end. The whole body goes out in one write, so the
// part length and the total length are the same. The handle is closed even when the write fails,
// since an open handle would make MsgCloseArea refuse; the result is that of the write, or -1 when
// no handle was had.
int Add(MSGA* area, const Message& m) {
  MSGH* h = MsgOpenMsg(area, MOPEN_CREATE, 0);
  if (!h) return -1;
  int rc = MsgWriteMsg(h, 0, const_cast<XMSG*>(&m.x), m.body.data(), (dword)m.body.size(),
                       (dword)m.body.size(), (dword)m.ctrl.size(), m.ctrl.data());
  MsgCloseMsg(h);
  return rc;
}

// ftsc_date is deliberately not filled in here: a test below expects the library to derive that
// text from date_written.
Message Simple(const std::string& to, const std::string& body, const std::string& ctrl = "") {
  Message m;
  strncpy(m.x.from, "Kelpo Tester", sizeof m.x.from - 1);
  strncpy(m.x.to, to.c_str(), sizeof m.x.to - 1);
  strncpy(m.x.subj, "test", sizeof m.x.subj - 1);
  // Packed DOS date and time: day 20, month 3, year 1980 + 44 = 2024; then 28 two-second units =
  // 56 seconds, minute 34, hour 12. That is 20 March 2024, 12:34:56.
  m.x.date_written = SCOMBO{(word)(20 | 3 << 5 | 44 << 9), (word)(28 | 34 << 5 | 12 << 11)};
  m.body = body;
  m.ctrl = ctrl;
  return m;
}

// With the default mode a missing base is an error and nothing is created; tests that need a new
// base pass MSGAREA_CRIFNEC instead.
MSGA* Open(const TempDir& dir, const std::string& name, word mode = MSGAREA_NORMAL) {
  return MsgOpenArea((dir / name).c_str(), mode, MSGTYPE_SQUISH);
}

// Asks the handle for both lengths first, so the buffers fit exactly and NUL bytes in the text
// survive. When message n cannot be opened, the marker text is returned and x and ctrl stay
// untouched, so compare the result before relying on them.
std::string Body(MSGA* area, dword n, XMSG* x = nullptr, std::string* ctrl = nullptr) {
  MSGH* h = MsgOpenMsg(area, MOPEN_READ, n);
  if (!h) return "<no message>";
  int32_t len = MsgGetTextLen(h), clen = MsgGetCtrlLen(h);
  std::string body(len, '\0'), c(clen, '\0');
  XMSG tmp;
  MsgReadMsg(h, x ? x : &tmp, 0, len, body.data(), clen, c.data());
  if (ctrl) *ctrl = c;
  MsgCloseMsg(h);
  return body;
}

}  // namespace

TEST(SquishWrite, KillsReproduceTheReferenceBaseByteForByte) {
  TempDir dir;
  CopySquishBase("fixtures/squish", "echo", dir.path);
  MSGA* area = Open(dir, "echo");
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(MsgKillMsg(area, 4), 0);
  ASSERT_EQ(MsgKillMsg(area, 6), 0);  // the former message 7
  EXPECT_EQ(area->num_msg, 10u);
  EXPECT_EQ(area->high_msg, 10u);
  // The fixture's uids run from 1 to 12. Without 4 and 7 they are 1, 2, 3, 5, 6, 8 and so on, so
  // number 4 now has uid 5 and number 6 has uid 8.
  EXPECT_EQ(MsgMsgnToUid(area, 4), 5u);
  EXPECT_EQ(MsgMsgnToUid(area, 6), 8u);
  EXPECT_EQ(MsgCloseArea(area), 0);
  EXPECT_EQ(ReadFile(dir / "echo.sqd"), ReadFile(TestData("fixtures/squish/echo-killed.sqd")));
  EXPECT_EQ(ReadFile(dir / "echo.sqi"), ReadFile(TestData("fixtures/squish/echo-killed.sqi")));
}

TEST(SquishWrite, AdditionsReuseFreeFramesFirstFitLikeTheReference) {
  Json want = Manifest("echo-reused");
  TempDir dir;
  CopySquishBase("fixtures/squish", "echo-killed", dir.path);
  MSGA* area = Open(dir, "echo-killed");
  ASSERT_NE(area, nullptr);
  // The killed base holds ten messages, so entries 10 and 11 of the manifest, counted from 0, are
  // the two that come next. Their order matters, as each takes the first free frame that fits it.
  for (size_t i = 10; i < 12; ++i) ASSERT_EQ(Add(area, FromManifest(want["messages"][i])), 0);
  EXPECT_EQ(area->num_msg, 12u);
  // Uids are not given out twice: the highest was 12 before the kills, so the two additions get 13
  // and 14 although only twelve messages exist.
  EXPECT_EQ(MsgMsgnToUid(area, 12), 14u);
  EXPECT_EQ(MsgCloseArea(area), 0);
  EXPECT_EQ(ReadFile(dir / "echo-killed.sqd"), ReadFile(TestData("fixtures/squish/echo-reused.sqd")));
  EXPECT_EQ(ReadFile(dir / "echo-killed.sqi"), ReadFile(TestData("fixtures/squish/echo-reused.sqi")));
}

TEST(SquishWrite, LimitsRemoveAfterTheSkippedMessagesLikeTheReference) {
  Json want = Manifest("limited");
  TempDir dir;
  std::string base = dir / "sub/dir/limited";
  std::filesystem::create_directories(dir / "sub/dir");
  MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
  ASSERT_NE(area, nullptr);
  area->max_msg = 5;
  area->skip_msg = 1;
  area->keep_days = 14;
  ASSERT_EQ(MsgCloseArea(area), 0);
  // Closing and opening again proves that the three limits were stored in the base and not just
  // kept in the area structure.
  ASSERT_NE(area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH), nullptr);
  EXPECT_EQ(area->max_msg, 5u);
  EXPECT_EQ(area->skip_msg, 1u);
  EXPECT_EQ(area->keep_days, 14u);
  Message m = FromManifest(want["messages"][0]);
  // The template serves for i = 1 and later messages move on from it. Subject, date text, control
  // text and body each have room for one digit, so the loop must stay below 10.
  for (int i = 1; i <= 8; ++i) {
    std::string d = std::to_string(i);
    Message mi = m;
    snprintf(mi.x.subj, sizeof mi.x.subj, "Limited %d", i);
    snprintf(mi.x.ftsc_date, sizeof mi.x.ftsc_date, "0%d Apr 24  09:00:00", i);
    // The day is in the low five bits of the packed date, so adding i - 1 moves on by days. The
    // last message adds 7, which must not run past the end of the month.
    mi.x.date_written.date = (word)(m.x.date_written.date + i - 1);
    mi.x.date_arrived.date = (word)(m.x.date_arrived.date + i - 1);
    mi.ctrl.back() = d[0];
    // One character replaces one, so all eight bodies keep the same length and the layout of the
    // data file does not depend on i.
    mi.body.replace(8, 1, d);
    ASSERT_EQ(Add(area, mi), 0) << i;
  }
  // Eight additions against a limit of 5 leave five messages; the comparison with the reference
  // files below settles which ones went.
  EXPECT_EQ(area->num_msg, 5u);
  MsgCloseArea(area);
  EXPECT_EQ(ReadFile(base + ".sqd"), ReadFile(TestData("fixtures/squish/limited.sqd")));
  EXPECT_EQ(ReadFile(base + ".sqi"), ReadFile(TestData("fixtures/squish/limited.sqi")));
}

TEST(SquishWrite, CreateMakesAnEmptyBaseAndNormalOpenOfAMissingBaseFails) {
  TempDir dir;
  EXPECT_EQ(Open(dir, "none"), nullptr);
  EXPECT_EQ(msgapierr, MERR_NOENT);
  // A missing directory is a mistyped path: nothing is created.
  msgapierr = MERR_NONE;
  EXPECT_EQ(MsgOpenArea((dir / "a/b/new").c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH), nullptr);
  // The error was reset above because the failed open before it left the same code, which would
  // have satisfied this check by itself.
  EXPECT_EQ(msgapierr, MERR_NOENT);
  EXPECT_FALSE(std::filesystem::exists(dir / "a"));
  std::filesystem::create_directories(dir / "a/b");
  MSGA* area = MsgOpenArea((dir / "a/b/new").c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->num_msg, 0u);
  EXPECT_EQ(MsgOpenMsg(area, MOPEN_READ, 1), nullptr);
  // In an empty base there is no neighbour in either direction, and 0, which is no message number,
  // says so.
  EXPECT_EQ(MsgUidToMsgn(area, 1, UID_NEXT), 0u);
  EXPECT_EQ(MsgUidToMsgn(area, 1, UID_PREV), 0u);
  MsgCloseArea(area);
  std::string sqd = ReadFile(dir / "a/b/new.sqd");
  // The reference's new base, less the creator's name that it leaves behind.
  std::string ref = ReadFile(TestData("fixtures/squish/empty.sqd"));
  std::fill(ref.begin() + 24, ref.begin() + 104, '\0');
  EXPECT_EQ(sqd, ref);
  EXPECT_EQ(ReadFile(dir / "a/b/new.sqi"), "");
  // A data file without its index is no base.
  WriteFile(dir / "lonely.sqd", sqd);
  EXPECT_EQ(MsgOpenArea((dir / "lonely").c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH), nullptr);
  EXPECT_EQ(msgapierr, MERR_NOENT);
}

TEST(SquishWrite, NewMessagesCarryOwnUidHashAndACorrectDateText) {
  TempDir dir;
  CopySquishBase("fixtures/squish", "echo", dir.path);
  MSGA* area = Open(dir, "echo");
  ASSERT_NE(area, nullptr);
  // The NUL is added as a separate character because a literal would end before it. The body is
  // thus 19 bytes long and must come back with the NUL in place.
  Message a = Simple("Sysop Name", std::string("line one\rline two\r") + '\0', "\x01MSGID: 1:2/3 4");
  a.x.replies[9] = 77;  // not stored: the slot holds the own uid on disk
  a.x.attr = MSGREAD | MSGLOCAL;
  Message b = Simple("UPPER Case Name", "");
  Message c = Simple("All", "no date");
  // A zero date asks the library to stamp the message with the current time, which is checked
  // further down against the time taken before and after.
  c.x.date_written = SCOMBO{};
  time_t before = time(nullptr);
  for (const Message* m : {&a, &b, &c}) ASSERT_EQ(Add(area, *m), 0);
  EXPECT_EQ(area->num_msg, 15u);
  struct Case {
    dword n;
    UMSGID uid;
    const Message* m;
  };
  for (Case k : {Case{13, 13, &a}, Case{14, 14, &b}, Case{15, 15, &c}}) {
    SCOPED_TRACE(k.n);
    XMSG x;
    std::string ctrl;
    EXPECT_EQ(Body(area, k.n, &x, &ctrl), k.m->body);
    EXPECT_EQ(ctrl, k.m->ctrl);
    EXPECT_EQ(MsgMsgnToUid(area, k.n), k.uid);
    EXPECT_EQ(x.attr, k.m->x.attr | MSGUID);
    EXPECT_EQ(x.replies[9], 0u);
    EXPECT_STREQ(x.to, k.m->x.to);
  }
  XMSG x;
  Body(area, 13, &x);
  EXPECT_STREQ(x.ftsc_date, "20 Mar 24  12:34:56");  // real seconds, not the 2-second count
  Body(area, 15, &x);
  struct tm t = DosDate_to_TmDate(x.date_written);
  time_t stamped = mktime(&t);
  // DOS times count in steps of two seconds, so a message stamped at second 1 reads as second 0,
  // which can lie before the start of the test. The margin of 2 allows for that.
  EXPECT_GE(stamped, before - 2);
  EXPECT_LE(stamped, time(nullptr) + 2);
  EXPECT_EQ(strlen(x.ftsc_date), 19u);
  MsgCloseArea(area);
  EXPECT_EQ(ValidateSquish(dir / "echo"), "");
  std::string sqi = ReadFile(dir / "echo.sqi");
  // Index records are 12 bytes: frame offset, uid, hash. Message 13 is record 12, so its hash lies
  // at 144 + 8 = 152. The top bit marks a received message, which makes the expected value
  // 0xA628F8B5.
  EXPECT_EQ(Le32(sqi, 12 * 12 + 8), 0x2628F8B5u | 0x80000000u);  // "Sysop Name", received
}

TEST(SquishWrite, HeaderRewriteTouchesOnlyTheHeaderAndTheIndexHash) {
  TempDir dir;
  CopySquishBase("fixtures/squish", "echo", dir.path);
  std::string before = ReadFile(dir / "echo.sqd");
  std::string sqi_before = ReadFile(dir / "echo.sqi");
  MSGA* area = Open(dir, "echo");
  ASSERT_NE(area, nullptr);
  MSGH* h = MsgOpenMsg(area, MOPEN_RW, 5);
  ASSERT_NE(h, nullptr);
  XMSG x;
  // Zero lengths with null buffers read the header alone; the write below uses the same form to
  // leave text and control data as they are.
  ASSERT_EQ(MsgReadMsg(h, &x, 0, 0, nullptr, 0, nullptr), 0);
  x.attr |= MSGREAD;
  x.replies[1] = 99;
  ASSERT_EQ(MsgWriteMsg(h, 0, &x, nullptr, 0, 0, 0, nullptr), 0);
  MsgCloseMsg(h);
  // A message opened for reading cannot be written.
  ASSERT_NE(h = MsgOpenMsg(area, MOPEN_READ, 5), nullptr);
  EXPECT_EQ(MsgWriteMsg(h, 0, &x, nullptr, 0, 0, 0, nullptr), -1);
  MsgCloseMsg(h);
  MsgCloseArea(area);
  std::string after = ReadFile(dir / "echo.sqd");
  // Message 5 is index record 4, at byte 48, and the record starts with the frame's offset in the
  // data file.
  dword frame = Le32(sqi_before, 4 * 12);
  ASSERT_EQ(after.size(), before.size());
  // A frame begins with 28 bytes of its own header, followed by the 238 bytes of the message
  // header. With a frame at 1000, only bytes 1028 to 1265 may differ.
  for (size_t i = 0; i < after.size(); ++i)
    if (i < frame + 28 || i >= frame + 28 + 238) {
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
  std::string sqi = ReadFile(dir / "echo.sqi");
  EXPECT_EQ(Le32(sqi, 4 * 12 + 8), Le32(sqi_before, 4 * 12 + 8) | 0x80000000u);
  // Byte 11 of the record is the high byte of the little-endian hash, where the received bit sits.
  // Once it is put back, the whole index must equal the old one.
  sqi[4 * 12 + 11] = sqi_before[4 * 12 + 11];
  EXPECT_EQ(sqi, sqi_before);
  ASSERT_NE(area = Open(dir, "echo"), nullptr);
  XMSG y;
  Body(area, 5, &y);
  EXPECT_EQ(y.attr, x.attr | MSGUID);
  EXPECT_EQ(y.replies[1], 99u);
  EXPECT_STREQ(y.ftsc_date, x.ftsc_date);
  MsgCloseArea(area);
}

// A header rewritten through one handle changes only its index record's
// hash, not the base header: a kill through another handle that holds the
// index in memory still moves the record down as the file has it.
TEST(SquishWrite, AKillKeepsAHashAnotherHandleRewroteMeanwhile) {
  TempDir dir;
  CopySquishBase("fixtures/squish", "echo", dir.path);
  MSGA* killer = Open(dir, "echo");
  MSGA* marker = Open(dir, "echo");
  ASSERT_TRUE(killer && marker);
  // Asking for each uid brings the whole index into the killer's memory before the other handle
  // changes record 4 in the file, which is the situation under test.
  for (dword n = 1; n <= killer->num_msg; ++n) ASSERT_NE(MsgMsgnToUid(killer, n), 0u);
  MSGH* h = MsgOpenMsg(marker, MOPEN_RW, 5);
  ASSERT_NE(h, nullptr);
  XMSG x;
  ASSERT_EQ(MsgReadMsg(h, &x, 0, 0, nullptr, 0, nullptr), 0);
  x.attr |= MSGREAD;
  ASSERT_EQ(MsgWriteMsg(h, 0, &x, nullptr, 0, 0, 0, nullptr), 0);
  MsgCloseMsg(h);
  std::string marked = ReadFile(dir / "echo.sqi").substr(4 * 12, 12);
  ASSERT_EQ(MsgKillMsg(killer, 1), 0);
  MsgCloseArea(marker);
  MsgCloseArea(killer);
  // Killing message 1 moves each later record down by one, so the marked record goes from index 4
  // (bytes 48 to 59) to index 3 (bytes 36 to 47), and must arrive with its new hash.
  EXPECT_EQ(ReadFile(dir / "echo.sqi").substr(3 * 12, 12), marked);
  EXPECT_EQ(ValidateSquish(dir / "echo"), "");
}

TEST(SquishWrite, ReplacingKeepsUidAndPlaceAndAnUnwrittenNewMessageIsGivenBack) {
  TempDir dir;
  CopySquishBase("fixtures/squish", "echo", dir.path);
  MSGA* area = Open(dir, "echo");
  ASSERT_NE(area, nullptr);
  // Longer than the old frame: a new frame, linked where the old one was.
  Message big = Simple("All", std::string(2000, 'x'));
  // MOPEN_CREATE with a number other than 0 replaces that message instead of adding one.
  MSGH* h = MsgOpenMsg(area, MOPEN_CREATE, 3);
  ASSERT_NE(h, nullptr);
  std::string old3 = Body(area, 3);
  EXPECT_NE(old3, "<no message>");  // the old text stays readable until the new one is stored
  ASSERT_EQ(MsgWriteMsg(h, 0, &big.x, big.body.data(), 2000, 2000, 0, nullptr), 0);
  MsgCloseMsg(h);
  EXPECT_EQ(Body(area, 3), big.body);
  EXPECT_EQ(MsgMsgnToUid(area, 3), 3u);
  EXPECT_EQ(area->num_msg, 12u);
  EXPECT_EQ(ValidateSquish(dir / "echo"), "");
  std::string old4 = Body(area, 4);

  // A replace that is given up restores the message.
  ASSERT_NE(h = MsgOpenMsg(area, MOPEN_CREATE, 4), nullptr);
  // Closing the handle without a write is what gives up the replacement.
  MsgCloseMsg(h);
  EXPECT_EQ(Body(area, 4), old4);
  EXPECT_EQ(ValidateSquish(dir / "echo"), "");

  // A new message takes its number and uid only when it is stored: opened
  // and closed unwritten, it leaves the base as it was.
  std::string sqd = ReadFile(dir / "echo.sqd"), sqi = ReadFile(dir / "echo.sqi");
  ASSERT_NE(h = MsgOpenMsg(area, MOPEN_CREATE, 0), nullptr);
  EXPECT_EQ(area->num_msg, 12u);
  MsgCloseMsg(h);
  EXPECT_EQ(area->num_msg, 12u);
  EXPECT_EQ(ReadFile(dir / "echo.sqd"), sqd);
  EXPECT_EQ(ReadFile(dir / "echo.sqi"), sqi);
  ASSERT_EQ(Add(area, Simple("All", "after")), 0);
  // Uid 13 directly after 12 shows that the message opened and dropped above used up no uid.
  EXPECT_EQ(MsgMsgnToUid(area, 13), 13u);
  MsgCloseArea(area);
  EXPECT_EQ(ValidateSquish(dir / "echo"), "");
}

TEST(SquishWrite, KillsRenumberAndKeepTheChainsSound) {
  // Kills are message numbers at the moment of each kill, while left holds uids. Killing number 6
  // three times removes uids 6, 7 and 8, as the next message moves into place 6 each time.
  struct Case {
    std::vector<dword> kills;
    std::vector<UMSGID> left;
  };
  const Case cases[] = {
      {{1}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {{12, 11}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {{6, 6, 6}, {1, 2, 3, 4, 5, 9, 10, 11, 12}},
      {{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    CopySquishBase("fixtures/squish", "echo", dir.path);
    MSGA* area = Open(dir, "echo");
    ASSERT_NE(area, nullptr);
    for (dword n : c.kills) ASSERT_EQ(MsgKillMsg(area, n), 0) << n;
    std::vector<UMSGID> left;
    for (dword n = 1; n <= area->num_msg; ++n) left.push_back(MsgMsgnToUid(area, n));
    EXPECT_EQ(left, c.left);
    // Numbers run from 1 to num_msg, so one past the end and 0 are both refused. In the case that
    // kills all twelve, this tries number 1 in an empty base.
    EXPECT_EQ(MsgKillMsg(area, area->num_msg + 1), -1);
    EXPECT_EQ(MsgKillMsg(area, 0), -1);
    ASSERT_EQ(Add(area, Simple("All", "after the kills")), 0);
    // The next uid comes from the base and not from the messages left, so it is 13 even when the
    // new message is number 1.
    EXPECT_EQ(MsgMsgnToUid(area, area->num_msg), 13u);
    MsgCloseArea(area);
    EXPECT_EQ(ValidateSquish(dir / "echo"), "") << c.kills.size();
    // Kills never shorten the index; the addition took the first vacated record.
    EXPECT_EQ(ReadFile(dir / "echo.sqi").size(), 12u * 12);
  }
}

// A base of many index blocks: kills through two handles (one with the
// whole index in memory, one that reads it as it goes, each seeing the
// other's kills) leave exactly the records a plain model predicts, and uid
// lookups over the gaps they leave answer as a search of that model does.
TEST(SquishWrite, KillsAcrossIndexBlocksAndLookupsOverTheGaps) {
  TempDir dir;
  MSGA* area = MsgOpenArea((dir / "big").c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(MsgLock(area), 0);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(Add(area, Simple("All", "message " + std::to_string(i))), 0);
  MsgUnlock(area);
  MsgCloseArea(area);
  std::string sqi = ReadFile(dir / "big.sqi");
  std::vector<std::string> model;
  for (size_t at = 0; at + 12 <= sqi.size(); at += 12) model.push_back(sqi.substr(at, 12));
  // A vacated index record has offset 0 and all bits set in uid and hash. The length is given
  // because the text starts with NUL and would otherwise be taken as empty.
  const std::string vacant("\0\0\0\0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 12);
  MSGA* whole = Open(dir, "big");
  MSGA* lazy = Open(dir, "big");
  ASSERT_TRUE(whole && lazy);
  for (dword n = 1; n <= whole->num_msg; ++n) MsgMsgnToUid(whole, n);
  std::vector<dword> kills;
  for (int i = 0; i < 300; ++i) kills.push_back(1400);  // a run of 300 across a block's end
  // Traced: 2700 messages are left after the run, 2694 after the first six kills here and 2693
  // after killing 2690, so 2693 is then the last. Changing an earlier number or the order can
  // break that.
  for (dword n : {1u, 511u, 512u, 513u, 1024u, 2000u, 2690u, 2693u, 17u}) kills.push_back(n);  // 2693: the last
  for (size_t i = 0; i < kills.size(); ++i) {
    // In each group of seven, the first four kills go through one handle and the next three
    // through the other, so both must repeatedly notice changes they did not make.
    MSGA* by = i % 7 < 4 ? whole : lazy;
    ASSERT_EQ(MsgKillMsg(by, kills[i]), 0) << i;
    // Removing a record moves the later ones down, and a vacant one is added at the end, so the
    // model stays at 3000 records like the file.
    model.erase(model.begin() + (kills[i] - 1));
    model.push_back(vacant);
  }
  MsgCloseArea(lazy);
  MsgCloseArea(whole);
  std::string expected;
  for (const std::string& r : model) expected += r;
  EXPECT_EQ(ReadFile(dir / "big.sqi"), expected);
  EXPECT_EQ(ValidateSquish(dir / "big"), "");

  area = Open(dir, "big");
  ASSERT_NE(area, nullptr);
  const dword count = area->num_msg;
  ASSERT_EQ(count, 3000u - kills.size());
  std::vector<UMSGID> uids;
  // Only the first count records are live; the vacant ones behind them would add false uids and
  // spoil the sorted order that the search needs.
  for (dword n = 0; n < count; ++n) uids.push_back(GetLe32((const uint8_t*)model[n].data() + 4));
  for (UMSGID u = 1; u <= 3002; ++u) {
    // lower counts the uids smaller than u. For u = 1500, inside the run of killed uids 1400 to
    // 1699, six earlier uids are also gone, so lower is 1393: EXACT gives 0, NEXT gives 1394 (uid
    // 1700) and PREV gives 1393 (uid 1399).
    size_t lower = std::lower_bound(uids.begin(), uids.end(), u) - uids.begin();
    bool exact = lower < uids.size() && uids[lower] == u;
    EXPECT_EQ(MsgUidToMsgn(area, u, UID_EXACT), exact ? lower + 1 : 0) << u;
    EXPECT_EQ(MsgUidToMsgn(area, u, UID_NEXT), lower < uids.size() ? lower + 1 : 0) << u;
    EXPECT_EQ(MsgUidToMsgn(area, u, UID_PREV), exact ? lower + 1 : lower) << u;
  }
  MsgCloseArea(area);
}

TEST(SquishWrite, UpperCaseBasesStayUpperCase) {
  TempDir dir;
  WriteFile(dir / "ECHO.SQD", ReadFile(TestData("fixtures/squish/echo.sqd")));
  WriteFile(dir / "ECHO.SQI", ReadFile(TestData("fixtures/squish/echo.sqi")));
  // This mode would create a base if none were found, so twelve messages prove that the upper-case
  // files were recognised.
  MSGA* area = MsgOpenArea((dir / "ECHO").c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->num_msg, 12u);
  ASSERT_EQ(Add(area, Simple("All", "hello")), 0);
  MsgCloseArea(area);
  struct stat st;
  // Neither opening nor adding may leave a second set of files under lower-case extensions beside
  // the real ones. This needs a file system that tells the cases apart.
  EXPECT_NE(stat((dir / "ECHO.sqd").c_str(), &st), 0);
  EXPECT_NE(stat((dir / "ECHO.sqi").c_str(), &st), 0);
  // ValidateSquish is given a base name without extension, so the files first get the usual
  // lower-case ones.
  rename((dir / "ECHO.SQD").c_str(), (dir / "e.sqd").c_str());
  rename((dir / "ECHO.SQI").c_str(), (dir / "e.sqi").c_str());
  EXPECT_EQ(ValidateSquish(dir / "e"), "");
}

TEST(SquishWrite, CloseRefusesWhileMessagesAreOpen) {
  TempDir dir;
  CopySquishBase("fixtures/squish", "echo", dir.path);
  MSGA* area = Open(dir, "echo");
  ASSERT_NE(area, nullptr);
  MSGH* h = MsgOpenMsg(area, MOPEN_READ, 1);
  ASSERT_NE(h, nullptr);
  // The refused close leaves the area and its message handle valid: the handle can still be
  // closed, and the second close then succeeds.
  EXPECT_EQ(MsgCloseArea(area), -1);
  EXPECT_EQ(msgapierr, MERR_EOPEN);
  MsgCloseMsg(h);
  EXPECT_EQ(MsgCloseArea(area), 0);
}
