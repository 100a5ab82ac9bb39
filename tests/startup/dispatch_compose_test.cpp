// The reader's writing keys through the visit and the installed dispatcher,
// with a real editor child process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "areas/areas.h"
#include "compose/compose.h"
#include "reader/reader.h"
#include "screen/screen.h"
#include "startup/startup.h"
#include "support/load_support.h"
#include "support/squish_packer.h"
#include "support/test_support.h"

namespace {

// Feeds queued keys to an area visit, or a command record straight to the dispatcher, and checks
// what ends up in the Squish base, the settings and on the screen. SetUp installs the dispatcher
// and a shell script as the editor, so messages get written without a user. Keys must be queued
// before the call that reads them, and each test ends by checking that none are left over, which
// catches a prompt that was skipped.
struct DispatchComposeTest : ::testing::Test {
  TempDir dir;
  Area area;
  void SetUp() override {
    ResetHeadless();
    MINF minf;
    minf.def_zone = 2;
    MsgOpenApi(&minf);
    startInListMode = true;
    settings.homeDir = dir.path;
    settings.names[0].name = "Kelp Sysop";
    settings.akas[0] = NETADDR{2, 250, 100, 0};
    std::string editor = dir / "editor.sh";
    // Puts one line in front of the text it is given, so a test can tell that the editor ran and
    // how often. It writes to a second file and renames it, because redirecting onto the file
    // being read would empty it first.
    WriteFile(editor, "#!/bin/sh\n{ printf 'Written here.\\n'; cat \"$1\"; } > \"$1.new\" && mv \"$1.new\" \"$1\"\n");
    chmod(editor.c_str(), 0755);
    settings.editor = editor;
    area = MakeArea(dir / "echo", MSGTYPE_SQUISH, AREA_ECHOMAIL);
    InstallDispatcher(DispatchCommand);
  }
  // Opens the base afresh, so it counts what was really stored. A base that cannot be opened
  // counts as 0.
  dword Count() {
    MSGA* handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    dword n = handle ? handle->num_msg : 0;
    if (handle) MsgCloseArea(handle);
    return n;
  }
  // Three Enters take the header fields as they stand or as just typed.
  void HeaderKeys() {
    for (int k : {K_ENTER, K_ENTER, K_ENTER}) HeadlessPushKey(k);
  }
};

TEST_F(DispatchComposeTest, EmptyAreaTakesANewMessage) {
  // Opening with MSGAREA_CRIFNEC and closing at once leaves an existing base with no messages in
  // it.
  MsgCloseArea(MsgOpenArea(area.path.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH));
  HeadlessPushKey(K_ALT_E);
  HeadlessPushText("All");
  HeaderKeys();
  HeadlessPushKey(K_ESC);  // the visit goes on to the new message; leave it
  EXPECT_EQ(RunAreaVisit(&area), Command::LeaveArea);
  EXPECT_EQ(Count(), 1u);
  EXPECT_EQ(area.mailEntered, 1);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

TEST_F(DispatchComposeTest, ReplyComesBackToTheAnsweredMessage) {
  ASSERT_TRUE(WriteBase(area.path, {Stored("All", "One\r"), Stored("All", "Two\r"), Stored("All", "Three\r")}));
  std::string status;
  // Overwritten at every key read, so after the visit it holds the bottom row as it was when the
  // final ESC was read.
  HeadlessOnKeyRead([&] { status = ScreenRowText(24); });
  HeadlessPushKey(K_ENTER);  // message 2
  HeadlessPushKey('r');
  HeaderKeys();
  HeadlessPushKey(K_ESC);
  EXPECT_EQ(RunAreaVisit(&area), Command::LeaveArea);
  // The reply was appended as number 4, yet the reader is back at 2.
  EXPECT_NE(status.find("Current:     2, high:     4"), std::string::npos) << status;
  MSGA* handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  // Reply links are stored as uids, so the message numbers are converted before they are compared.
  EXPECT_EQ(StoredHeader(handle, 2).replies[0], MsgMsgnToUid(handle, 4));
  EXPECT_EQ(StoredHeader(handle, 4).replyto, MsgMsgnToUid(handle, 2));
  MsgCloseArea(handle);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

TEST_F(DispatchComposeTest, ChangeKeysRewriteTheShownMessage) {
  ASSERT_TRUE(WriteBase(area.path, {Stored("All", "One\r--- x\r * Origin: o (2:250/100)\r")}));
  HeadlessPushKey(K_BACKSPACE);
  // Empties the field first; otherwise the name would be added to the "All" already there.
  HeadlessPushKey(K_CTRL_Y);
  HeadlessPushText("Someone Else");
  HeaderKeys();
  HeadlessPushKey('c');
  HeaderKeys();
  HeadlessPushKey(K_ESC);
  EXPECT_EQ(RunAreaVisit(&area), Command::LeaveArea);
  EXPECT_NE(ScreenText().find("Someone Else"), std::string::npos) << "the changed message is shown again";
  MSGA* handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_EQ(handle->num_msg, 1u);
  MSGH* msg = MsgOpenMsg(handle, MOPEN_READ, 1);
  std::string body((size_t)MsgGetTextLen(msg), '\0');
  XMSG header;
  MsgReadMsg(msg, &header, 0, (dword)body.size(), body.data(), 0, nullptr);
  MsgCloseMsg(msg);
  MsgCloseArea(handle);
  EXPECT_STREQ(header.to, "Someone Else");
  // The editor's line appears once although two change commands ran: only 'c' passed the text
  // through the editor. The tear and origin lines are neither doubled nor replaced.
  EXPECT_EQ(std::string(body.c_str()), "Written here.\rOne\r--- x\r * Origin: o (2:250/100)\r");
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

TEST_F(DispatchComposeTest, ResizeWhileReplyingRepaintsTheReaderUnderneath) {
  area.kind = AREA_NETMAIL;
  settings.killOriginal = 2;  // a question after the editor: a key read there
  ASSERT_TRUE(WriteBase(area.path, {Stored("All", "One\r")}));
  HeadlessPushKey('t');
  HeadlessPushResize(40, 132);  // the terminal changes while the question is up
  // Declines the question, so the original stays and the count below is 2.
  HeadlessPushKey('n');
  HeadlessPushResize(25, 80);
  HeadlessPushKey(K_ESC);
  EXPECT_EQ(RunAreaVisit(&area), Command::LeaveArea);
  EXPECT_EQ(Count(), 2u);
  EXPECT_EQ(screenCols, 80);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

}  // namespace

namespace {

TEST_F(DispatchComposeTest, PlaceAfterWritingFollowsTheShownMessageThroughARenumbering) {
  // "Frank Empty" (uid 8) is shown; while the header is entered a packer
  // purges uids 2 and 4 and renumbers: he becomes uid 6, and uid 8 names
  // "Grace Long". The reader must come back to him and store his new uid.
  for (int key : std::vector<int>{'r', K_ALT_E}) {
    SCOPED_TRACE(key == 'r' ? "reply" : "new message");
    TempDir here;
    area = MakeArea(CopySquishFixture(here, "echo"), MSGTYPE_SQUISH, AREA_ECHOMAIL);
    // The lastread file holds the uid as four bytes, lowest first: 8, which makes the visit start
    // at Frank.
    WriteFile(area.path + ".sql", std::string("\x08\0\0\0", 4));
    bool packed = false;
    int reads = 0;
    std::string shownAfter;
    std::string path = area.path;
    HeadlessOnKeyRead([&] {
      // The first read is the reader's own and the second falls in the header, so the base is
      // packed while the message is being entered.
      if (!packed && ++reads == 2)
        packed = PackSquishBase(path, [](UMSGID u) { return u != 2 && u != 4; });
      if (packed) shownAfter = ScreenText();
    });
    HeadlessPushKey(key);
    if (key == K_ALT_E) HeadlessPushText("All");
    HeaderKeys();
    HeadlessPushKey(K_ESC);
    EXPECT_EQ(RunAreaVisit(&area), Command::LeaveArea);
    EXPECT_TRUE(packed);
    EXPECT_NE(shownAfter.find("Frank Empty"), std::string::npos) << shownAfter;
    // Two uids below 8 were purged, so 8 became 6.
    EXPECT_EQ(SquishLastreadSlot(area.path), 6u);
    EXPECT_EQ(HeadlessKeysLeft(), 0u);
  }
}

TEST_F(DispatchComposeTest, PickListsChooseTheCurrentNameAndAddress) {
  settings.names[1].name = "Other Name";
  settings.akas[1] = {2, 250, 100, 1};
  settings.akas[2] = {1, 10, 20, 0};
  currentNameIndex = 0;
  currentAkaIndex = 0;
  CommandRecord record;
  record.area = &area;
  // Calls the dispatcher without a visit, so the record needs only its area and command. Both pick
  // lists must answer KeepReading, also after ESC.
  auto pick = [&](Command command, std::vector<int> keys) {
    for (int k : keys) HeadlessPushKey(k);
    record.command = command;
    EXPECT_EQ(DispatchCommand(record), Command::KeepReading);
  };
  // Two steps down from index 0 give index 2.
  pick(Command::PickAka, {K_DOWN, K_DOWN, K_ENTER});
  pick(Command::PickName, {K_DOWN, K_ENTER});
  EXPECT_EQ(currentAkaIndex, 2);
  EXPECT_EQ(currentNameIndex, 1);
  // ESC in a pick list changes nothing.
  pick(Command::PickAka, {K_ESC});
  pick(Command::PickName, {K_ESC});
  EXPECT_EQ(currentAkaIndex, 2);
  EXPECT_EQ(currentNameIndex, 1);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

TEST_F(DispatchComposeTest, GreetingsStoreTheAreasTextsAndShowTheMessageAgain) {
  CommandRecord record;
  record.area = &area;
  record.command = Command::Greetings;
  // Five empty entries: four end up as lines of the .sqt file and one in the .sqo file.
  for (int i = 0; i < 5; ++i) HeadlessPushKey(K_ENTER);
  EXPECT_EQ(DispatchCommand(record), Command::ShowAgain);
  EXPECT_EQ(ReadFile(area.path + ".sqt"), "\n\n\n\n");
  EXPECT_EQ(ReadFile(area.path + ".sqo"), "\n");
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

}  // namespace
