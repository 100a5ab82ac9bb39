// The maintenance menu and the shell: the built-in operations with their
// report, configured commands with the area's path and tag quoted, the
// area opened again afterwards, and the screen as it was before.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/headless.h"
#include "screen/screen.h"
#include "store/store.h"
#include "support/load_support.h"
#include "tools/tools.h"

namespace {

// What a child prints on the terminal: the test's own output, caught in a
// file while the command runs.
struct CapturedOutput {
  std::string path;
  int saved = -1;
  // The redirection is made on descriptor 1, so that child processes inherit it. The flush before
  // it sends text already buffered to the old output, not into the file.
  explicit CapturedOutput(const std::string& file) : path(file) {
    fflush(stdout);
    saved = dup(1);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    close(fd);
  }
  // Puts the old output back and returns what the file caught. saved turns -1, so a second call,
  // such as the destructor's, only reads the file again.
  std::string Text() {
    fflush(stdout);
    if (saved >= 0) dup2(saved, 1), close(saved), saved = -1;
    return ReadFile(path);
  }
  // Restores the output also when a failed ASSERT leaves the test early.
  ~CapturedOutput() { Text(); }
};

// An area on a copy of a Squish fixture, with the text of the screen at each key read added to
// seen. Boxes are gone from the screen when MaintainArea returns, so the tests look for their text
// there.
struct MaintainTest : ::testing::Test {
  TempDir dir;
  Area area;
  std::string seen;
  void SetUp() override {
    ResetHeadless();
    MINF minf;
    MsgOpenApi(&minf);
    CopySquishFixture(dir, "echo-killed");
    area = MakeArea(dir / "echo-killed", MSGTYPE_SQUISH, AREA_ECHOMAIL);
    // The apostrophe puts the shell quoting to work wherever a command takes %t.
    area.tag = "IT'S.AREA";
    HeadlessOnKeyRead([this] { seen += ScreenText(); });
  }
};

// Each argument is put in single quotes, and an apostrophe closes them, follows escaped and opens
// them again. A command without %p and %t gets the path at its end; %% gives one percent sign.
TEST(MaintenanceCommand, PathAndTagAreQuotedForTheShell) {
  Area a;
  a.path = "/fido/it's here";
  a.tag = "A;B";
  EXPECT_EQ(MaintenanceCommandLine("sqpack", &a), "sqpack '/fido/it'\\''s here'");
  EXPECT_EQ(MaintenanceCommandLine("pack -t %t %p -x 100%%", &a), "pack -t 'A;B' '/fido/it'\\''s here' -x 100%");
}

TEST_F(MaintainTest, BuiltInPackReportsAndTheVisitGoesOnWithANewHandle) {
  AreaHandle handle{MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH)};
  ASSERT_NE(handle, nullptr);
  PrintAt(3, 3, 7, "before");
  std::string before = ScreenText();
  HeadlessPushKey(K_ENTER);  // the first entry: pack
  HeadlessPushKey(' ');      // back to Kelpo
  EXPECT_EQ(MaintainArea(&area, handle, 5), MaintainResult::GoOn);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->num_msg, 10u);
  EXPECT_NE(seen.find("Pack done: 10 messages kept"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Press any key to return to Kelpo"), std::string::npos);
  EXPECT_EQ(ScreenText(), before);
  EXPECT_EQ(ReadLastread(&area), 5u);
  handle.reset();

  // Inspect reads without changing anything.
  std::string sqd = ReadFile(area.path + ".sqd");
  handle.reset(MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH));
  // Three steps down from pack is inspect; the space closes its report.
  for (int k : {K_DOWN, K_DOWN, K_DOWN, K_ENTER, (int)' '}) HeadlessPushKey(k);
  // Drops the text of the pack, so that the matches below come from the inspection.
  seen.clear();
  EXPECT_EQ(MaintainArea(&area, handle, 5), MaintainResult::GoOn);
  EXPECT_NE(seen.find("Messages: 10 (the chain reaches 10)"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Index: matches the chain"), std::string::npos);
  EXPECT_EQ(ReadFile(area.path + ".sqd"), sqd);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

TEST_F(MaintainTest, AJamAreaIsPackedAndInspectedByTheSameMenu) {
  CopyJamBase("echo-deleted", dir.path);
  Area jam = MakeArea(dir / "echo-deleted", MSGTYPE_JAM | MSGTYPE_ECHO, AREA_ECHOMAIL);
  jam.tag = "JAM.AREA";
  StartUpSettings().names[0].name = "Test Sysop";
  AreaHandle handle{MsgOpenArea(jam.path.c_str(), MSGAREA_NORMAL, jam.baseType)};
  ASSERT_NE(handle, nullptr);
  // Inspecting comes before packing, while the 2 deleted messages are still in the base.
  for (int k : {K_DOWN, K_DOWN, K_DOWN, K_ENTER, (int)' '}) HeadlessPushKey(k);  // inspect
  EXPECT_EQ(MaintainArea(&jam, handle, 5), MaintainResult::GoOn);
  EXPECT_NE(seen.find("Messages: 3 (the header says 3)"), std::string::npos) << seen;
  EXPECT_NE(seen.find("2 deleted messages"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Index: matches the headers"), std::string::npos) << seen;
  seen.clear();
  HeadlessPushKey(K_ENTER);  // pack
  HeadlessPushKey(' ');
  EXPECT_EQ(MaintainArea(&jam, handle, 5), MaintainResult::GoOn);
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(seen.find("Pack done: 3 messages kept"), std::string::npos) << seen;
  EXPECT_EQ(handle->num_msg, 3u);
  // The third message left keeps uid 5 after the pack, so a lastread of 5 still names it.
  EXPECT_EQ(MsgMsgnToUid(handle.get(), 3), 5u) << "numbers stay";
  EXPECT_EQ(ReadLastread(&jam), 5u);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

TEST_F(MaintainTest, ABusyAreaIsSaidAndEscDoesNothing) {
  MSGA* other = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  // The lock on this second handle plays the other program: the same base can still be opened, but
  // not packed.
  ASSERT_EQ(MsgLock(other), 0);
  AreaHandle handle{MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH)};
  MSGA* was = handle.get();
  // Esc leaves the menu before the area is closed, so even the pointer is unchanged.
  HeadlessPushKey(K_ESC);
  EXPECT_EQ(MaintainArea(&area, handle, 1), MaintainResult::GoOn);
  EXPECT_EQ(handle.get(), was);
  HeadlessPushKey(K_ENTER);
  HeadlessPushKey(' ');
  EXPECT_EQ(MaintainArea(&area, handle, 1), MaintainResult::GoOn);
  EXPECT_NE(seen.find("in use by another program"), std::string::npos) << seen;
  handle.reset();
  MsgUnlock(other);
  MsgCloseArea(other);
}

TEST_F(MaintainTest, AConfiguredCommandRunsAndAnEmptiedAreaIsLeft) {
  // The tool empties the area, as a pack that purges everything would.
  std::string log = dir / "args";
  // printf ends every argument with a bar, so the log shows where each one stopped. In %p.sqd the
  // shell joins the quoted path and the extension to one word.
  StartUpSettings().packCommand = "printf '%s|' %t %p > " + ShellQuote(log) + "; rm -f %p.sqd %p.sqi; true";
  AreaHandle handle{MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH)};
  int reads = 0;
  HeadlessOnKeyRead([&] { ++reads; });
  HeadlessPushKey(K_ENTER);
  CapturedOutput out(dir / "out");
  EXPECT_EQ(MaintainArea(&area, handle, 3), MaintainResult::LeaveArea);
  // Ends the capture before the checks below, so that their failure messages reach the real
  // output.
  std::string printed = out.Text();
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(ReadFile(log), "IT'S.AREA|" + area.path + "|");
  EXPECT_NE(printed.find("The command ended with exit status 0.\nPress Enter to return to Kelpo"), std::string::npos)
      << printed;
  EXPECT_EQ(reads, 1) << "the menu; the tool's own prompt is the only one after it";
  StartUpSettings().packCommand.clear();
}

// A tag from a tosser's auto-created area line, a path with the same
// quote: a login shell of another syntax must not read the quoting.
TEST_F(MaintainTest, ACommandRunsUnderShWhateverTheLoginShell) {
  if (access("/usr/bin/fish", X_OK) != 0) {
    // Under CI a missing fish fails the test, so that it cannot be skipped unnoticed.
    if (getenv("KELPO_CI")) FAIL() << "fish is missing";
    GTEST_SKIP() << "fish is not installed";
  }
  // In sh a backslash inside single quotes is plain text, in fish it escapes a quote. The quoted
  // tag starts with 'x\'\''; which sh reads as x\'; while fish closes the string before the
  // semicolon and would run the touch.
  std::string hostile = "x\\'; touch " + (dir / "PWNED") + "; echo \\'";
  // A directory name cannot hold a slash, so this touch has to name a relative file.
  std::string sub = dir / "it\\'s; touch PWNED2 #";  // would land in the current directory
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  for (const char* ext : {".sqd", ".sqi"}) rename((area.path + ext).c_str(), (sub + "/echo" + ext).c_str());
  area.path = sub + "/echo";
  area.tag = hostile;
  std::string log = dir / "args";
  StartUpSettings().packCommand = "printf '%s|' %t %p > " + ShellQuote(log);
  setenv("SHELL", "/usr/bin/fish", 1);
  unsetenv("COMSPEC");
  AreaHandle handle{MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH)};
  HeadlessPushKey(K_ENTER);
  HeadlessPushKey(' ');
  EXPECT_EQ(MaintainArea(&area, handle, 3), MaintainResult::GoOn);
  EXPECT_EQ(ReadFile(log), hostile + "|" + area.path + "|");
  EXPECT_NE(access((dir / "PWNED").c_str(), F_OK), 0) << "nothing of the tag ran";
  EXPECT_NE(access("PWNED2", F_OK), 0) << "nothing of the path ran";
  // The current directory is not removed with the test's own; a leftover here would fail the next
  // run.
  unlink("PWNED2");
  StartUpSettings().packCommand.clear();
  unsetenv("SHELL");
}

TEST_F(MaintainTest, AKilledToolIsSaidAndTheAreaComesBack) {
  // $$ is the pid of the shell that runs the command, so that shell dies by the signal and has no
  // exit status.
  StartUpSettings().fixCommand = "kill -9 $$";
  AreaHandle handle{MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH)};
  HeadlessPushKey(K_DOWN);
  HeadlessPushKey(K_DOWN);
  HeadlessPushKey(K_ENTER);
  CapturedOutput out(dir / "out");
  EXPECT_EQ(MaintainArea(&area, handle, 3), MaintainResult::GoOn);
  std::string printed = out.Text();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->num_msg, 10u);
  EXPECT_NE(printed.find("The command was ended by signal 9; the area is opened again."), std::string::npos) << printed;
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
  StartUpSettings().fixCommand.clear();
}

TEST_F(MaintainTest, RenumberAsksFirstInAMsgArea) {
  CopyTestData("fixtures/msg/gaps", dir / "gaps");
  Area msg = MakeArea(dir / "gaps", MSGTYPE_SDM, AREA_ECHOMAIL);
  AreaHandle handle{MsgOpenArea(msg.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SDM)};
  // This single key answers the question with no, and the highest number stays 8.
  HeadlessPushKey('n');
  EXPECT_EQ(MaintainArea(&msg, handle, 2), MaintainResult::GoOn);
  EXPECT_EQ(MsgListNumbers(handle.get()).back(), 8u);
  HeadlessPushKey('y');
  HeadlessPushKey(' ');
  EXPECT_EQ(MaintainArea(&msg, handle, 2), MaintainResult::GoOn);
  EXPECT_NE(seen.find("Sure you want to renumber? (y/N)"), std::string::npos);
  // Files 2, 4, 6, 7 and 8 close up to 2 to 6; the lowest number is kept.
  EXPECT_EQ(MsgListNumbers(handle.get()), (std::vector<dword>{2, 3, 4, 5, 6}));
}

TEST_F(MaintainTest, TheShellComesBackToTheSameScreen) {
  PrintAt(5, 5, 0x1E, "kept");
  std::string before = ScreenText();
  // The program true ends at once with status 0, like a shell that is left right away.
  setenv("COMSPEC", "true", 1);
  EXPECT_EQ(RunShell(), 0);
  EXPECT_EQ(ScreenText(), before);
  setenv("COMSPEC", (dir / "no-such-shell").c_str(), 1);
  // For the box that says the shell did not start.
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(RunShell(), -1);
  EXPECT_NE(seen.find("Can't start the shell"), std::string::npos);
  EXPECT_EQ(ScreenText(), before);
  unsetenv("COMSPEC");
}

}  // namespace
