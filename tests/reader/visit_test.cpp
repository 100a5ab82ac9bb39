// The area visit driven by keys on copies of fixture bases and on small
// generated ones.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "areas/areas.h"
#include "gtest/gtest.h"
#include "reader/reader.h"
#include "reader/visit_support.h"
#include "screen/screen.h"
#include "store/store.h"

namespace {

const char kSubj3[] = "Gr\x81\xE1" "e aus K\x94ln";

struct VisitTest : ::testing::Test {
  TempDir dir;
  std::string base;
  Area area;
  void SetUp() override {
    ResetHeadless();
    MINF minf;
    MsgOpenApi(&minf);
    startInListMode = true;
    base = dir / "echo";
    CopyTestData("fixtures/squish/echo.sqd", base + ".sqd");
    CopyTestData("fixtures/squish/echo.sqi", base + ".sqi");
    area = SquishArea(base);
  }
  Command Visit(UMSGID lastread) {
    WriteSquishLastread(base, lastread);
    return RunAreaVisit(&area);
  }
  std::string Subject() { return ScreenRowText(3); }
};

TEST_F(VisitTest, StartsAtTheLastreadMessageAndStoresTheLastShownOnLeaving) {
  HeadlessPushKey(K_ESC);
  EXPECT_EQ(Visit(3), Command::LeaveArea);
  EXPECT_NE(Subject().find(kSubj3), std::string::npos);
  EXPECT_EQ(ReadSquishLastread(base), 3u);

  // Enter twice, Left once: message 4 was shown last.
  for (int key : std::initializer_list<int>{K_ENTER, K_RIGHT, K_LEFT, K_ESC}) HeadlessPushKey(key);
  EXPECT_EQ(Visit(3), Command::LeaveArea);
  EXPECT_NE(Subject().find("Read and private"), std::string::npos);
  EXPECT_EQ(ReadSquishLastread(base), 4u);
  EXPECT_EQ(area.lastRead, 4);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

TEST_F(VisitTest, LeavingCodesReachTheCaller) {
  struct Case {
    int key;
    Command code;
  };
  for (Case c : {Case{K_ESC, Command::LeaveArea}, Case{'a', Command::LeaveArea}, Case{K_ALT_A, Command::LeaveArea},
                 Case{'+', Command::NextAreaWithMail}, Case{'-', Command::PreviousAreaWithMail},
                 Case{K_ALT_X, Command::Quit}}) {
    SCOPED_TRACE(c.key);
    HeadlessPushKey(c.key);
    EXPECT_EQ(Visit(2), c.code);
    EXPECT_EQ(ReadSquishLastread(base), 2u);
  }
}

TEST_F(VisitTest, ExitAsksWhenConfirmationIsOn) {
  settings.flags |= CONFIRM_EXIT;
  for (int key : std::initializer_list<int>{K_ALT_X, 'n', K_ALT_X, 'y'}) HeadlessPushKey(key);
  EXPECT_EQ(Visit(2), Command::Quit);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

TEST_F(VisitTest, EnterOnTheLastMessage) {
  // Without the end-of-area box: a beep, and the reader stays.
  settings.flags &= ~END_OF_AREA_MENU;
  HeadlessPushKey(K_ENTER);
  HeadlessPushKey(K_ESC);
  EXPECT_EQ(Visit(12), Command::LeaveArea);
  EXPECT_EQ(HeadlessBeeps(), 1);
  EXPECT_EQ(ReadSquishLastread(base), 12u);

  // With it: keys typed during the pause are thrown away; the key read after
  // it decides. Stuffed keys are not "typed", so they reach the box.
  struct Case {
    int keyAfterPause;
    Command code;
  };
  settings.flags |= END_OF_AREA_MENU;
  for (Case c : {Case{'+', Command::NextAreaWithMail}, Case{K_RIGHT, Command::NextAreaWithMail},
                 Case{K_ENTER, Command::NextAreaWithMail}, Case{K_ESC, Command::LeaveArea},
                 Case{'x', Command::LeaveArea}}) {
    SCOPED_TRACE(c.keyAfterPause);
    ResetHeadless();
    long slept = HeadlessSleptMs();
    int beeps = HeadlessBeeps();
    if (c.keyAfterPause == 'x') StuffKey(K_ESC);  // 'x' only removes the box; ESC then leaves
    StuffKey(c.keyAfterPause);
    StuffKey(K_ENTER);
    HeadlessPushKey('q');  // typed during the pause
    EXPECT_EQ(Visit(12), c.code);
    EXPECT_GE(HeadlessSleptMs() - slept, 1000);
    EXPECT_EQ(HeadlessBeeps() - beeps, 1);
    EXPECT_EQ(HeadlessKeysLeft(), 0u);
    EXPECT_FALSE(ScreenShows("End of messages in this area!"));
  }
}

TEST_F(VisitTest, LeftOnTheFirstMessageBeepsAndStays) {
  HeadlessPushKey(K_LEFT);
  HeadlessPushKey(K_ESC);
  EXPECT_EQ(Visit(1), Command::LeaveArea);
  EXPECT_EQ(HeadlessBeeps(), 1);
  EXPECT_NE(Subject().find("Welcome to the test echo"), std::string::npos);
  EXPECT_EQ(ReadSquishLastread(base), 1u);
}

TEST_F(VisitTest, FirstAndLastMessage) {
  HeadlessPushKey(K_CTRL_END);
  HeadlessPushKey(K_ESC);
  EXPECT_EQ(Visit(3), Command::LeaveArea);
  EXPECT_EQ(ReadSquishLastread(base), 12u);
  HeadlessPushKey(K_CTRL_HOME);
  HeadlessPushKey(K_ESC);
  EXPECT_EQ(Visit(9), Command::LeaveArea);
  EXPECT_EQ(ReadSquishLastread(base), 1u);
}

TEST_F(VisitTest, ReplyLinkBackAndSingleReplyForward) {
  // Message 6 answers 5; 5 has the one reply 6; 7 has no links.
  for (int key : std::initializer_list<int>{K_CTRL_LEFT, K_ESC}) HeadlessPushKey(key);
  EXPECT_EQ(Visit(6), Command::LeaveArea);
  EXPECT_EQ(ReadSquishLastread(base), 5u);
  for (int key : std::initializer_list<int>{K_CTRL_RIGHT, K_ESC}) HeadlessPushKey(key);
  EXPECT_EQ(Visit(5), Command::LeaveArea);
  EXPECT_EQ(ReadSquishLastread(base), 6u);
  for (int key : std::initializer_list<int>{K_CTRL_LEFT, K_CTRL_RIGHT, K_ESC}) HeadlessPushKey(key);
  EXPECT_EQ(Visit(7), Command::LeaveArea);
  EXPECT_EQ(ReadSquishLastread(base), 7u);
  EXPECT_EQ(HeadlessBeeps(), 0);
}

TEST_F(VisitTest, DeletingTheLastOfSeveralShowsTheNewLast) {
  ASSERT_TRUE(settings.flags & CONFIRM_DELETE);
  for (int key : std::initializer_list<int>{'d', 'n', 'd', 'y', K_ESC}) HeadlessPushKey(key);
  EXPECT_EQ(Visit(12), Command::LeaveArea);
  EXPECT_EQ(area.msgCount, 11);
  EXPECT_EQ(area.highMsg, 11);
  EXPECT_NE(Subject().find("Subject of exactly seventy-one"), std::string::npos);
  EXPECT_EQ(ReadSquishLastread(base), 11u);
}

TEST_F(VisitTest, DeletingWithoutConfirmation) {
  settings.flags &= ~CONFIRM_DELETE;
  for (int key : std::initializer_list<int>{K_DEL, K_ESC}) HeadlessPushKey(key);
  EXPECT_EQ(Visit(3), Command::LeaveArea);
  EXPECT_EQ(area.msgCount, 11);
  // The successor of the deleted message is shown.
  EXPECT_NE(Subject().find("Read and private"), std::string::npos);
}

TEST_F(VisitTest, DeletingTheOnlyMessageLeavesTheArea) {
  std::string only = dir / "only";
  ASSERT_TRUE(WriteSquishBase(only, NumberedMessages(1)));
  Area one = SquishArea(only);
  for (int key : std::initializer_list<int>{K_ALT_D, 'y'}) HeadlessPushKey(key);
  EXPECT_EQ(RunAreaVisit(&one), Command::LeaveArea);
  EXPECT_EQ(one.msgCount, 0);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

TEST_F(VisitTest, GotoJumpsToATypedNumberOfAtMostFourDigits) {
  std::string big = dir / "big";
  ASSERT_TRUE(WriteSquishBase(big, NumberedMessages(750)));
  Area many = SquishArea(big);
  struct Case {
    const char* keys;
    const char* shown;
  };
  const Case cases[] = {
      {"742\r", "Message 742"},
      // the fifth digit is not taken: Backspace then removes the fourth
      {"74259\b\r", "Message 742"},
      // a number that does not exist leaves the reader where it was
      {"7429\r", "Message 10"},
      {"5\x1b", "Message 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ResetHeadless();
    HeadlessPushText(c.keys);
    HeadlessPushKey(K_ESC);
    WriteSquishLastread(big, 10);
    EXPECT_EQ(RunAreaVisit(&many), Command::LeaveArea);
    EXPECT_NE(ScreenRowText(3).find(std::string(c.shown) + " "), std::string::npos);
    EXPECT_EQ(HeadlessKeysLeft(), 0u);
  }
}

TEST_F(VisitTest, GotoTakesNumbersUpToTheAreasHigh) {
  // A *.MSG area whose highest file is 14976: five digits are typed.
  std::string msgs = dir / "msgs";
  CopyTestData("fixtures/msg/gaps", msgs);
  ASSERT_EQ(rename((msgs + "/8.msg").c_str(), (msgs + "/14976.msg").c_str()), 0);
  Area area;
  area.path = msgs;
  area.baseType = MSGTYPE_SDM | MSGTYPE_ECHO;
  area.kind = AREA_ECHOMAIL;
  std::string status;
  HeadlessOnKeyRead([&] { status = ScreenRowText(24); });
  HeadlessPushText("14976\r");
  HeadlessPushKey(K_ESC);
  EXPECT_EQ(RunAreaVisit(&area), Command::LeaveArea);
  EXPECT_NE(status.find("Current: 14976"), std::string::npos) << status;
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

TEST_F(VisitTest, RepliesForwardListsTheRepliesThatStillExist) {
  std::string thread = dir / "thread";
  std::vector<TestMessage> messages(4);
  messages[0].subject = "Root";
  for (int i = 1; i < 4; ++i) {
    messages[i].subject = "Reply " + std::to_string(i);
    messages[i].from = "Replier " + std::to_string(i);
    messages[i].replyTo = 1;
  }
  ASSERT_TRUE(WriteSquishBase(thread, messages));
  {
    MSGA* h = MsgOpenArea(thread.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(MsgKillMsg(h, 2), 0);  // the first reply vanishes; the root keeps its id
    MsgCloseArea(h);
  }
  Area t = SquishArea(thread);
  struct Case {
    std::vector<int> keys;
    const char* shown;
  };
  const Case cases[] = {
      {{K_CTRL_RIGHT, K_ENTER}, "Reply 2"},
      // two entries only: Down twice stays on the second
      {{K_CTRL_RIGHT, K_DOWN, K_DOWN, K_ENTER}, "Reply 3"},
      {{K_CTRL_RIGHT, K_ESC}, "Root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ResetHeadless();
    for (int key : c.keys) HeadlessPushKey(key);
    HeadlessPushKey(K_ESC);
    WriteSquishLastread(thread, 1);
    EXPECT_EQ(RunAreaVisit(&t), Command::LeaveArea);
    EXPECT_NE(ScreenRowText(3).find(std::string("Subj : ") + c.shown + " "), std::string::npos);
  }
}

TEST_F(VisitTest, MarkUnreceivedClearsTheReadBitOnDisk) {
  for (int key : std::initializer_list<int>{21, K_ESC}) HeadlessPushKey(key);
  EXPECT_EQ(Visit(4), Command::LeaveArea);
  MSGA* h = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_NE(h, nullptr);
  MSGH* m = MsgOpenMsg(h, MOPEN_READ, 4);
  ASSERT_NE(m, nullptr);
  XMSG x;
  ASSERT_GE(MsgReadMsg(m, &x, 0, 0, nullptr, 0, nullptr), 0);
  EXPECT_EQ(x.attr & MSGREAD, 0u);
  EXPECT_NE(x.attr & MSGPRIVATE, 0u);
  MsgCloseMsg(m);
  MsgCloseArea(h);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

TEST_F(VisitTest, UnusableAreas) {
  // An area that cannot be opened or created: the error waits for a key.
  Area missing = SquishArea(dir / "no/such/dir/base");
  HeadlessPushKey('x');
  EXPECT_EQ(RunAreaVisit(&missing), Command::None);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);

  // An empty area shows its screen; any key but ESC looks again, still empty.
  std::string empty = dir / "empty";
  CopyTestData("fixtures/squish/empty.sqd", empty + ".sqd");
  CopyTestData("fixtures/squish/empty.sqi", empty + ".sqi");
  Area e = SquishArea(empty);
  for (int key : std::initializer_list<int>{K_ESC, 'x'}) {
    ResetHeadless();
    HeadlessPushKey(key);
    EXPECT_EQ(RunAreaVisit(&e), Command::None);
    EXPECT_EQ(ScreenRowText(12).substr(25, 12), "No Messages!");
    EXPECT_EQ(ScreenRowText(14).substr(25, 31), "Press ALT-E to enter a message.");
    EXPECT_EQ(ScreenAttrAt(12, 25), 3);
    EXPECT_EQ(HeadlessKeysLeft(), 0u);
  }
  EXPECT_EQ(ReadFile(empty + ".sql"), "");  // an aborted start stores no pointer
}

TEST_F(VisitTest, AnAreaThatShrankGetsItsIndexCutUnlessAnotherProgramHoldsIt) {
  // Ten messages, and two vacated records left at the end of the index.
  CopyTestData("fixtures/squish/echo-killed.sqd", base + ".sqd");
  CopyTestData("fixtures/squish/echo-killed.sqi", base + ".sqi");
  const std::string original = ReadFile(base + ".sqi");
  ASSERT_EQ(original.size(), 144u);
  for (bool busy : {true, false}) {
    SCOPED_TRACE(busy);
    ResetHeadless();
    area.highMsg = 12;  // as the direct count saw it
    int fd = -1;
    if (busy) {
      fd = open((base + ".sqd").c_str(), O_RDWR);
      ASSERT_GE(fd, 0);
      struct flock fl = {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_len = 1;
      ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
    }
    const long slept = HeadlessSleptMs();
    HeadlessPushKey(K_ESC);
    EXPECT_EQ(Visit(3), Command::LeaveArea);
    if (busy) {
      EXPECT_GE(HeadlessSleptMs() - slept, 1000) << "a one-second notice";
      EXPECT_EQ(ReadFile(base + ".sqi"), original);
      close(fd);
    } else {
      EXPECT_EQ(HeadlessSleptMs() - slept, 0);
      EXPECT_EQ(ReadFile(base + ".sqi").substr(120), std::string(24, '\0'));
      EXPECT_EQ(ReadFile(base + ".sqi").substr(0, 120), original.substr(0, 120));
    }
    EXPECT_EQ(area.highMsg, 10);
  }
}

// The commands the reader hands on, answered as the dispatcher answers a
// screen that comes back to the message (the dispatcher's tests run them).
std::vector<Command> handed;
Command ShowAgainAfter(CommandRecord& record) {
  handed.push_back(record.command);
  return Command::ShowAgain;
}

TEST_F(VisitTest, GreetingsKeyGoesToTheDispatcherAndBackToTheMessage) {
  handed.clear();
  InstallDispatcher(ShowAgainAfter);
  HeadlessPushKey('h');
  HeadlessPushKey(K_ESC);
  EXPECT_EQ(Visit(7), Command::LeaveArea);
  InstallDispatcher(nullptr);
  EXPECT_EQ(handed, std::vector<Command>{Command::Greetings});
  EXPECT_EQ(ReadSquishLastread(base), 7u);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

}  // namespace

namespace {

TEST_F(VisitTest, FailedLoadsStepOnFromTheMessageShown) {
  // Caught in the middle of another program's batch: messages 13 and 14 are
  // in the header but not yet in the index, so they cannot be loaded by number.
  CopyTestData("fixtures/squish/echo-midbatch.sqd", base + ".sqd");
  CopyTestData("fixtures/squish/echo-midbatch.sqi", base + ".sqi");
  // From message 1, Ctrl-End fails on 14 and steps back the way it went,
  // past 13, to 12, the last message that can be read.
  HeadlessPushKey(K_CTRL_END);
  HeadlessPushKey(K_ESC);
  EXPECT_EQ(Visit(1), Command::LeaveArea);
  EXPECT_NE(Subject().find("Date from the last century"), std::string::npos) << ScreenText();
  EXPECT_EQ(ReadSquishLastread(base), 12u);
  // From message 11, Enter shows 12; the next Enter finds nothing readable
  // after it: the visit ends with a box that waits for a key, and the
  // lastread names the message shown last.
  bool boxShown = false;
  HeadlessOnKeyRead([&] { boxShown = boxShown || ScreenShows("Errors, exiting area"); });
  for (int key : std::initializer_list<int>{K_ENTER, K_ENTER, 'x'}) HeadlessPushKey(key);
  settings.flags &= ~END_OF_AREA_MENU;
  EXPECT_EQ(Visit(11), Command::None);
  EXPECT_TRUE(boxShown);
  EXPECT_EQ(ReadSquishLastread(base), 12u);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
  HeadlessOnKeyRead(nullptr);
}

TEST_F(VisitTest, NothingReadableEndsTheVisitWithoutStoringTheLastread) {
  // Every frame of the data file destroyed, the index intact: forward from
  // the lastread message and back from it, nothing can be shown.
  std::string sqd = ReadFile(base + ".sqd");
  for (size_t i = 256; i < sqd.size(); ++i) sqd[i] = '\xEE';
  WriteFile(base + ".sqd", sqd);
  WriteSquishLastread(base, 3);
  HeadlessPushKey(K_ENTER);  // for the box
  EXPECT_EQ(RunAreaVisit(&area), Command::None);
  EXPECT_EQ(ReadSquishLastread(base), 3u);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
  EXPECT_EQ(HeadlessBeeps(), 0);
}

}  // namespace

namespace {

TEST(VisitMsgArea, WalksAMsgDirectoryAcrossItsGaps) {
  ResetHeadless();
  MINF minf;
  MsgOpenApi(&minf);
  startInListMode = true;
  TempDir dir;
  std::string path = dir / "gaps";
  mkdir(path.c_str(), 0755);
  for (const char* n : {"1", "2", "4", "6", "7", "8"})
    CopyTestData(std::string("fixtures/msg/gaps/") + n + ".msg", path + "/" + n + ".msg");
  WriteFile(path + "/lastread", std::string("\x04\x00", 2));
  Area area;
  area.path = path;
  area.description = "Gap echo";
  area.baseType = MSGTYPE_SDM | MSGTYPE_ECHO;

  struct Case {
    std::vector<int> keys;
    const char* status;
    std::string lastread;
  };
  // Start at the lastread message and step over the holes both ways.
  const Case cases[] = {
      {{}, "Current:     4, high:     8", std::string("\x04\x00", 2)},
      {{K_ENTER}, "Current:     6, high:     8", std::string("\x06\x00", 2)},
      {{K_ENTER, K_LEFT, K_LEFT}, "Current:     2, high:     8", std::string("\x02\x00", 2)},
      {{K_CTRL_END, K_LEFT}, "Current:     7, high:     8", std::string("\x07\x00", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    WriteFile(path + "/lastread", std::string("\x04\x00", 2));
    for (int key : c.keys) HeadlessPushKey(key);
    HeadlessPushKey(K_ESC);
    EXPECT_EQ(RunAreaVisit(&area), Command::LeaveArea);
    EXPECT_NE(ScreenRowText(24).find(c.status), std::string::npos) << ScreenRowText(24);
    EXPECT_EQ(ReadFile(path + "/lastread"), c.lastread);
  }
}

}  // namespace

namespace {

TEST_F(VisitTest, ALeaveRequestWhileABoxIsOpenLeavesWithTheLastreadOfTheMessageShown) {
  // A hang-up while the delete question waits: the box answers no, nothing
  // is deleted, and the visit ends storing message 4.
  settings.flags |= CONFIRM_DELETE | CONFIRM_EXIT;
  MSGA* h = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_NE(h, nullptr);
  dword before = h->num_msg;
  MsgCloseArea(h);
  int reads = 0;
  HeadlessOnKeyRead([&] {
    // The hang-up comes while 'd' is read, before the question reads its key.
    if (++reads == 2) RequestLeave(SIGHUP);
  });
  HeadlessPushKey(K_ENTER);
  HeadlessPushKey('d');
  HeadlessPushKey('y');  // never read: the request comes first
  // The question takes the leave key, the reader the Esc after it: the visit
  // ends either way with its place stored, and the area list leaves next.
  Command end = Visit(3);
  EXPECT_TRUE(end == Command::Quit || end == Command::LeaveArea) << (int)end;
  EXPECT_EQ(ReadSquishLastread(base), 4u);
  EXPECT_EQ(HeadlessKeysLeft(), 1u);
  h = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->num_msg, before) << "nothing was deleted";
  MsgCloseArea(h);
  ResetHeadless();
}

}  // namespace

namespace {

TEST(VisitMissingDirectory, AMistypedPathCreatesNothing) {
  TempDir dir;
  ResetHeadless();
  MINF minf;
  MsgOpenApi(&minf);
  struct Case {
    word type;
    std::string path;
  };
  for (const Case& c : {Case{MSGTYPE_SQUISH, dir / "nonexistent/dir/base"},
                        Case{MSGTYPE_SDM, dir / "nonexistent/dir/netmail"}}) {
    Area area = SquishArea(c.path);
    area.baseType = c.type;
    bool boxShown = false;
    HeadlessOnKeyRead([&] { boxShown = boxShown || ScreenShows("Error opening area."); });
    HeadlessPushKey(K_ESC);
    EXPECT_EQ(RunAreaVisit(&area), Command::None);
    EXPECT_TRUE(boxShown) << c.path;
    EXPECT_FALSE(std::filesystem::exists(dir / "nonexistent")) << c.path;
    HeadlessOnKeyRead(nullptr);
  }
}

}  // namespace

namespace {

TEST_F(VisitTest, StatusLineHighFollowsMessagesTossedDuringTheVisit) {
  // At the first key another program adds three messages to the open area.
  bool tossed = false;
  HeadlessOnKeyRead([&] {
    if (tossed) return;
    tossed = true;
    MSGA* other = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    ASSERT_NE(other, nullptr);
    for (int i = 0; i < 3; ++i) {
      MSGH* msg = MsgOpenMsg(other, MOPEN_CREATE, 0);
      ASSERT_NE(msg, nullptr);
      XMSG x;
      std::strcpy(x.from, "Tosser");
      std::strcpy(x.to, "All");
      std::strcpy(x.subj, "Tossed");
      const char body[] = "Tossed while read.\r";
      ASSERT_EQ(MsgWriteMsg(msg, 0, &x, body, sizeof body, sizeof body, 0, nullptr), 0);
      MsgCloseMsg(msg);
    }
    MsgCloseArea(other);
  });
  for (int key : std::initializer_list<int>{K_RIGHT, K_ESC}) HeadlessPushKey(key);
  EXPECT_EQ(Visit(5), Command::LeaveArea);
  EXPECT_NE(ScreenRowText(24).find("Current:     6, high:    15"), std::string::npos) << ScreenRowText(24);
  HeadlessOnKeyRead(nullptr);
}

}  // namespace

namespace {

TEST_F(VisitTest, ALongRunOfUnreadableMessagesIsSteppedOverWithABoxForTheFirstFew) {
  // Frames of messages 2 to 9 destroyed: Right from 1 shows a box of a
  // second for each of 2..7, steps over 8 and 9 without one and shows 10.
  std::string sqd = ReadFile(base + ".sqd"), sqi = ReadFile(base + ".sqi");
  for (int n = 2; n <= 9; ++n) {
    size_t ofs = (uint8_t)sqi[(n - 1) * 12] | (uint8_t)sqi[(n - 1) * 12 + 1] << 8 | (uint8_t)sqi[(n - 1) * 12 + 2] << 16;
    sqd[ofs] = 'X';  // the frame's id
  }
  WriteFile(base + ".sqd", sqd);
  HeadlessOnKeyRead(nullptr);
  long slept = HeadlessSleptMs();
  for (int key : std::initializer_list<int>{K_RIGHT, K_ESC}) HeadlessPushKey(key);
  EXPECT_EQ(Visit(1), Command::LeaveArea);
  EXPECT_EQ(HeadlessSleptMs() - slept, 6000);
  EXPECT_NE(Subject().find("A long message"), std::string::npos) << ScreenText();
  EXPECT_EQ(ReadSquishLastread(base), 10u);
}

}  // namespace
