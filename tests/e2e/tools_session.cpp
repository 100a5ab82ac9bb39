// The message tools through the real binary in tmux, with the bases checked
// afterwards through our library and, for Squish, by the format checker.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "msgapi/msgapi.h"
#include "support/test_support.h"

namespace {

// Drives the Kelpo binary with keystrokes in an 80 by 25 tmux terminal and compares the message
// bases before and after. Each test fills a Node first: Squish copies a fixture base into the
// temporary home, Echo and direct pushes add config lines, and Start writes those lines out and
// launches the program, so a line added after Start has no effect. From then on keys alternate
// with waits for text on the screen, because a key sent before the screen it belongs to would land
// in the wrong place. Messages reads a base back in the test's own process, with Note giving the
// header expected on moved text.
struct Node {
  TempDir home;
  std::vector<std::string> lines = {"NAME \"Sysop Name\"", "ADDRESS 2:250/100"};
  // The test process opens bases itself, apart from the Kelpo process, so the library has to be
  // initialised here before Messages can be called.
  Node() {
    MINF minf;
    MsgOpenApi(&minf);
  }
  // Copies up to three files of a base and returns the path without extension, the form that both
  // the config line and MsgOpenArea take. A fixture file that reads as empty is skipped, so no
  // empty file is created in its place.
  std::string Squish(const std::string& fixture, const std::string& name) {
    std::string from = TestData("fixtures/squish/" + fixture);
    for (const char* ext : {".sqd", ".sqi", ".sql"}) {
      std::string bytes = ReadFile(from + ext);
      if (!bytes.empty()) WriteFile(home / (name + ext), bytes);
    }
    return home / name;
  }
  // Echo("SQ.ECHO", "/h/sq", true) adds the line ECHOAREA "Area SQ.ECHO" SQ.ECHO /h/sq -$, and
  // without squish the -$ is left off. The tests wait for the description "Area SQ.ECHO" on the
  // screen, so its wording matters. The order of calls matters too, since the pickers are steered
  // with Up and Down.
  void Echo(const std::string& tag, const std::string& path, bool squish) {
    lines.push_back("ECHOAREA \"Area " + tag + "\" " + tag + " " + path + (squish ? " -$" : ""));
  }
  TmuxSession Start(std::vector<std::string> env = {}) {
    std::string cfg;
    for (const std::string& l : lines) cfg += l + "\n";
    WriteFile(home / "kelpo.cfg", cfg);
    TmuxSession s = TmuxStart(std::string(KELPO_BINARY) + " -c" + home.path, 80, 25, home.path, env);
    // EXPECT and not ASSERT, since gtest's fatal assertions work only in functions returning void.
    // A failed start is reported here, and the test then runs on to its own next wait.
    EXPECT_TRUE(TmuxWaitFor(s, "└", kTmuxWait)) << TmuxCapture(s);
    return s;
  }
};

struct Stored {
  std::string subj, body, ctrl;
};

// Gives the messages in the order of MsgListNumbers, so index 0 is the first message. An area that
// can't be opened gives an empty list, the same as an area without messages, and a message that
// can't be opened is left out.
std::vector<Stored> Messages(const std::string& path, word type) {
  std::vector<Stored> out;
  MSGA* a = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, type);
  if (!a) return out;
  for (dword n : MsgListNumbers(a)) {
    MSGH* h = MsgOpenMsg(a, MOPEN_READ, n);
    if (!h) continue;
    XMSG x;
    std::string b(MsgGetTextLen(h), '\0'), c(MsgGetCtrlLen(h), '\0');
    MsgReadMsg(h, &x, 0, (dword)b.size(), b.data(), (dword)c.size(), c.data());
    MsgCloseMsg(h);
    // Text and control data end at their first NUL. A terminator counted in the stored length
    // would otherwise make equal texts compare unequal.
    b.resize(strnlen(b.data(), b.size()));
    c.resize(strnlen(c.data(), c.size()));
    out.push_back({x.subj, b, c});
  }
  MsgCloseArea(a);
  return out;
}

// Note("Moved", "SQ.ECHO") gives "--> Note:", then "Moved (from: SQ.ECHO) by Sysop Name using
// Kelpo." and an empty line, with \r as the line end. The name has to match the NAME line that
// Node puts in the config.
std::string Note(const char* how, const char* tag) {
  return std::string("--> Note:\r") + how + " (from: " + tag + ") by Sysop Name using Kelpo.\r\r";
}

TEST(ToolsE2E, MoveFromSquishToMsgAndBackKeepsEveryByteOfTheText) {
  Node node;
  std::string sq = node.Squish("echo-killed", "sq");
  node.Echo("SQ.ECHO", sq, true);
  node.Echo("MSG.ECHO", node.home / "msgs", false);
  // A *.MSG area is a directory of files, so it is made before Kelpo starts.
  mkdir((node.home / "msgs").c_str(), 0755);
  // Message 3 (the lastread) carries 8-bit text; its routing lines go.
  std::string body = Messages(sq, MSGTYPE_SQUISH)[2].body;
  // Cuts from the first SEEN-BY to the end, as the move is expected to do. The fixture text must
  // contain one, since erase throws when find returns npos.
  body.erase(body.find("SEEN-BY"));
  TmuxSession s = node.Start();
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "ok", kTmuxWait)) << TmuxCapture(s);
  TmuxSend(s, "m");
  ASSERT_TRUE(TmuxWaitFor(s, "[M]ove, [C]opy or [F]orward?", kTmuxWait)) << TmuxCapture(s);
  TmuxSend(s, "m");
  ASSERT_TRUE(TmuxWaitFor(s, "Area MSG.ECHO", kTmuxWait)) << TmuxCapture(s);
  // The picker starts on the current area, SQ.ECHO, and MSG.ECHO was configured right after it, so
  // one Down reaches it. The way back uses Up for the same reason.
  TmuxSendKey(s, "Down");
  TmuxSendKey(s, "Enter");
  EXPECT_TRUE(TmuxWaitFor(s, "Message moved to MSG.ECHO", kTmuxWait)) << TmuxCapture(s);
  ASSERT_TRUE(TmuxWaitGone(s, "Area MSG.ECHO", kTmuxWait)) << TmuxCapture(s);
  // The base is read while Kelpo is still running, so the test first lets the picker close and the
  // screen settle.
  TmuxWaitQuiet(s, 200, kTmuxWait);
  std::vector<Stored> moved = Messages(node.home / "msgs", MSGTYPE_SDM | MSGTYPE_ECHO);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].body, Note("Moved", "SQ.ECHO") + body);
  // The fixture holds ten messages, and a move has to take the message out of its source.
  EXPECT_EQ(Messages(sq, MSGTYPE_SQUISH).size(), 9u);

  // Into the *.MSG area and back.
  TmuxSendKey(s, "Escape");
  ASSERT_TRUE(TmuxWaitFor(s, "Area MSG.ECHO", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Down");
  TmuxSendKey(s, "Enter");
  // The note's text on the screen shows that the moved message itself is open before the next move
  // starts.
  ASSERT_TRUE(TmuxWaitFor(s, "Moved (from: SQ.ECHO)", kTmuxWait)) << TmuxCapture(s);
  TmuxSend(s, "m");
  ASSERT_TRUE(TmuxWaitFor(s, "[M]ove, [C]opy or [F]orward?", kTmuxWait)) << TmuxCapture(s);
  TmuxSend(s, "m");
  ASSERT_TRUE(TmuxWaitFor(s, "Area SQ.ECHO", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Up");
  TmuxSendKey(s, "Enter");
  EXPECT_TRUE(TmuxWaitFor(s, "Message moved to SQ.ECHO", kTmuxWait)) << TmuxCapture(s);
  TmuxWaitQuiet(s, 300, kTmuxWait);
  TmuxSendKey(s, "Escape");
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);
  std::vector<Stored> back = Messages(sq, MSGTYPE_SQUISH);
  ASSERT_EQ(back.size(), 10u);
  // The message comes back at the end of the base and not in its old third place, and each move
  // puts its note on top, so the latest note stands first.
  EXPECT_EQ(back.back().body, Note("Moved", "MSG.ECHO") + Note("Moved", "SQ.ECHO") + body);
  EXPECT_TRUE(Messages(node.home / "msgs", MSGTYPE_SDM | MSGTYPE_ECHO).empty());
  CheckSqread(sq);
}

TEST(ToolsE2E, SearchOverTwoAreasShowsEachHitThenWriteAndPrint) {
  Node node;
  std::string one = node.Squish("echo", "one"), two = node.Squish("echo-killed", "two");
  node.Echo("ONE", one, true);
  node.Echo("TWO", two, true);
  // The division binds tighter than the plus, so the path is joined first. The leading | makes the
  // printer a command that reads the text from its input, here cat into a file.
  node.lines.push_back("PRINTER |cat > " + node.home / "printed.txt");
  // WRITENAME supplies the name offered at the prompt, which is why a bare Enter there is enough
  // to write to this file.
  node.lines.push_back("WRITENAME " + node.home / "written.txt");
  TmuxSession s = node.Start();
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Current:", kTmuxWait)) << TmuxCapture(s);
  TmuxSend(s, "f");
  ASSERT_TRUE(TmuxWaitFor(s, "Search for:", kTmuxWait)) << TmuxCapture(s);
  TmuxSend(s, "Maximum-length");
  TmuxSendKey(s, "Enter");
  // A new text is searched in subjects and bodies: the fields say so.
  ASSERT_TRUE(TmuxWaitFor(s, "  SB", kTmuxWait)) << TmuxCapture(s);
  // All areas, all messages.
  TmuxSendKey(s, "Tab");
  TmuxSendKey(s, "Down");
  TmuxSendKey(s, "Tab");
  TmuxSendKey(s, "Down");
  // The earlier Enter only took over the search text and left the dialog open; C-j starts the
  // search.
  TmuxSendKey(s, "C-j");
  ASSERT_TRUE(TmuxWaitFor(s, "Maximum-length header fields.", kTmuxWait)) << TmuxCapture(s);
  EXPECT_TRUE(TmuxWaitFor(s, "Area ONE", kTmuxWait)) << TmuxCapture(s);
  // Enter on a hit goes on to the next one, here across the area border, and after the last hit
  // the search dialog returns.
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Area TWO", kTmuxWait)) << TmuxCapture(s);
  EXPECT_TRUE(TmuxWaitFor(s, "Maximum-length header fields.", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Search for:", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Escape");
  ASSERT_TRUE(TmuxWaitGone(s, "Search for:", kTmuxWait)) << TmuxCapture(s);

  TmuxSend(s, "w");
  ASSERT_TRUE(TmuxWaitFor(s, "Give the name of the file to write to:", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitGone(s, "Give the name", kTmuxWait)) << TmuxCapture(s);
  TmuxSend(s, "p");
  // No notice is awaited after printing here, so a quiet screen stands in for it. The output is
  // read after Kelpo has exited.
  TmuxWaitQuiet(s, 300, kTmuxWait);
  TmuxSendKey(s, "Escape");
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);
  std::string written = ReadFile(node.home / "written.txt"), printed = ReadFile(node.home / "printed.txt");
  EXPECT_NE(written.find("Area: Area ONE\n\nDate : "), std::string::npos) << written;
  // The rule in the terminal's charset (its bytes as they are until a code
  // page conversion is configured).
  std::string utf8Rule;
  // In UTF-8 this character takes three bytes, so the rule is built by appending 80 times; the
  // string(80, char) form works only for the single-byte variant.
  for (int i = 0; i < 80; ++i) utf8Rule += "─";
  EXPECT_TRUE(written.find(utf8Rule + "\n\n") != std::string::npos ||
              written.find(std::string(80, '\xC4') + "\n\n") != std::string::npos)
      << written;
  // The printer gets the same text as the file, plus a form feed to end the page.
  EXPECT_EQ(printed, written + "\f");
}

// Under a file-size limit below the base's size (ulimit -f) a write fails
// with EFBIG instead of ending Kelpo: the pack and W say so, and leave the
// base, the file and no temporary file behind.
TEST(ToolsE2E, AFileSizeLimitFailsThePackAndWButKelpoGoesOn) {
  Node node;
  std::string sq = node.Squish("big", "sq");
  node.Echo("SQ.ECHO", sq, true);
  std::string written = node.home / "written.txt";
  // 600 * 1024 is 614400 bytes, above the limit of 1024 * 512 = 524288. An append would start
  // beyond the limit, so it can't write even one byte.
  WriteFile(written, std::string(600 * 1024, 'w'));
  node.lines.push_back("WRITENAME " + written);
  // The config is written by hand because Start launches the binary directly, while this test
  // needs a shell around it to set the limit. The limit then holds for Kelpo alone and not for the
  // test, which must write the larger files itself.
  std::string cfg;
  for (const std::string& l : node.lines) cfg += l + "\n";
  WriteFile(node.home / "kelpo.cfg", cfg);
  std::string sqd = ReadFile(sq + ".sqd");
  // 1024 blocks of 512 bytes: below the 1.5 MB base and the 600 kB file.
  TmuxSession s = TmuxStart("sh -c 'ulimit -f 1024; exec " + std::string(KELPO_BINARY) + " -c" + node.home.path + "'",
                            80, 25, node.home.path);
  ASSERT_TRUE(TmuxWaitFor(s, "Area SQ.ECHO", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Current:", kTmuxWait)) << TmuxCapture(s);
  TmuxSend(s, "u");
  ASSERT_TRUE(TmuxWaitFor(s, "Pack message area", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Pack: writing failed (File too large); the area is unchanged.", kTmuxWait))
      << TmuxCapture(s);
  TmuxSend(s, " ");
  ASSERT_TRUE(TmuxWaitFor(s, "Current:", kTmuxWait)) << TmuxCapture(s);
  // Compared byte for byte with the copy taken before the start, so a partly rewritten base would
  // show up even if it still opened.
  EXPECT_EQ(ReadFile(sq + ".sqd"), sqd);
  CheckSqread(sq);

  TmuxSend(s, "w");
  ASSERT_TRUE(TmuxWaitFor(s, "Give the name of the file to write to:", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "File already exists! Append?", kTmuxWait)) << TmuxCapture(s);
  // Enter accepts the append, so the file is opened for writing before the failure comes.
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Error writing output file! (File too large)", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitGone(s, "Error writing output file!", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);
  // The old content must survive with nothing added and nothing cut off.
  EXPECT_EQ(ReadFile(written), std::string(600 * 1024, 'w'));
  // The pack's temporary files carry the base's name with _tmp added; a nonzero result of access
  // means that the file can't be found.
  for (const char* name : {"sq_tmp.sqd", "sq_tmp.sqi"})
    EXPECT_NE(access((node.home / name).c_str(), F_OK), 0) << name;
}

TEST(ToolsE2E, BuiltInPackThenEveryKeptMessageReadsAndTheListDeletesTagged) {
  Node node;
  std::string sq = node.Squish("echo-killed", "sq");
  node.Echo("SQ.ECHO", sq, true);
  std::vector<Stored> before = Messages(sq, MSGTYPE_SQUISH);
  std::string sql = ReadFile(sq + ".sql");
  TmuxSession s = node.Start();
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Current:", kTmuxWait)) << TmuxCapture(s);
  TmuxSend(s, "u");
  ASSERT_TRUE(TmuxWaitFor(s, "Pack message area", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Pack done: 10 messages kept", kTmuxWait)) << TmuxCapture(s);
  TmuxSend(s, " ");
  ASSERT_TRUE(TmuxWaitFor(s, "Current:", kTmuxWait)) << TmuxCapture(s);
  CheckSqread(sq);
  std::vector<Stored> packed = Messages(sq, MSGTYPE_SQUISH);
  ASSERT_EQ(packed.size(), before.size());
  // The texts are compared by position, so a pack that changed the order would fail as well.
  for (size_t i = 0; i < packed.size(); ++i) EXPECT_EQ(packed[i].body, before[i].body) << i;
  // The first four bytes, one lastread entry, are left out of the comparison and the entries after
  // them must be unchanged. The file needs at least four bytes, as substr throws beyond the end.
  EXPECT_EQ(ReadFile(sq + ".sql").substr(4), sql.substr(4));

  // List mode: tag the first two and delete them.
  TmuxSend(s, "l");
  ASSERT_TRUE(TmuxWaitFor(s, "Welcome to the test echo", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Home");
  // A space tags the message and steps down, so two spaces after Home tag messages 1 and 2.
  TmuxSend(s, "  ");
  TmuxSend(s, "d");
  ASSERT_TRUE(TmuxWaitFor(s, "Really delete all tagged messages? (y/N)", kTmuxWait)) << TmuxCapture(s);
  // The prompt defaults to No, so the y has to be typed.
  TmuxSend(s, "y");
  EXPECT_TRUE(TmuxWaitFor(s, "2 messages deleted", kTmuxWait)) << TmuxCapture(s);
  TmuxWaitQuiet(s, 300, kTmuxWait);
  // The first Escape leads from the list to the reader and the second one to the area list, with a
  // wait so that each meets its own screen.
  TmuxSendKey(s, "Escape");
  TmuxWaitQuiet(s, 300, kTmuxWait);
  TmuxSendKey(s, "Escape");
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);
  std::vector<Stored> left = Messages(sq, MSGTYPE_SQUISH);
  ASSERT_EQ(left.size(), 8u);
  // With the first two of ten gone, eight are left and the former third message, index 2, is now
  // the first.
  EXPECT_EQ(left[0].subj, before[2].subj);
  CheckSqread(sq);
}

TEST(ToolsE2E, AForwardIntoAnotherEchoIsANewMessageFromTheUser) {
  Node node;
  // No files exist at the other path yet, so the forward has to create the base too.
  std::string sq = node.Squish("echo", "sq"), other = node.home / "other";
  node.Echo("SQ.ECHO", sq, true);
  node.Echo("OTHER", other, true);
  TmuxSession s = node.Start();
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Current:", kTmuxWait)) << TmuxCapture(s);
  TmuxSend(s, "m");
  ASSERT_TRUE(TmuxWaitFor(s, "[M]ove, [C]opy or [F]orward?", kTmuxWait)) << TmuxCapture(s);
  TmuxSend(s, "f");
  ASSERT_TRUE(TmuxWaitFor(s, "Area OTHER", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Down");
  TmuxSendKey(s, "Enter");
  TmuxWaitQuiet(s, 300, kTmuxWait);
  // The first field takes the addressee, the next one the subject, and the further Enter finishes
  // the forward.
  TmuxSend(s, "Dave Reader");
  TmuxSendKey(s, "Enter");
  TmuxSend(s, "Worth a look");
  TmuxSendKey(s, "Enter");
  TmuxSendKey(s, "Enter");
  EXPECT_TRUE(TmuxWaitFor(s, "Message forwarded to OTHER", kTmuxWait)) << TmuxCapture(s);
  ASSERT_TRUE(TmuxWaitFor(s, "Current:", kTmuxWait)) << TmuxCapture(s);
  TmuxWaitQuiet(s, 300, kTmuxWait);
  TmuxSendKey(s, "Escape");
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);
  std::vector<Stored> fwd = Messages(other, MSGTYPE_SQUISH);
  ASSERT_EQ(fwd.size(), 1u) << TmuxCapture(s);
  EXPECT_EQ(fwd[0].subj, "Worth a look");
  // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
  EXPECT_EQ(fwd[0].body.rfind("--> Note:\rForwarded (from: SQ.ECHO) by Sysop Name using Kelpo.\r", 0), 0u)
      << fwd[0].body;
  EXPECT_NE(fwd[0].body.find("\r * Origin: "), std::string::npos);
  // The MSGID carries the address from the config, 2:250/100, with its point written out as .0,
  // which marks the message as the user's own and not a copy of the original.
  EXPECT_EQ(fwd[0].ctrl.rfind("\x01MSGID: 2:250/100.0 ", 0), 0u) << fwd[0].ctrl;
  // A forward leaves the source area as it was, with all 12 messages.
  EXPECT_EQ(Messages(sq, MSGTYPE_SQUISH).size(), 12u);
  CheckSqread(other);
}

// A copy from the reader, a search that finds nothing and a copy and a print
// of tagged messages in list mode each end with a notice of what they did.
TEST(ToolsE2E, ACopyASearchWithoutHitsAndListBatchesSayWhatTheyDid) {
  Node node;
  std::string sq = node.Squish("echo", "sq"), other = node.home / "other";
  node.Echo("SQ.ECHO", sq, true);
  node.Echo("OTHER", other, true);
  node.lines.push_back("PRINTER |cat > " + node.home / "printed.txt");
  TmuxSession s = node.Start();
  // The picker's area found by its tag, wherever the picker starts.
  auto pickOther = [&] {
    // A fatal assertion in a lambda leaves only the lambda. The calls are therefore wrapped in
    // ASSERT_NO_FATAL_FAILURE, which stops the test as well.
    ASSERT_TRUE(TmuxWaitFor(s, "Area OTHER", kTmuxWait)) << TmuxCapture(s);
    TmuxSend(s, "OTHER");
    TmuxSendKey(s, "Enter");
  };
  // A timed notice: shown, then gone without a key.
  auto notice = [&](const std::string& text) {
    EXPECT_TRUE(TmuxWaitFor(s, text, kTmuxWait)) << TmuxCapture(s);
    // Waiting for the text to vanish also keeps the next key from going to the notice.
    ASSERT_TRUE(TmuxWaitGone(s, text, kTmuxWait)) << TmuxCapture(s);
  };
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Current:", kTmuxWait)) << TmuxCapture(s);
  TmuxSend(s, "m");
  ASSERT_TRUE(TmuxWaitFor(s, "[M]ove, [C]opy or [F]orward?", kTmuxWait)) << TmuxCapture(s);
  TmuxSend(s, "c");
  ASSERT_NO_FATAL_FAILURE(pickOther());
  ASSERT_NO_FATAL_FAILURE(notice("Message copied to OTHER"));

  TmuxSend(s, "f");
  ASSERT_TRUE(TmuxWaitFor(s, "Search for:", kTmuxWait)) << TmuxCapture(s);
  TmuxSend(s, "no-such-words-anywhere");
  TmuxSendKey(s, "Enter");
  TmuxSendKey(s, "C-j");
  ASSERT_NO_FATAL_FAILURE(notice("No messages found"));
  ASSERT_TRUE(TmuxWaitFor(s, "Search for:", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Escape");
  ASSERT_TRUE(TmuxWaitGone(s, "Search for:", kTmuxWait)) << TmuxCapture(s);

  TmuxSend(s, "l");
  ASSERT_TRUE(TmuxWaitFor(s, "Space: tag", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Home");
  // Tags messages 1 and 2 and leaves the cursor on the third, so the Down after the copy reaches
  // the fourth.
  TmuxSend(s, "  ");
  TmuxSend(s, "c");
  ASSERT_NO_FATAL_FAILURE(pickOther());
  ASSERT_NO_FATAL_FAILURE(notice("2 messages copied to OTHER"));
  TmuxSendKey(s, "Down");  // the fourth, its subject plain ASCII
  TmuxSend(s, " ");
  TmuxSend(s, "p");
  ASSERT_NO_FATAL_FAILURE(notice("1 message printed"));
  TmuxSendKey(s, "Escape");
  ASSERT_TRUE(TmuxWaitFor(s, "Current:", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Escape");
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);
  std::vector<Stored> copied = Messages(other, MSGTYPE_SQUISH), source = Messages(sq, MSGTYPE_SQUISH);
  ASSERT_EQ(copied.size(), 3u);
  // Index 0 is the single copy made from the reader; the two tagged ones follow in their source
  // order, 1 + 2 = 3 in all.
  EXPECT_EQ(copied[1].subj, source[0].subj);
  EXPECT_EQ(copied[2].subj, source[1].subj);
  std::string printed = ReadFile(node.home / "printed.txt");
  EXPECT_NE(printed.find(source[3].subj), std::string::npos) << printed;
  EXPECT_EQ(printed.find(source[0].subj), std::string::npos) << "the copied ones were untagged";
}

TEST(ToolsE2E, TheShellFromTheAreaListGivesTheScreenBack) {
  Node node;
  node.Echo("SQ.ECHO", node.Squish("echo", "sq"), true);
  // A fixed shell keeps the test independent of the one its user has set.
  TmuxSession s = node.Start({"SHELL=/bin/sh", "COMSPEC="});
  std::string before = TmuxCapture(s);
  TmuxSendKey(s, "M-j");
  // The shell's prompt isn't known in advance, so the test waits for a quiet screen and not for a
  // text.
  TmuxWaitQuiet(s, 300, kTmuxWait);
  TmuxSend(s, "echo shell-was-here > " + node.home / "mark");
  TmuxSendKey(s, "Enter");
  TmuxSend(s, "exit");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Area SQ.ECHO", kTmuxWait)) << TmuxCapture(s);
  // TmuxWaitQuiet returns the settled screen, so the whole area list is compared with its state
  // before the shell.
  EXPECT_EQ(TmuxWaitQuiet(s, 300, kTmuxWait), before);
  // The file proves that the keys really reached a shell and not Kelpo.
  EXPECT_EQ(ReadFile(node.home / "mark"), "shell-was-here\n");
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);
}

}  // namespace
