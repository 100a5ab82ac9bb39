// Printouts: where printer and file names lead on Linux, the page layout,
// the file prompt with its append question, and the errors of each output.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>

#include "message/message.h"
#include "screen/screen.h"
#include "support/load_support.h"
#include "tools/tools.h"

// Prints one small message, built by the fixture, through PrintMessage and checks the result in
// the page text, in the file or command that received it, and in the screens captured while a box
// was up. The last argument of PrintMessage picks the output: true goes to settings.printer, false
// to settings.writeName with its name prompt. The prompts run inside that one call, so each test
// queues its keys beforehand, and a count of zero keys left afterwards proves that every expected
// question was asked. The wait limit declared here is global, so a test that shortens it has to
// put it back.
extern int printCommandWaitMs;

namespace {

struct PrintTest : ::testing::Test {
  TempDir dir;
  Area area;
  MessageText* message = nullptr;
  std::string body;
  void SetUp() override {
    ResetHeadless();
    area.description = "Test \x1b[2Jarea";
    body = "Hello \x1b]0;owned\x07 there\r\x01MSGID: 2:250/1 1\rSecond line\r";
    message = new MessageText;
    snprintf(message->header.from, 36, "%s", "Alice Example");
    snprintf(message->header.to, 36, "%s", "Bob");
    snprintf(message->header.subj, 72, "%s", "Subject");
    message->header.orig = {2, 250, 1, 0};
    // DOS packing: the year from 1980 in the top seven bits, then month and day, so this is 1
    // February 2024; the time word has the hour from bit 11 up, here 10:00.
    message->header.date_written = {(word)((44 << 9) | (2 << 5) | 1), (word)(10 << 11)};
    message->lines = FormatLines(body.data(), 79);
    // A page leaves out lines with this flag unless SHOWKLUDGES is set, so the MSGID line is
    // marked here by its leading byte 1.
    for (Line* l = message->lines; l; l = l->next)
      if (l->text[0] == 1) l->lineFlags = LINE_KLUDGE;
  }
  void TearDown() override {
    FreeLines(message->lines);
    delete message;
  }
  // The screen of a box as the user sees it while it waits for a key.
  std::string BoxSeen() {
    std::string seen;
    HeadlessOnKeyRead([&] { seen += ScreenText(); });
    return seen;
  }
};

TEST(OutputTarget, NamesMapToLinuxDevicesCommandsAndFiles) {
  // Letter case and a closing colon do not matter. The port number counts from 1 and the device
  // from 0, so LPT1 is lp0 and COM2 is ttyS1. Just one digit makes a port: LPT10 and COMX are
  // ordinary file names.
  struct Case {
    const char* name;
    OutputTarget::Kind kind;
    const char* path;
  } cases[] = {
      {"PRN", OutputTarget::COMMAND, "lpr"},      {"prn:", OutputTarget::COMMAND, "lpr"},
      {"LPT1", OutputTarget::DEVICE, "/dev/lp0"}, {"lpt3:", OutputTarget::DEVICE, "/dev/lp2"},
      {"COM2", OutputTarget::DEVICE, "/dev/ttyS1"}, {"/dev/usb/lp0", OutputTarget::DEVICE, "/dev/usb/lp0"},
      {"|lpr -P x", OutputTarget::COMMAND, "lpr -P x"}, {"LPT10", OutputTarget::FILE_PATH, "LPT10"},
      {"printer.txt", OutputTarget::FILE_PATH, "printer.txt"}, {"COMX", OutputTarget::FILE_PATH, "COMX"},
  };
  for (const Case& c : cases) {
    OutputTarget t = ResolveOutputName(c.name);
    EXPECT_EQ(t.kind, c.kind) << c.name;
    EXPECT_EQ(t.path, c.path) << c.name;
  }
}

TEST_F(PrintTest, PageHasTheHeaderBlockAndNoControlBytes) {
  std::string page = MessagePageText(&area, message);
  EXPECT_EQ(page.find('\x1b'), std::string::npos);
  EXPECT_EQ(page.find('\x07'), std::string::npos);
  EXPECT_EQ(page.find('\r'), std::string::npos);
  EXPECT_EQ(page.find("MSGID"), std::string::npos);
  size_t date = page.find("Date : ");
  ASSERT_NE(date, std::string::npos);
  // The date line is filled to exactly 79 columns.
  EXPECT_EQ(page.find('\n', date) - date, 79u);
  // Only the control byte turns into a dot; the printable rest of the escape sequence stays as
  // harmless text.
  EXPECT_NE(page.find("\n\nArea: Test .[2Jarea\n\n"), std::string::npos);
  // The label takes 7 columns and the name 13. The first 23 blanks fill the name to its 36
  // columns, 20 more follow, and the address starts at column 63.
  EXPECT_NE(page.find("From : Alice Example" + std::string(23 + 20, ' ') + "2:250/1.0\n"), std::string::npos);
  // The rule is 80 line-drawing bytes of the local code page, so the expected text has to go
  // through the same conversion as the page. "Second line" follows "there" directly, which shows
  // that the hidden MSGID line leaves no blank line behind.
  EXPECT_NE(page.find(LocalToTerminal(std::string(80, '\xC4')) + "\n\nHello .]0;owned. there\nSecond line\n"),
            std::string::npos);
  // With kludges shown, the leading byte 1 is printed as "@", so even then no control byte reaches
  // the page.
  settings.flags |= SHOWKLUDGES;
  EXPECT_NE(MessagePageText(&area, message).find("\n@MSGID: 2:250/1 1\n"), std::string::npos);
}

// With ISO-8859-1 as the local code page, 0x80-0x9F are the C1 controls
// (CSI, OSC, ST): they are dropped from pages as C0 is.
TEST_F(PrintTest, PageDropsTheC1ControlsOfTheLocalCodePage) {
  ASSERT_TRUE(SetLocalCodepage("ISO-8859-1"));
  std::string before = TerminalCharset();
  // In UTF-8 a C1 control that slipped through would come out as C2 and its own byte, which is
  // what the loop below looks for.
  SetTerminalCharset("UTF-8");
  FreeLines(message->lines);
  // The literals are split because a hex escape takes every hex digit after it: "\x9b2" would be
  // read as one number.
  body = "CSI \x9b" "2J OSC \x9d" "0;x\x9c caf\xe9\r";
  message->lines = FormatLines(body.data(), 79);
  std::string page = MessagePageText(&area, message);
  // The page is already made, so both charsets go back before the checks and later tests start
  // from the usual ones.
  SetTerminalCharset(before);
  ResetLocalCodepage();
  for (const char* c1 : {"\xc2\x9b", "\xc2\x9d", "\xc2\x9c"}) EXPECT_EQ(page.find(c1), std::string::npos) << page;
  EXPECT_NE(page.find("CSI .2J OSC .0;x. caf\xc3\xa9\n"), std::string::npos) << page;
}

TEST_F(PrintTest, WriteAsksToAppendOrOverwriteAndEscCancels) {
  std::string file = dir / "out.txt";
  settings.writeName = file;
  HeadlessPushKey(K_ENTER);  // the prompt keeps the name
  PrintMessage(message, &area, false);
  std::string one = ReadFile(file);
  ASSERT_NE(one.find("Second line"), std::string::npos);
  // A form feed goes to a printer only, not into a file.
  EXPECT_EQ(one.find('\f'), std::string::npos);

  std::string seen = BoxSeen();
  HeadlessPushKey(K_ENTER);
  HeadlessPushKey(K_ENTER);  // append
  PrintMessage(message, &area, false);
  EXPECT_NE(seen.find("File already exists! Append?"), std::string::npos);
  EXPECT_EQ(ReadFile(file), one + one);
  HeadlessPushKey(K_ENTER);
  HeadlessPushKey('n');  // overwrite
  PrintMessage(message, &area, false);
  EXPECT_EQ(ReadFile(file), one);
  // The first round leaves at the name prompt, the second accepts the name and leaves at the
  // append question. Neither may touch the file.
  for (int esc : {0, 1}) {
    HeadlessPushKey(esc ? K_ENTER : K_ESC);
    if (esc) HeadlessPushKey(K_ESC);
    PrintMessage(message, &area, false);
    EXPECT_EQ(ReadFile(file), one);
  }
  // A blank cannot be typed into the name.
  settings.writeName = "";
  // The blank is dropped while typing, so "a b" arrives as "ab" and the page lands in that file.
  HeadlessPushText((dir / "a b").c_str());
  HeadlessPushKey(K_ENTER);
  PrintMessage(message, &area, false);
  EXPECT_NE(ReadFile(dir / "ab").find("Second line"), std::string::npos);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

// The name typed may start with ~; a link planted at it (or at kelpo.prn)
// is refused, not followed; the user is told where the page went.
TEST_F(PrintTest, WriteExpandsTildeRefusesLinksAndSaysWhere) {
  std::string home = dir / "home";
  mkdir(home.c_str(), 0755);
  const char* oldHome = getenv("HOME");
  // Copied before setenv, since the string getenv points to may change with the variable;
  // afterwards the pointer only tells whether HOME was set.
  std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", home.c_str(), 1);
  std::string seen = BoxSeen();
  // The notice of where the page went is shown during a pause and waits for no key, so the screen
  // is taken there as well.
  HeadlessOnSleep([&] { seen += ScreenText(); });
  settings.writeName = "~/page.txt";
  HeadlessPushKey(K_ENTER);
  PrintMessage(message, &area, false);
  EXPECT_NE(ReadFile(home + "/page.txt").find("Second line"), std::string::npos);
  EXPECT_NE(seen.find("Written to " + home + "/page.txt"), std::string::npos) << seen;

  std::string target = dir / "target";
  WriteFile(target, "precious\n");
  std::string link = dir / "kelpo.prn";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  settings.writeName = link;
  seen.clear();
  HeadlessPushKey(K_ENTER);
  // The first key accepts the name, this one closes the error box.
  HeadlessPushKey(K_ENTER);
  PrintMessage(message, &area, false);
  EXPECT_NE(seen.find("is a symbolic link: " + link), std::string::npos) << seen;
  // The link is refused before the append question, although the file it leads to exists.
  EXPECT_EQ(seen.find("File already exists! Append?"), std::string::npos);
  EXPECT_EQ(ReadFile(target), "precious\n");
  // A printer setting that is a plain path gets the same link check. It has no name prompt, so one
  // key for the error box is enough.
  settings.printer = link;
  seen.clear();
  HeadlessPushKey(K_ENTER);
  PrintMessage(message, &area, true);
  EXPECT_NE(seen.find("is a symbolic link: " + link), std::string::npos) << seen;
  EXPECT_EQ(ReadFile(target), "precious\n");
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
  if (oldHome) setenv("HOME", savedHome.c_str(), 1);
}

// A write past the file-size limit fails with EFBIG (Kelpo ignores SIGXFSZ):
// it is said with its reason, and the file is as it was before.
TEST_F(PrintTest, AFailedWriteLeavesTheFileAsItWas) {
  std::string file = dir / "out.txt";
  std::string old(3000, 'o');
  FreeLines(message->lines);
  body = std::string(200, 'x') + "\r";
  // 201 bytes doubled six times make 12864. That is above the 8192 limit set below, while the old
  // 3000 bytes are under it, so the limit is met by the new page and not by the old file.
  for (int i = 0; i < 6; ++i) body += body;  // 12 kB
  message->lines = FormatLines(body.data(), 79);
  struct Case {
    const char* what;
    bool exists;
    // Zero stands for no key: a new file brings no append question.
    int answer;
  } cases[] = {{"new", false, 0}, {"append", true, K_ENTER}, {"overwrite", true, 'n'}};
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);  // as the program has it
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(file.c_str());
    if (c.exists) WriteFile(file, old);
    settings.writeName = file;
    std::string seen = BoxSeen();
    HeadlessPushKey(K_ENTER);
    if (c.answer) HeadlessPushKey(c.answer);
    HeadlessPushKey(K_ENTER);
    struct rlimit small = saved;
    // Only the soft limit is lowered; the hard one stays, so the process may raise it again right
    // after the call.
    small.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    PrintMessage(message, &area, false);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_NE(seen.find("Error writing output file! (File too large)"), std::string::npos) << seen;
    if (c.exists) EXPECT_EQ(ReadFile(file), old);
    else EXPECT_NE(access(file.c_str(), F_OK), 0);
    // Counts what is left in the directory: the old file alone, or nothing when the file was new.
    size_t files = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir.path)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, c.exists ? 1u : 0u) << "no temporary file stays";
    EXPECT_EQ(HeadlessKeysLeft(), 0u);
  }
  signal(SIGXFSZ, oldHandler);
}

TEST_F(PrintTest, PrinterCommandGetsThePageAndAFormFeed) {
  std::string file = dir / "printed";
  // The path is quoted so that the shell takes it as one word. The file is read right after the
  // call, so PrintMessage has to return only once the command has ended.
  settings.printer = "|cat > " + ShellQuote(file);
  PrintMessage(message, &area, true);
  std::string printed = ReadFile(file);
  EXPECT_EQ(printed, MessagePageText(&area, message) + "\f");
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

TEST_F(PrintTest, EveryFailureHasItsMessage) {
  // Short enough for "sleep 5" to be given up at once, long enough for the commands that fail by
  // themselves.
  printCommandWaitMs = 300;
  // What a command writes to stderr becomes the reason; with nothing written, the exit status is
  // given. /dev/full can be opened but fails every write, so it tells a write error from the open
  // error of the missing directory.
  struct Case {
    std::string printer;
    const char* text;
  } cases[] = {
      {"|echo no paper >&2; exit 3", "Print command failed: no paper"},
      {"|exit 4", "Print command failed (exit status 4)!"},
      {"|kelpo-no-such-command-x", "not found"},
      {"|sleep 5", "Print command did not finish!"},
      {"/dev/full", "Error writing output file!"},
      {dir / "no/such/dir/file", "Can't open printer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    settings.printer = c.printer;
    std::string seen = BoxSeen();
    HeadlessPushKey(K_ENTER);
    PrintMessage(message, &area, true);
    EXPECT_NE(seen.find(c.text), std::string::npos) << seen;
    EXPECT_EQ(HeadlessKeysLeft(), 0u);
  }
  settings.writeName = dir / "missing/out.txt";
  std::string seen = BoxSeen();
  HeadlessPushKey(K_ENTER);
  HeadlessPushKey(K_ENTER);
  PrintMessage(message, &area, false);
  EXPECT_NE(seen.find("Error opening output file!"), std::string::npos);
  // Later tests in the same process share this limit.
  printCommandWaitMs = 10000;
}

}  // namespace

namespace {

// A message of a JAM base written by hpt, loaded as the reader loads it:
// its page has the names and subject from the subfields, the text from
// .jdt, and the SEEN-BY and PATH lines from the subfields after it.
TEST(PrintJam, PageOfAJamMessageHasItsHeaderTextAndTail) {
  ResetHeadless();
  TempDir dir;
  CopyJamBase("echo", dir.path);
  Area area = MakeArea(dir / "echo", MSGTYPE_JAM | MSGTYPE_ECHO, AREA_ECHOMAIL);
  MSGA* handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, area.baseType);
  ASSERT_NE(handle, nullptr);
  MessageText* m = LoadMessage(1, handle, true, &area, 79);
  ASSERT_NE(m, nullptr);
  std::string page = MessagePageText(&area, m);
  settings.flags |= SHOWKLUDGES;
  std::string kludges = MessagePageText(&area, m);
  settings.flags &= ~SHOWKLUDGES;
  // Both pages are strings of their own by now, so the message and then its area can be released
  // before the checks.
  FreeMessage(m);
  MsgCloseArea(handle);
  EXPECT_NE(page.find("From : Ivan Petrov"), std::string::npos) << page;
  EXPECT_NE(page.find("JAM test 1 (cp866)"), std::string::npos) << page;
  EXPECT_NE(page.find("\nASCII line at the end.\n--- mkpkt\n * Origin: First test (2:5020/1)\n"), std::string::npos)
      << page;
  EXPECT_EQ(page.find("MSGID"), std::string::npos) << page;
  EXPECT_NE(kludges.find("\n@MSGID: 2:5020/1 65a50001\n"), std::string::npos) << kludges;
  // SEEN-BY carries no byte 1 and so no "@", while PATH has it.
  EXPECT_NE(kludges.find("\nSEEN-BY: 5020/1 100\n@PATH: 5020/1\n"), std::string::npos) << kludges;
}

}  // namespace
