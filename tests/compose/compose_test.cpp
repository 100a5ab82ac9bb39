// The compose flows on real bases with a real editor child process: what is
// stored, the reply links, the deletion of the original, and the failures.
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "message/message.h"
#include "screen/screen.h"
#include "support/load_support.h"
#include "support/squish_packer.h"
#include "support/test_support.h"

namespace {

// The message to answer or change, loaded with its lines as the reader
// loads it.
MessagePtr LoadOriginal(dword n, MSGA* handle, Area* area) {
  // The report is dropped on return, so a null pointer is the one sign of a failed load that a
  // caller gets.
  LoadReport report;
  return LoadMessage(n, handle, true, area, screenCols, &report);
}

// One message as the base holds it, read through the message API and not taken from the composer's
// memory. Body lines end in \r here, and control lines start with \x01.
struct Stored2 {
  XMSG header;
  std::string body;
  std::string control;
};

// Takes a message number, not a uid. The buffers are sized from the lengths the base reports, then
// header, body and control are read in one call. A message that can't be opened gives empty
// strings, so comparisons with expected text fail instead of crashing.
Stored2 ReadBack(MSGA* handle, dword n) {
  Stored2 s;
  MSGH* msg = MsgOpenMsg(handle, MOPEN_READ, n);
  if (!msg) return s;
  s.body.assign((size_t)MsgGetTextLen(msg), '\0');
  s.control.assign((size_t)MsgGetCtrlLen(msg), '\0');
  MsgReadMsg(msg, &s.header, 0, (dword)s.body.size(), s.body.data(), (dword)s.control.size(), s.control.data());
  MsgCloseMsg(msg);
  // A stored length can count a closing NUL: the bodiless file request below has length 1 and
  // becomes "" here. Cutting at the first NUL lets the tests compare with plain literals; strnlen
  // stops at the buffer's size when there is no NUL.
  s.body.resize(strnlen(s.body.c_str(), s.body.size()));
  s.control.resize(strnlen(s.control.c_str(), s.control.size()));
  return s;
}

// Gives each test its own program directory, fixed names and addresses, and a shell script as the
// editor. Keys are queued before the call that reads them, so a compose call runs through header,
// editor and boxes in one go. The queue must match the questions asked: a key too few or too many
// shifts the answers that follow.
struct ComposeTest : ::testing::Test {
  TempDir dir;
  // It grows through the whole test. Clear it before a call whose boxes alone matter, or a text
  // from an earlier call satisfies the search.
  std::string boxes;  // every screen shown at a key read
  // The exchange files left in the program directory.
  std::vector<std::string> ExchangeFiles() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
      std::string name = entry.path().filename();
      // rfind from position 0 can match at the start alone, so this is a prefix test. The script
      // and the copy named "given" lie in the same directory and must not count.
      if (name.rfind("kelpo-", 0) == 0 && name.ends_with(".msg")) found.push_back(entry.path());
    }
    return found;
  }
  // The text of the one exchange file kept, which goes then, so that the
  // next one kept is found alone ("" when not exactly one is there).
  std::string TakeKeptText() {
    std::vector<std::string> files = ExchangeFiles();
    // Two files give "" as well, so a file left over from an earlier compose makes the caller's
    // text check fail rather than pass on the wrong file.
    if (files.size() != 1) return "";
    std::string text = ReadFile(files[0]);
    unlink(files[0].c_str());
    return text;
  }
  // Resets the headless screen and keys first, then sets everything a stored message is built
  // from, so that whole texts and control lines can be compared.
  void SetUp() override {
    ResetHeadless();
    MINF minf;
    minf.def_zone = 2;
    MsgOpenApi(&minf);
    StartUpSettings().homeDir = dir.path;
    StartUpSettings().names[0].name = "Kelp Sysop";
    // The two addresses differ in the point alone: index 0 is the node 2:250/100, index 1 its
    // point 3. Tests choose the second through currentAkaIndex or an area's akaIndex to see which
    // address a message gets.
    StartUpSettings().akas[0] = NETADDR{2, 250, 100, 0};
    StartUpSettings().akas[1] = NETADDR{2, 250, 100, 3};
    TestRun().currentNameIndex = 0;
    TestRun().currentAkaIndex = 0;
    AreaTexts = AreaTextsRecord{};
    // %fto and %ffrom give first names: "Bob Reader" turns this into "Hello Bob," and a message
    // from "Alice Example" turns the next one into "Hi Alice!".
    AreaTexts.hello = "Hello %fto,";
    AreaTexts.repHello = "Hi %ffrom!";
    AreaTexts.signoff = "Cheers";
    AreaTexts.origin = "Kelpo test node";
    // The editor puts a line of text in front of what it was given and keeps
    // a copy of what it was given.
    std::string script = dir / "editor.sh";
    // The new text goes to a second file that is then moved over the first, because redirecting
    // straight onto $1 would empty it before cat could read it. The added line makes the text
    // differ from the template, without which compose would take the edit as aborted.
    WriteFile(script, "#!/bin/sh\ncp \"$1\" \"" + dir.path + "/given\"\n{ printf 'Typed text.\\n'; cat \"$1\"; } > \"$1.new\" && mv \"$1.new\" \"$1\"\n");
    // The script is run as a program, so it needs the execute bit.
    chmod(script.c_str(), 0755);
    StartUpSettings().editor = script;
    // Tests that set a hook of their own add the screen to boxes themselves where they check it.
    HeadlessOnKeyRead([this] { boxes += ScreenText(); });
  }
  void Keys(std::initializer_list<int> keys) {
    for (int k : keys) HeadlessPushKey(k);
  }
  // Addressee, subject and attributes of an echomail or local header.
  void EchoHeaderKeys(const char* to, const char* subject) {
    // Three fields, so three Enters: the last one accepts the attributes as they stand. Netmail
    // has a fourth field, the address after the name, and its tests queue their keys themselves.
    HeadlessPushText(to);
    Keys({K_ENTER});
    HeadlessPushText(subject);
    Keys({K_ENTER, K_ENTER});
  }
  // The copy is overwritten at each run of the editor script, so this is what the latest run was
  // given, before the typed line was added.
  std::string Given() { return ReadFile(dir / "given"); }
  // The echo fixture copied into `at` and opened, with "Sysop Name" (uid 5)
  // loaded as the reader shows it; null after a failed expectation.
  MessagePtr ShowSysop(const TempDir& at, word kind, Area* area, MSGA** handle) {
    *area = MakeArea(CopySquishFixture(at, "echo"), MSGTYPE_SQUISH, kind);
    *handle = MsgOpenArea(area->path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    // EXPECT and not ASSERT, since ASSERT can't be used in a function that returns a value.
    // Callers assert on the returned pointer instead.
    EXPECT_NE(*handle, nullptr);
    // The 5 is passed as a message number. It finds uid 5 because numbers and uids still agree in
    // a fresh copy of the fixture, which the packer tests rely on when they work out the new uids.
    MessagePtr shown = *handle ? LoadOriginal(5, *handle, area) : nullptr;
    EXPECT_TRUE(shown && std::string(shown->header.from) == "Sysop Name");
    return shown;
  }
};

TEST_F(ComposeTest, NewEchomailMessageInASquishArea) {
  Area area = MakeArea(dir / "echo", MSGTYPE_SQUISH, AREA_ECHOMAIL);
  MSGA* handle = MsgOpenArea(area.path.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
  ASSERT_NE(handle, nullptr);
  // A fixed serial makes the MSGID predictable. It is written in hex without padding, so 0x100
  // ends the line as "100".
  msgidSerial = 0x100;
  EchoHeaderKeys("Bob Reader", "First words");
  EXPECT_EQ(ComposeMessage(TestRun(), nullptr, &area, handle, MODE_NEW, 0, nullptr), 1);
  // The greeting and the sign-off come from the area's templates, with three empty lines between
  // them for the text. The origin line leaves out point 0, while the MSGID checked below spells it
  // as 2:250/100.0.
  EXPECT_EQ(Given(), "Hello Bob,\n\n\n\nCheers\n\n--- " KELPO_PROGRAM "\n * Origin: Kelpo test node (2:250/100)\n");
  ASSERT_EQ(handle->num_msg, 1u);
  Stored2 s = ReadBack(handle, 1);
  EXPECT_STREQ(s.header.from, "Kelp Sysop");
  EXPECT_STREQ(s.header.to, "Bob Reader");
  EXPECT_STREQ(s.header.subj, "First words");
  EXPECT_EQ(s.header.orig, (NETADDR{2, 250, 100, 0}));
  // MSGUID is left open here; apart from it, MSGLOCAL must be the one attribute set.
  EXPECT_EQ(s.header.attr & ~MSGUID, MSGLOCAL);
  EXPECT_EQ(s.control, "\x01MSGID: 2:250/100.0 100");
  // The same text as the editor was given, with the typed line in front and each \n turned into
  // the \r that message bases use.
  EXPECT_EQ(s.body, "Typed text.\rHello Bob,\r\r\r\rCheers\r\r--- " KELPO_PROGRAM "\r * Origin: Kelpo test node (2:250/100)\r");
  EXPECT_EQ(area.mailEntered, 1);
  EXPECT_EQ(ExchangeFiles(), std::vector<std::string>{}) << "the exchange file goes once the text is stored";
  // The hour is enough to tell local time from UTC wherever the zone's offset changes the hour.
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  struct tm written = DosDate_to_TmDate(s.header.date_written);
  EXPECT_EQ(written.tm_hour, local.tm_hour) << "dates are local time";
  MsgCloseArea(handle);
}

// Message 1 of the fixture already has the replies 2 and 3, so the new link has to go into the
// third slot without disturbing them.
TEST_F(ComposeTest, ReplyInARealBaseLinksTheOriginal) {
  Area area = MakeArea(CopySquishFixture(dir, "echo"), MSGTYPE_SQUISH, AREA_ECHOMAIL);
  MSGA* handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_NE(handle, nullptr);
  dword before = handle->num_msg;
  MessagePtr original = LoadOriginal(1, handle, &area);
  ASSERT_NE(original, nullptr);
  std::string msgid = original->msgid;
  ASSERT_FALSE(msgid.empty());
  Keys({K_ENTER, K_ENTER, K_ENTER});  // the header as built
  ComposeMessage(TestRun(), original.get(), &area, handle, MODE_REPLY, original->uid, nullptr);
  ASSERT_EQ(handle->num_msg, before + 1);
  // The quote prefix is made of the sender's initials: Alice Example gives "AE> ".
  EXPECT_EQ(Given().rfind("Hi Alice!\n\nAE> ", 0), 0u) << Given();
  Stored2 reply = ReadBack(handle, handle->num_msg);
  EXPECT_STREQ(reply.header.to, "Alice Example");
  Stored2 orig = ReadBack(handle, 1);
  EXPECT_STREQ(reply.header.subj, orig.header.subj) << "no prefix is added";
  // Links hold uids, not message numbers, so the expected value is converted from number 1.
  EXPECT_EQ(reply.header.replyto, MsgMsgnToUid(handle, 1));
  EXPECT_NE(reply.control.find("\x01REPLY: " + msgid), std::string::npos);
  EXPECT_EQ(reply.control.find("INTL"), std::string::npos) << "echomail carries no INTL";
  UMSGID replyUid = MsgMsgnToUid(handle, handle->num_msg);
  EXPECT_EQ(orig.header.replies[0], 2u);
  EXPECT_EQ(orig.header.replies[1], 3u);
  EXPECT_EQ(orig.header.replies[2], replyUid) << "the first free slot";
  MsgCloseArea(handle);
}

TEST_F(ComposeTest, FullReplySlotsStayAndQuickReplyAsksNothing) {
  Area area = MakeArea(dir / "echo", MSGTYPE_SQUISH, AREA_ECHOMAIL);
  // Stored takes the addressee first. The sender it fills in is "Tester", to whom the reply below
  // must go.
  StoredMessage full = Stored("Kelp Sysop", "Question?\r");
  // Fills all nine slots with 100 to 108. With no free slot the reply must still be stored, and
  // none of these values may be overwritten to make room.
  for (int i = 0; i < 9; ++i) full.header.replies[i] = 100 + i;
  ASSERT_TRUE(WriteBase(area.path, {full}));
  MSGA* handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  MessagePtr original = LoadOriginal(1, handle, &area);
  ASSERT_NE(original, nullptr);
  // No keys are queued: a quick reply takes its header as built and goes straight to the editor.
  // An empty boxes afterwards proves that no key was read at all.
  ComposeMessage(TestRun(), original.get(), &area, handle, MODE_QUICKREPLY, original->uid, nullptr);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
  EXPECT_EQ(boxes, "") << "no field asked";
  ASSERT_EQ(handle->num_msg, 2u);
  Stored2 orig = ReadBack(handle, 1);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(orig.header.replies[i], 100u + i);
  EXPECT_STREQ(ReadBack(handle, 2).header.to, "Tester");
  MsgCloseArea(handle);
}

TEST_F(ComposeTest, NetmailBetweenPointsCarriesIntlFmptTopt) {
  for (word type : {MSGTYPE_SDM, MSGTYPE_SQUISH}) {
    std::string path = dir / (type == MSGTYPE_SDM ? "netmail" : "netsq");
    // A *.MSG area is a directory and is made here before opening; the Squish files are left to
    // MSGAREA_CRIFNEC.
    if (type == MSGTYPE_SDM) mkdir(path.c_str(), 0755);
    Area area = MakeArea(path, type, AREA_NETMAIL);
    MSGA* handle = MsgOpenArea(path.c_str(), MSGAREA_CRIFNEC, type);
    ASSERT_NE(handle, nullptr);
    TestRun().currentAkaIndex = 1;  // the point 2:250/100.3
    // Netmail asks for name, address, subject and attributes, hence four Enters in all.
    HeadlessPushText("Far Away");
    Keys({K_ENTER});
    HeadlessPushText("1:123/456.7");
    Keys({K_ENTER});
    HeadlessPushText("Hi");
    Keys({K_ENTER, K_ENTER});
    ComposeMessage(TestRun(), nullptr, &area, handle, MODE_NEW, 0, nullptr);
    ASSERT_EQ(handle->num_msg, 1u);
    // Numbers in a *.MSG area can have gaps, so the count can't stand in for the number: the one
    // message here is number 2 there and number 1 in the Squish base.
    dword n = MsgListNumbers(handle).back();
    if (type == MSGTYPE_SDM) {
      EXPECT_EQ(n, 2u) << "a new *.MSG file never takes number 1";
      // Reads the file itself and not through the API, to see the control lines as they lie in the
      // text, each closed by \r.
      std::string raw = ReadFile(path + "/2.msg");
      EXPECT_NE(raw.find("\x01INTL 1:123/456 2:250/100\r"), std::string::npos);
      // The literal is split because F is a hex digit: "\x01FMPT" in one piece would be read as
      // the escape \x01F.
      EXPECT_NE(raw.find("\x01" "FMPT 3\r"), std::string::npos);
      EXPECT_NE(raw.find("\x01TOPT 7\r"), std::string::npos);
      // The second search starts one character after the first hit, so it finds a repeated line
      // and not the same one again.
      EXPECT_EQ(raw.find("INTL", raw.find("INTL") + 1), std::string::npos) << "INTL once";
      EXPECT_EQ(raw.back(), '\0');
    }
    Stored2 s = ReadBack(handle, n);
    EXPECT_EQ(s.header.dest, (NETADDR{1, 123, 456, 7}));
    EXPECT_EQ(s.header.orig, (NETADDR{2, 250, 100, 3}));
    EXPECT_NE(s.control.find("\x01INTL 1:123/456 2:250/100"), std::string::npos) << s.control;
    EXPECT_NE(s.control.find("\x01" "FMPT 3"), std::string::npos);
    EXPECT_NE(s.control.find("\x01TOPT 7"), std::string::npos);
    EXPECT_EQ(s.body.find("Origin"), std::string::npos) << "netmail has a tear line only";
    EXPECT_NE(s.body.find("--- " KELPO_PROGRAM ""), std::string::npos);
    MsgCloseArea(handle);
  }
}

// Setting 1 deletes the original without asking, 2 asks first and 0 keeps it. An answer of 0 in
// the table means that no question may appear, so no key is queued. An original that stays gets
// the reply link instead.
TEST_F(ComposeTest, KillOriginalInNetmail) {
  struct Case {
    int killOriginal;
    int answer;
    bool killed;
  } cases[] = {{1, 0, true}, {2, 'y', true}, {2, 'n', false}, {0, 0, false}};
  for (const Case& c : cases) {
    // Each case has a fresh directory, as the cases that delete 2.msg would leave nothing for the
    // next one to answer.
    TempDir base;
    std::string path = base / "net";
    mkdir(path.c_str(), 0755);
    CopyTestData("fixtures/msg/netmail/2.msg", path + "/2.msg");
    Area area = MakeArea(path, MSGTYPE_SDM, AREA_NETMAIL);
    StartUpSettings().killOriginal = (uint8_t)c.killOriginal;
    MSGA* handle = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, MSGTYPE_SDM);
    ASSERT_NE(handle, nullptr);
    MessagePtr original = LoadOriginal(2, handle, &area);
    ASSERT_NE(original, nullptr);
    boxes.clear();
    if (c.answer) HeadlessPushKey(c.answer);
    ComposeMessage(TestRun(), original.get(), &area, handle, MODE_QUICKREPLY, original->uid, nullptr);
    EXPECT_EQ(boxes.find("Delete original message? (y/N)") != std::string::npos, c.answer != 0);
    EXPECT_EQ(access((path + "/2.msg").c_str(), F_OK) != 0, c.killed) << c.killOriginal;
    // The reply gets number 3 in the killed cases too, so it doesn't take over the number of the
    // original.
    EXPECT_EQ(access((path + "/3.msg").c_str(), F_OK), 0) << "the reply is written";
    if (!c.killed) {
      EXPECT_EQ(ReadBack(handle, 2).header.replies[0], 3u) << "linked instead";
    }
    MsgCloseArea(handle);
  }
}

TEST_F(ComposeTest, MsgFileKeepsOneReplyLink) {
  std::string path = dir / "net";
  mkdir(path.c_str(), 0755);
  CopyTestData("fixtures/msg/netmail/2.msg", path + "/2.msg");
  Area area = MakeArea(path, MSGTYPE_SDM, AREA_NETMAIL);
  MSGA* handle = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, MSGTYPE_SDM);
  for (int reply = 0; reply < 2; ++reply) {
    // The original is loaded again for the second reply, so that its header already shows the link
    // set by the first.
    MessagePtr original = LoadMessage(2, handle, true, &area, screenCols);
    ASSERT_NE(original, nullptr);
    ComposeMessage(TestRun(), original.get(), &area, handle, MODE_QUICKREPLY, original->uid, nullptr);
  }
  // The second reply is stored like the first; it merely gets no link in the original.
  EXPECT_EQ(MsgListNumbers(handle), (std::vector<dword>{2, 3, 4}));
  XMSG header = ReadBack(handle, 2).header;
  EXPECT_EQ(header.replies[0], 3u) << "the first reply keeps the one slot a *.MSG file has";
  EXPECT_EQ(header.replies[1], 0u);
  MsgCloseArea(handle);
}

TEST_F(ComposeTest, AbortedEditFileRequestAndAttach) {
  Area area = MakeArea(dir / "net", MSGTYPE_SQUISH, AREA_NETMAIL);
  MSGA* handle = MsgOpenArea(area.path.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
  // The command true exits at once and leaves the exchange file as it was, which stands for a user
  // who quits without saving.
  StartUpSettings().editor = "true";  // leaves without saving
  area.defaultAttr = MSGLOCAL;
  // All four header fields are accepted unchanged; the area's default attributes, varied below,
  // then decide what an unedited text means.
  Keys({K_ENTER, K_ENTER, K_ENTER, K_ENTER});
  // The headless clock counts the time slept so far, so each step compares it with the value taken
  // just before the call.
  long slept = HeadlessSleptMs();
  ComposeMessage(TestRun(), nullptr, &area, handle, MODE_NEW, 0, nullptr);
  EXPECT_EQ(HeadlessSleptMs() - slept, 1000) << "the notice closes by itself after a second";
  EXPECT_EQ(handle->num_msg, 0u);
  EXPECT_EQ(area.mailEntered, 0);

  area.defaultAttr = MSGLOCAL | MSGFRQ;
  boxes.clear();
  // The fifth key answers the question about a body. With "n" the request is stored without text,
  // although the editor never saved anything.
  Keys({K_ENTER, K_ENTER, K_ENTER, K_ENTER, 'n'});
  ComposeMessage(TestRun(), nullptr, &area, handle, MODE_NEW, 0, nullptr);
  EXPECT_NE(boxes.find("Do you want to add a message body? (y/N)"), std::string::npos);
  ASSERT_EQ(handle->num_msg, 1u);
  MSGH* msg = MsgOpenMsg(handle, MOPEN_READ, 1);
  EXPECT_EQ(MsgGetTextLen(msg), 1) << "an empty body, its NUL alone";
  MsgCloseMsg(msg);

  area.defaultAttr = MSGLOCAL | MSGFILE;
  boxes.clear();
  Keys({K_ENTER, K_ENTER, K_ENTER, K_ENTER});
  slept = HeadlessSleptMs();
  ComposeMessage(TestRun(), nullptr, &area, handle, MODE_NEW, 0, nullptr);
  EXPECT_EQ(HeadlessSleptMs(), slept) << "no abort notice";
  // The count is 2 because the file request above is still in the base; the attach is the second
  // message.
  EXPECT_EQ(handle->num_msg, 2u) << "an attach is written without text";
  MsgCloseArea(handle);
}

TEST_F(ComposeTest, TemplateSavedUnchangedIsNoMessage) {
  // Editors that write the file on leaving, a moment later, with the text
  // as given: a new message's template or a reply's quote is no message.
  Area area = MakeArea(CopySquishFixture(dir, "echo"), MSGTYPE_SQUISH, AREA_ECHOMAIL);
  MSGA* handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_NE(handle, nullptr);
  std::string script = dir / "rewrite.sh";
  // The pause and the rewrite give the file a later time with the same contents, so a check of the
  // file's time alone would take it for an edited text. Compose has to compare the text itself.
  WriteFile(script, "#!/bin/sh\nsleep 0.01; cat \"$1\" > \"$1.new\" && mv \"$1.new\" \"$1\"\n");
  chmod(script.c_str(), 0755);
  StartUpSettings().editor = script;
  for (int mode : {MODE_NEW, MODE_REPLY}) {
    SCOPED_TRACE(mode);
    MessagePtr original = LoadOriginal(1, handle, &area);
    ASSERT_NE(original, nullptr);
    boxes.clear();
    // A new message starts with an empty addressee and needs a name typed; the reply's header is
    // already filled, so three Enters do for both.
    if (mode == MODE_NEW) HeadlessPushText("All");
    Keys({K_ENTER, K_ENTER, K_ENTER});
    long slept = HeadlessSleptMs();
    ComposeMessage(TestRun(), mode == MODE_NEW ? nullptr : original.get(), &area, handle, mode, original->uid, nullptr);
    EXPECT_EQ(HeadlessSleptMs() - slept, 1000) << "the abort notice";
    // The fixture's twelve messages and no more: neither mode may store its template.
    EXPECT_EQ(handle->num_msg, 12u);
    EXPECT_EQ(area.mailEntered, 0);
  }
  MsgCloseArea(handle);
}

TEST_F(ComposeTest, LockedAreaKeepsTheText) {
  Area area = MakeArea(CopySquishFixture(dir, "echo"), MSGTYPE_SQUISH, AREA_ECHOMAIL);
  MSGA* handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  // A second handle on the same base plays another program that holds the lock, so the compose
  // call meets a lock it can't get.
  MSGA* tosser = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_EQ(MsgLock(tosser), 0);
  dword before = handle->num_msg;
  EchoHeaderKeys("All", "Locked");
  Keys({K_ESC, ' '});  // give up the lock; read the notice
  ComposeMessage(TestRun(), nullptr, &area, handle, MODE_NEW, 0, nullptr);
  EXPECT_NE(boxes.find("Your text is kept in"), std::string::npos);
  // The kept file must hold the edited text, typed line included, and not merely the template.
  EXPECT_EQ(TakeKeptText().rfind("Typed text.\n", 0), 0u);
  MsgUnlock(tosser);
  MsgCloseArea(tosser);
  EXPECT_EQ(MsgCloseArea(handle), 0);
  // The base is opened again so that the count comes from the files and not from what the old
  // handle remembers.
  handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  EXPECT_EQ(handle->num_msg, before);
  EXPECT_EQ(area.mailEntered, 0);
  MsgCloseArea(handle);
}

// Read-only files are no lock to wait for: the box names the file and the
// system's reason, and the text is kept.
TEST_F(ComposeTest, ReadOnlyAreaSaysSoAndKeepsTheText) {
  struct Case {
    word type;
    const char* name;
    const char* text;  // the box's own text
  };
  // The two types fail at different points: a Squish base when its lock is taken, a *.MSG
  // directory when the message is written. Each therefore shows its own text, while the cause
  // below it is worded alike.
  for (const Case& c : {Case{MSGTYPE_SQUISH, "echo", "Can't lock area!"},
                        Case{MSGTYPE_SDM, "msgdir", "Error writing message!"}}) {
    SCOPED_TRACE(c.name);
    std::string path = dir / c.name;
    if (c.type == MSGTYPE_SDM) mkdir(path.c_str(), 0755);
    Area area = MakeArea(path, c.type, AREA_ECHOMAIL);
    // The area is created and closed while it is still writable, then made read-only and opened
    // again with MSGAREA_NORMAL, which must succeed for the failure to fall in the compose call.
    MSGA* handle = MsgOpenArea(area.path.c_str(), MSGAREA_CRIFNEC, c.type);
    ASSERT_NE(handle, nullptr);
    MsgCloseArea(handle);
    // This is the path the box must name: the directory for *.MSG, the .sqd file for Squish,
    // although the .sqi file is made read-only as well.
    std::string file = c.type == MSGTYPE_SDM ? path : path + ".sqd";
    std::vector<std::string> files = {file};
    if (c.type == MSGTYPE_SQUISH) files.push_back(path + ".sqi");
    ReadOnlyFiles readOnly(files);
    // Where the files can't be made read-only the whole test is skipped, not just this case, since
    // GTEST_SKIP returns from the test body.
    if (!readOnly.ok) GTEST_SKIP() << readOnly.why;
    handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, c.type);
    ASSERT_NE(handle, nullptr);
    boxes.clear();
    EchoHeaderKeys("All", "Read-only");
    // The first key closes the box of the cause (a retry box would take ESC
    // as giving up); the second the notice of the kept text.
    Keys({K_ESC, ' '});
    ComposeMessage(TestRun(), nullptr, &area, handle, MODE_NEW, 0, nullptr);
    EXPECT_NE(boxes.find(c.text), std::string::npos) << boxes;
    // The search stops at the opening bracket, because the system's own reason follows there.
    EXPECT_NE(boxes.find(file + " is read-only ("), std::string::npos) << boxes;
    EXPECT_EQ(boxes.find("Wait for retry"), std::string::npos) << boxes;
    EXPECT_NE(boxes.find("Your text is kept in"), std::string::npos) << boxes;
    EXPECT_EQ(TakeKeptText().rfind("Typed text.\n", 0), 0u);
    EXPECT_EQ(handle->num_msg, 0u);
    MsgCloseArea(handle);
  }
}

TEST_F(ComposeTest, BaseReplacedByADirectoryWhileOpenSaysMissing) {
  Area area = MakeArea(CopySquishFixture(dir, "echo"), MSGTYPE_SQUISH, AREA_ECHOMAIL);
  MSGA* handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_NE(handle, nullptr);
  std::string sqd = area.path + ".sqd";
  // The open handle still refers to the removed file, as a Unix file lives on until its last
  // descriptor is closed. The failure must therefore be noticed at the path, not through the
  // handle.
  ASSERT_EQ(unlink(sqd.c_str()), 0);
  // Opening a directory for writing fails with EISDIR, whose system text "Is a directory" is the
  // reason expected in the box.
  ASSERT_EQ(mkdir(sqd.c_str(), 0755), 0);
  EchoHeaderKeys("All", "Gone");
  Keys({K_ESC, ' '});
  ComposeMessage(TestRun(), nullptr, &area, handle, MODE_NEW, 0, nullptr);
  EXPECT_NE(boxes.find("Can't lock area!"), std::string::npos) << boxes;
  EXPECT_NE(boxes.find(sqd + " is missing (Is a directory)"), std::string::npos) << boxes;
  EXPECT_EQ(boxes.find("Wait for retry"), std::string::npos) << boxes;
  EXPECT_NE(boxes.find("Your text is kept in"), std::string::npos) << boxes;
  MsgCloseArea(handle);
}

// A file size limit plays the full disk: writes past the limit fail while smaller files can still
// be written. The base has to come out unchanged and the text has to survive in the exchange file.
TEST_F(ComposeTest, FullDiskDuringTheWrite) {
  Area area = MakeArea(CopySquishFixture(dir, "echo"), MSGTYPE_SQUISH, AREA_ECHOMAIL);
  MSGA* handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  dword before = handle->num_msg;
  struct stat st;
  ASSERT_EQ(stat((area.path + ".sqd").c_str(), &st), 0);
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  // Room for the exchange file, none for the base to grow.
  struct rlimit small = old;
  // The limit is the present size of the .sqd file, so appending a message fails, while the far
  // shorter exchange file fits. Lowering the soft limit alone allows the old value to be set again
  // without privileges.
  small.rlim_cur = (rlim_t)st.st_size;
  EchoHeaderKeys("All", "Too big");
  Keys({' ', ' '});
  // The default action of SIGXFSZ would end the process at the first write past the limit.
  // Ignored, it lets the write fail with EFBIG, which is the error path wanted here.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);  // as the program has it
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  ComposeMessage(TestRun(), nullptr, &area, handle, MODE_NEW, 0, nullptr);
  // Limit and handler belong to the whole process, so they are put back right after the call,
  // before an assertion can leave the test.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_NE(boxes.find("Error writing message!"), std::string::npos) << boxes;
  EXPECT_NE(boxes.find("Your text is kept in"), std::string::npos);
  EXPECT_EQ(TakeKeptText().rfind("Typed text.\n", 0), 0u);
  EXPECT_EQ(MsgCloseArea(handle), 0);
  handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->num_msg, before) << "the base is as it was";
  // An equal count could hide a damaged message, so each one is read and must still have a sender.
  for (dword n = 1; n <= handle->num_msg; ++n) EXPECT_NE(ReadBack(handle, n).header.from[0], '\0') << n;
  MsgCloseArea(handle);
}

TEST_F(ComposeTest, GatedReplyAndFollowUp) {
  Area net = MakeArea(dir / "net", MSGTYPE_SQUISH, AREA_NETMAIL);
  // The two control lines name the gate's address and the real correspondent behind it. Loading
  // turns them into TEXT_GATEDREPLY, replyToName and replyToAddr, which the header builder uses.
  StoredMessage gated = Stored("Kelp Sysop", "From the gate\r", "\x01REPLYTO 2:250/1 UUCP\x01REPLYADDR anne@example.org");
  strcpy(gated.header.from, "Gate Keeper");
  ASSERT_TRUE(WriteBase(net.path, {gated}));
  MSGA* handle = MsgOpenArea(net.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  MessagePtr original = LoadOriginal(1, handle, &net);
  ASSERT_NE(original, nullptr);
  ASSERT_TRUE(original->textFlags & TEXT_GATEDREPLY);
  // In netmail the reply goes to the gate's name and address instead of the sender in the header.
  // The last argument is the uid to link to, which must come back in replyto.
  std::unique_ptr<XMSG> h = BuildHeader(TestRun(), handle, original.get(), MODE_QUICKREPLY, &net, 1);
  EXPECT_STREQ(h->to, original->replyToName);
  EXPECT_EQ(h->dest, original->replyToAddr);
  EXPECT_EQ(h->replyto, 1u);
  Area echo = MakeArea(dir / "echo", MSGTYPE_SQUISH, AREA_ECHOMAIL);
  // In an echomail area the same original is answered by its sender's name, as a gate address has
  // no use there.
  h = BuildHeader(TestRun(), handle, original.get(), MODE_QUICKREPLY, &echo, 0);
  EXPECT_STREQ(h->to, "Gate Keeper");
  EXPECT_EQ(h->dest, NETADDR{}) << "a gated original gives no destination in echomail";
  // With the flag cleared the message counts as an ordinary one, so that the follow-up checks
  // below see the plain addressee and destination.
  original->textFlags &= ~TEXT_GATEDREPLY;
  // ESC in the header must give null and nothing else, which tells the caller to stop before any
  // text is edited.
  Keys({K_ESC});
  EXPECT_EQ(BuildHeader(TestRun(), handle, original.get(), MODE_FOLLOWUP, &echo, 0), nullptr) << "header entry abandoned";
  Keys({K_ENTER, K_ENTER, K_ENTER});
  h = BuildHeader(TestRun(), handle, original.get(), MODE_FOLLOWUP, &echo, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->to, "Kelp Sysop") << "a follow-up goes to the original's addressee";
  EXPECT_EQ(h->dest, original->header.dest);
  MsgCloseArea(handle);
}

// Changing the header alone must not pass the body through the editor or its line handling. The
// byte 0x8D and the empty line in the body would show any such rewriting.
TEST_F(ComposeTest, ChangeHeaderOnlyKeepsTheBody) {
  Area area = MakeArea(dir / "echo", MSGTYPE_SQUISH, AREA_ECHOMAIL);
  StoredMessage m = Stored("All", "Exact \x8D body\r\rwith lines\r",
                           "\x01MSGID: 2:250/100 1\x01REPLY: 1:1/1 2\x01" "FLAGS DIR\x01INTL 1:1/1 2:2/2\x01PID: x");
  // MSGSENT is what brings up the question whether to edit anyway.
  m.header.attr = MSGLOCAL | MSGSENT;
  ASSERT_TRUE(WriteBase(area.path, {m}));
  MSGA* handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  MessagePtr message = LoadOriginal(1, handle, &area);
  // The value is still unused after the declined attempt below: the accepted change gets "abc", so
  // saying no takes no serial.
  msgidSerial = 0xabc;
  Keys({'n'});
  ChangeMessage(TestRun(), message.get(), &area, handle, false);
  EXPECT_NE(boxes.find("Message already sent/scanned! Edit anyway? (y/N)"), std::string::npos);
  EXPECT_EQ(ReadBack(handle, 1).control, m.control) << "not changed without a yes";
  // Ctrl-Y empties the addressee field before the new name is typed, else the name would join the
  // old "All".
  Keys({'y', K_CTRL_Y});
  HeadlessPushText("Someone");
  Keys({K_ENTER, K_ENTER, K_ENTER});
  ChangeMessage(TestRun(), message.get(), &area, handle, false);
  Stored2 s = ReadBack(handle, 1);
  EXPECT_STREQ(s.header.to, "Someone");
  EXPECT_EQ(s.body, m.body) << "byte for byte";
  // The MSGID is made anew, REPLY and PID are kept, and FLAGS and INTL from the old control lines
  // are gone.
  EXPECT_EQ(s.control, "\x01MSGID: 2:250/100.0 abc\x01REPLY: 1:1/1 2\x01PID: x");
  EXPECT_EQ(handle->num_msg, 1u);
  MsgCloseArea(handle);
}

TEST_F(ComposeTest, ChangeWithText) {
  Area area = MakeArea(dir / "echo", MSGTYPE_SQUISH, AREA_ECHOMAIL);
  ASSERT_TRUE(WriteBase(area.path, {Stored("All", "Old text\r--- x\r * Origin: o (2:250/100)\r", "\x01MSGID: a")}));
  MSGA* handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  MessagePtr message = LoadOriginal(1, handle, &area);
  Keys({K_ENTER, K_ENTER, K_ENTER});
  ChangeMessage(TestRun(), message.get(), &area, handle, true);
  // The editor gets the stored text alone: no greeting, sign-off or second origin line is added
  // when a message is changed.
  EXPECT_EQ(Given(), "Old text\n--- x\n * Origin: o (2:250/100)\n");
  EXPECT_EQ(ReadBack(handle, 1).body, "Typed text.\rOld text\r--- x\r * Origin: o (2:250/100)\r");
  EXPECT_EQ(area.mailEntered, 1);
  MsgCloseArea(handle);
}

// A *.MSG file is rewritten by a change, so a failed write could cost the old message as well as
// the new text. Both have to survive: the old file byte for byte, the new text in the exchange
// file.
TEST_F(ComposeTest, ChangeOnAFullDiskKeepsTheTextAndTheMessage) {
  std::string path = dir / "net";
  mkdir(path.c_str(), 0755);
  CopyTestData("fixtures/msg/netmail/2.msg", path + "/2.msg");
  std::string before = ReadFile(path + "/2.msg");
  Area area = MakeArea(path, MSGTYPE_SDM, AREA_NETMAIL);
  MSGA* handle = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, MSGTYPE_SDM);
  MessagePtr message = LoadMessage(2, handle, true, &area, screenCols);
  ASSERT_NE(message, nullptr);
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  // Room for the exchange file (the text alone), none for the longer file
  // of the changed message.
  struct rlimit small = old;
  // The 64 bytes leave room for the editor's "Typed text." line, 12 bytes with its line end. The
  // message file also needs its header and control lines on top of the text, so it runs past the
  // limit.
  small.rlim_cur = (rlim_t)ChangeText(message.get()).size() + 64;
  // The "y" confirms the change, four Enters pass the netmail header, and the two spaces close the
  // error box and the notice of the kept text.
  Keys({'y', K_ENTER, K_ENTER, K_ENTER, K_ENTER, ' ', ' '});
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);  // as the program has it
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  ChangeMessage(TestRun(), message.get(), &area, handle, true);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  MsgCloseArea(handle);
  EXPECT_NE(boxes.find("Error writing Message"), std::string::npos) << boxes;
  EXPECT_NE(boxes.find("Your text is kept in"), std::string::npos);
  EXPECT_EQ(TakeKeptText().rfind("Typed text.\n", 0), 0u);
  EXPECT_EQ(ReadFile(path + "/2.msg"), before) << "the stored message as it was";
}

TEST_F(ComposeTest, ReplyInOtherArea) {
  Area here = MakeArea(dir / "here", MSGTYPE_SQUISH, AREA_ECHOMAIL);
  here.tag = "HERE.ECHO";
  Area there = MakeArea(dir / "there", MSGTYPE_SQUISH, AREA_ECHOMAIL);
  there.tag = "THERE.ECHO";
  // The target area uses the point address, so a reply built with the current area's settings
  // would show the wrong sender address.
  there.akaIndex = 1;
  ASSERT_TRUE(WriteBase(here.path, {Stored("Kelp Sysop", "Original\r", "\x01MSGID: 2:5020/7 99")}));
  MSGA* handle = MsgOpenArea(here.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  MessagePtr original = LoadOriginal(1, handle, &here);
  ReplyInOtherArea(TestRun(), original.get(), &here, &here);
  // The editor script always leaves this copy, so its absence shows that the editor was never
  // started.
  EXPECT_EQ(access((dir / "given").c_str(), F_OK), -1) << "the current area: nothing";
  Keys({K_ENTER, K_ENTER, K_ENTER});
  ReplyInOtherArea(TestRun(), original.get(), &here, &there);
  EXPECT_EQ(Given().rfind("--> Note:\nReply to a message in HERE.ECHO.\n\n", 0), 0u) << Given();
  EXPECT_EQ(TestRun().currentAkaIndex, 0) << "the current area's settings again";
  // The target base was not created by the test, so opening it also shows that the reply made it.
  MSGA* other = MsgOpenArea(there.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(other->num_msg, 1u);
  Stored2 s = ReadBack(other, 1);
  // A uid has meaning within its own base alone, so the header link stays 0 and the REPLY control
  // line carries the connection instead.
  EXPECT_EQ(s.header.replyto, 0u);
  EXPECT_EQ(s.header.orig, (NETADDR{2, 250, 100, 3})) << "the target area's address";
  EXPECT_NE(s.control.find("\x01REPLY: 2:5020/7 99"), std::string::npos);
  EXPECT_EQ(ReadBack(handle, 1).header.replies[0], 0u) << "no link across areas";
  MsgCloseArea(other);
  MsgCloseArea(handle);
}

}  // namespace

namespace {

TEST_F(ComposeTest, ReplyWhileAPackerRenumbersLinksTheOriginalItWasWrittenTo) {
  // "Sysop Name" (uid 5) is answered; during the header entry a packer
  // purges uids 2 and 4: the original becomes uid 3, and uid 5 then names
  // "Eve Plain".
  Area area;
  MSGA* handle = nullptr;
  MessagePtr original = ShowSysop(dir, AREA_ECHOMAIL, &area, &handle);
  ASSERT_NE(original, nullptr);
  bool packed = false;
  std::string path = area.path;
  HeadlessOnKeyRead([&] {
    // The pack runs at the first key read, when the reply has begun but nothing is stored. The
    // predicate says which uids are kept. The flag stops a second pack, which would purge by the
    // new uids and remove other messages.
    if (!packed) packed = PackSquishBase(path, [](UMSGID u) { return u != 2 && u != 4; });
  });
  Keys({K_ENTER, K_ENTER, K_ENTER});
  ComposeMessage(TestRun(), original.get(), &area, handle, MODE_REPLY, original->uid, nullptr);
  ASSERT_TRUE(packed);
  // Twelve messages less two purged, plus the reply.
  ASSERT_EQ(handle->num_msg, 11u);
  UMSGID replyUid = MsgMsgnToUid(handle, 11);
  Stored2 reply = ReadBack(handle, 11);
  // Two purged uids lay below 5, so the original is now 3. The uid passed to ComposeMessage was
  // still 5, so it must be looked up anew before the link is written.
  EXPECT_EQ(reply.header.replyto, 3u);
  Stored2 sysop = ReadBack(handle, 3);
  EXPECT_STREQ(sysop.header.from, "Sysop Name");
  // Its earlier reply was uid 6 and is now 4, in slot 0; the new link has to take the slot after
  // it.
  EXPECT_EQ(sysop.header.replies[1], replyUid) << "after its one reply, renumbered to 4";
  Stored2 eve = ReadBack(handle, 5);
  EXPECT_STREQ(eve.header.from, "Eve Plain");
  EXPECT_EQ(eve.header.replies[0], 0u);
  MsgCloseArea(handle);
}

}  // namespace

namespace {

// Every message of the base as (from, body, control), in number order.
std::vector<std::string> AllMessages(MSGA* handle) {
  std::vector<std::string> out;
  for (dword n = 1; n <= handle->num_msg; ++n) {
    Stored2 s = ReadBack(handle, n);
    // The control part comes last so that a caller can cut it off again at the last bar.
    out.push_back(std::string(s.header.from) + "|" + s.body + "|" + s.control);
  }
  return out;
}

TEST_F(ComposeTest, ChangeWhileAPackerRenumbersWritesTheShownMessageOrNone) {
  // "Sysop Name" (uid 5) is changed; during the header entry a packer
  // renumbers the area. Uid 5 then names another message, which must stay.
  struct Case {
    bool withText;
    std::vector<UMSGID> purged;
    dword shownAfter;  // the changed message's number after the pack; 0: purged
  };
  // Both kinds of change run against both outcomes. Purging 2 and 4 moves the message from 5 to 3;
  // purging 5 itself leaves nothing that may be written to.
  for (const Case& c : {Case{false, {2, 4}, 3}, Case{true, {2, 4}, 3}, Case{true, {5}, 0}, Case{false, {5}, 0}}) {
    SCOPED_TRACE(testing::Message() << "text " << c.withText << ", purged " << c.purged[0]);
    TempDir here;
    Area area;
    MSGA* handle = nullptr;
    MessagePtr message = ShowSysop(here, AREA_ECHOMAIL, &area, &handle);
    ASSERT_NE(message, nullptr);
    bool packed = false;
    std::string path = area.path;
    std::vector<UMSGID> purged = c.purged;
    boxes.clear();
    HeadlessOnKeyRead([&] {
      boxes += ScreenText();
      if (!packed)
        packed = PackSquishBaseWithout(path, purged);
    });
    Keys({K_ENTER, K_ENTER, K_ENTER});
    ChangeMessage(TestRun(), message.get(), &area, handle, c.withText);
    ASSERT_TRUE(packed);
    // The same pack of an untouched copy: what every other message must be.
    TempDir other;
    // Packing a second copy in the same way gives the expected contents without listing them here,
    // so a write to a wrong message shows up as a difference.
    std::string reference = CopySquishFixture(other, "echo");
    ASSERT_TRUE(PackSquishBaseWithout(reference, purged));
    MSGA* untouched = MsgOpenArea(reference.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    ASSERT_NE(untouched, nullptr);
    std::vector<std::string> now = AllMessages(handle), expected = AllMessages(untouched);
    MsgCloseArea(untouched);
    ASSERT_EQ(now.size(), expected.size());
    EXPECT_EQ(boxes.find("Error creating message"), std::string::npos);
    // Numbers start at 1 and the index at 0, hence i + 1. When shownAfter is 0 no message is left
    // out, so the base must equal the reference throughout.
    for (size_t i = 0; i < now.size(); ++i)
      if (i + 1 != c.shownAfter) {
        EXPECT_EQ(now[i], expected[i]) << "message " << i + 1;
      }
    if (c.shownAfter == 0) {
      EXPECT_NE(boxes.find(kMessageGone), std::string::npos) << boxes;
      // Without text editing there is nothing of the user's to save, so the notice may appear in
      // the two text cases alone.
      EXPECT_EQ(boxes.find("Your text is kept in") != std::string::npos, c.withText);
      EXPECT_EQ(area.mailEntered, 0);
    } else {
      Stored2 changed = ReadBack(handle, c.shownAfter);
      EXPECT_STREQ(changed.header.from, "Sysop Name");
      EXPECT_EQ(changed.body.rfind(c.withText ? "Typed text.\rWritten by a message editor." : "Written by a message editor.", 0), 0u)
          << changed.body;
      // The text after the last bar of the reference entry is its old control part.
      EXPECT_NE(changed.control, expected[c.shownAfter - 1].substr(expected[c.shownAfter - 1].rfind('|') + 1)) << "a fresh MSGID";
      EXPECT_EQ(area.mailEntered, 1);
    }
    MsgCloseArea(handle);
  }
}

}  // namespace

namespace {

TEST_F(ComposeTest, OriginalPurgedWhileReplyingIsNeitherLinkedNorKilledElsewhere) {
  // "Sysop Name" (uid 5) is answered and purged by a renumbering packer
  // before the reply is stored: no other message gets the link or is killed.
  struct Case {
    bool netmail;  // quick reply that deletes the original, else a linked reply
  };
  for (const Case& c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.netmail ? "kill original" : "reply link");
    TempDir here;
    // With 2 the original is deleted after a question, which gives the netmail case a key read at
    // which the pack can happen.
    StartUpSettings().killOriginal = 2;
    Area area;
    MSGA* handle = nullptr;
    MessagePtr original = ShowSysop(here, c.netmail ? AREA_NETMAIL : AREA_ECHOMAIL, &area, &handle);
    ASSERT_NE(original, nullptr);
    bool packed = false;
    std::string path = area.path;
    boxes.clear();
    HeadlessOnKeyRead([&] {
      boxes += ScreenText();
      if (!packed) packed = PackSquishBase(path, [](UMSGID u) { return u != 5; });
    });
    // A quick reply asks for no header fields, so its first key is the answer to the delete
    // question. The linked reply reads its header keys, and the pack comes at the first of them.
    if (c.netmail)
      Keys({'y'});
    else
      Keys({K_ENTER, K_ENTER, K_ENTER});
    ComposeMessage(TestRun(), original.get(), &area, handle, c.netmail ? MODE_QUICKREPLY : MODE_REPLY, original->uid, nullptr);
    ASSERT_TRUE(packed);
    // A notice may be shown without a key being read after it, and the hook would miss it; this
    // adds the last screen.
    boxes += ScreenText();
    EXPECT_EQ(handle->num_msg, 12u) << "eleven kept and the reply";
    Stored2 reply = ReadBack(handle, 12);
    EXPECT_STREQ(reply.header.from, "Kelp Sysop");
    EXPECT_EQ(reply.header.replyto, 0u);
    // Checks the eleven kept messages: the original must be gone, and no other message may hold
    // the reply's uid in one of its link slots.
    for (dword n = 1; n < 12; ++n) {
      Stored2 s = ReadBack(handle, n);
      EXPECT_STRNE(s.header.from, "Sysop Name");
      for (UMSGID r : s.header.replies) EXPECT_NE(r, MsgMsgnToUid(handle, 12)) << n;
    }
    EXPECT_NE(boxes.find(kMessageGone), std::string::npos) << boxes;
    EXPECT_EQ(boxes.find("Can't kill message!"), std::string::npos);
    MsgCloseArea(handle);
  }
}

}  // namespace
