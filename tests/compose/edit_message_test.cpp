// The editor run with real child processes as editors, and the read-back of
// the exchange file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "screen/screen.h"
#include "support/test_support.h"

namespace {

// Checks how the text left by an external editor becomes a message body: first the conversion by
// itself, then the round trip with shell scripts playing the editor. ReadBackText joins or breaks
// lines, and FinishBody settles the tear and origin lines at the end. The EditorTest cases write
// an exchange file, name an editor in the settings, call EditMessageText and compare the body, the
// file and the screens shown. Keys are queued before the call that waits for them, since nobody
// sits at the headless screen.
TEST(ReadBackTest, LineClasses) {
  // At width 80 a line of 70 characters counts as long and runs on into the next with a blank,
  // while the 40 characters of l40 end in a CR.
  std::string l70a(70, 'a'), l70b(70, 'b');
  std::string l40(40, 'c');
  struct Case {
    std::string text;
    std::string body;
  } cases[] = {
      {l70a + "\n" + l70b + "\n" + l40 + "\n", l70a + " " + l70b + " " + l40 + "\r"},
      {l70b + "\n- item\n", l70b + "\r- item\r"},
      {"Regards~\nnext\n", "Regards\rnext\r"},
      {"~~\n" + l70b + "\nshort\n~~\nafter\n", l70b + "\rshort\rafter\r"},
      {"cc: Some One\n" + l70b + "\n", "cc: Some One\r" + l70b + " "},
      {"AB> quoted " + l70b + "\nx\n", "AB> quoted " + l70b + "\rx\r"},
      {"word \nnext\n", "word\rnext\r"},  // a blank at the end becomes the CR
      {"one\n\ntwo\n", "one\r\rtwo\r"},
      {"", ""},
      {"\n", "\r"},
      {"x", "x\r"},
      {"crlf\r\nline\r\n", "crlf\rline\r"},
  };
  // A long line keeps its break when a list item follows or when it is a quote. A tilde at the end
  // of a line is dropped, and a pair of ~~ lines vanishes but keeps the breaks between them. A
  // long last line ends in the joining blank, not in a CR, although nothing follows.
  for (const Case& c : cases) EXPECT_EQ(ReadBackText(c.text, 80), c.body) << c.text;

  // A line longer than a read is taken in pieces that join without a blank.
  std::string huge(1500, 'h');
  EXPECT_EQ(ReadBackText(huge + "\nend\n", 80), huge + " end\r");
  EXPECT_EQ(ReadBackText(huge + "\n", 80), huge + " ");
  // The width decides what is long.
  EXPECT_EQ(ReadBackText(std::string(100, 'w') + "\nz\n", 132), std::string(100, 'w') + "\rz\r");
}

TEST(ReadBackTest, FinishBody) {
  ResetHeadless();
  std::string body = "\r";
  EXPECT_FALSE(FinishBody(body, true, "\n--- t\n * Origin: o (1:2/3)\n")) << "fewer than two characters";
  body = "x\r";
  // With false as the second argument the body is left alone: no tear line, no origin, and no key
  // is needed.
  EXPECT_TRUE(FinishBody(body, false, "\n--- t\n * Origin: o (1:2/3)\n"));
  EXPECT_EQ(body, "x\r");

  std::string warned;
  // The hook runs when a key is awaited, which is the moment the warning stands on the screen.
  HeadlessOnKeyRead([&] { warned = ScreenText(); });
  HeadlessPushKey(' ');
  body = "Hello\r\rSEEN-BY: 1/1\r";
  EXPECT_TRUE(FinishBody(body, true, "\n--- t\n * Origin: o (1:2/3)\n"));
  EXPECT_EQ(body, "Hello\r\r--- t\r * Origin: o (1:2/3)\r") << "a blank line before the tear line";
  EXPECT_NE(warned.find("Warning! No (valid) Origin line detected, adding one.."), std::string::npos);

  // An origin line that is too long stays, cut after its address, with a
  // warning.
  warned.clear();
  HeadlessPushKey(' ');
  // This comes to 91 characters: 11 for the lead, 70 letters, and 10 for the address with its
  // blank. Since the line has an address, no second origin is added.
  std::string origin = " * Origin: " + std::string(70, 'o') + " (2:280/5)";
  body = "t\r" + origin + " junk\r\r";
  EXPECT_TRUE(FinishBody(body, true, "\n--- t\n * Origin: o (1:2/3)\n"));
  EXPECT_EQ(body, "t\r" + origin + "\r");
  EXPECT_NE(warned.find("Warning, Origin line too long!!"), std::string::npos);
}

TEST(ReadBackTest, TheZonegateQuestionTakesTheAnswer) {
  for (int key : {'y', 'n'}) {
    ResetHeadless();
    std::string asked;
    HeadlessOnKeyRead([&] { asked = ScreenText(); });
    HeadlessPushKey(key);
    EXPECT_EQ(AskZonegate(), key == 'y');
    EXPECT_NE(asked.find("Send message through zonegate? (y/N)"), std::string::npos);
  }
}

// The editor is a real program run on the exchange file.
struct EditorTest : ::testing::Test {
  TempDir dir;
  // Gathers the screen at the moments a key was awaited, so an empty string means that no box
  // asked for one.
  std::string seen;
  void SetUp() override {
    ResetHeadless();
    StartUpSettings().homeDir = dir.path;
    HeadlessOnKeyRead([this] { seen += ScreenText(); });
  }
  // Makes a program of a shell body: the first line names the interpreter, and mode 0755 lets it
  // be executed. In the body $1 is the exchange file, unless the editor setting brings arguments
  // of its own, which come first.
  std::string Script(const std::string& name, const std::string& body) {
    std::string path = dir / name;
    WriteFile(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
  }
};

TEST_F(EditorTest, SaveWithinTheSameSecondIsAChange) {
  EditSession session = NewExchangeFile();
  WriteFile(session.path, "Hi,\n\n");
  StartUpSettings().editor = Script("ed.sh", "printf 'Hi,\\n\\nA quick text.\\n' > \"$1\"\n");
  std::string body;
  ASSERT_TRUE(EditMessageText(session, false, "", &body)) << seen;
  EXPECT_EQ(body, "Hi,\r\rA quick text.\r");
  EXPECT_EQ(ScreenRowText(2).substr(0, 15), "Back in Kelpo..");
  EXPECT_EQ(ReadFile(session.path), "Hi,\n\nA quick text.\n") << "kept until the caller stored it";
}

TEST_F(EditorTest, SameStampButOtherContentIsAChange) {
  EditSession session = NewExchangeFile();
  WriteFile(session.path, "aaaa\n");
  // Same size, and the old stamp put back: only the content differs.
  StartUpSettings().editor = Script("ed.sh", "t=$(stat -c %y \"$1\"); printf 'bbbb\\n' > \"$1\"; touch -d \"$t\" \"$1\"\n");
  std::string body;
  // Size and time alone would call this file untouched, and the answer would be false as for an
  // editor that saves nothing.
  ASSERT_TRUE(EditMessageText(session, false, "", &body));
  EXPECT_EQ(body, "bbbb\r");
}

TEST_F(EditorTest, UnsavedFileGivesNoMessageAndGoes) {
  EditSession session = NewExchangeFile();
  const std::string path = session.path;
  WriteFile(path, "Hi,\n");
  StartUpSettings().editor = "true";
  std::string body;
  EXPECT_FALSE(EditMessageText(session, false, "", &body));
  EXPECT_EQ(seen, "") << "no box: the caller reports the abort";
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "nothing typed, nothing kept";
}

TEST_F(EditorTest, CommandWithBlanksRunsThroughTheShell) {
  EditSession session = NewExchangeFile();
  WriteFile(session.path, "x\n");
  // The blank in the name is why the path needs ShellQuote. The script prints $1 into $2, so the
  // body shows that 'first arg' arrived as one argument and that the exchange file was put after
  // it.
  std::string editor = Script("ed two.sh", "printf '%s\\n' \"$1\" > \"$2\"\n");
  StartUpSettings().editor = ShellQuote(editor) + " 'first arg'";
  std::string body;
  ASSERT_TRUE(EditMessageText(session, false, "", &body));
  EXPECT_EQ(body, "first arg\r");

  // A name ending in cmd runs through the interpreter too.
  Script("edit.cmd", "echo batch > \"$1\"\n");
  StartUpSettings().editor = dir / "edit.cmd";
  session = NewExchangeFile();
  WriteFile(session.path, "x\n");
  ASSERT_TRUE(EditMessageText(session, false, "", &body));
  EXPECT_EQ(body, "batch\r");
}

TEST_F(EditorTest, EditorFromTheEnvironment) {
  StartUpSettings().editor.clear();
  setenv("VISUAL", "vis-editor", 1);
  setenv("EDITOR", "env-editor", 1);
  EXPECT_EQ(EditorCommand(), "vis-editor");
  unsetenv("VISUAL");
  EXPECT_EQ(EditorCommand(), "env-editor");
  unsetenv("EDITOR");
  // Without a choice: the first of these that PATH holds, vi when none.
  std::string path = getenv("PATH") ? getenv("PATH") : "";
  const struct {
    std::vector<std::string> installed;
    const char* chosen;
  } cases[] = {
      {{"vi", "nano", "sensible-editor"}, "sensible-editor"},
      {{"vi", "nano"}, "nano"},
      {{"vi"}, "vi"},
      {{}, "vi"},
  };
  for (const auto& c : cases) {
    TempDir bin;
    for (const std::string& name : c.installed) {
      WriteFile(bin / name, "#!/bin/sh\n");
      chmod((bin / name).c_str(), 0755);
    }
    // A file that cannot be run does not count.
    if (c.installed.size() < 2) WriteFile(bin / "nano", "");
    // PATH holds the temporary directory alone, so editors installed on the machine cannot change
    // the choice. For the empty list vi comes back although nothing there can be run.
    setenv("PATH", bin.path.c_str(), 1);
    EXPECT_EQ(EditorCommand(), c.chosen) << c.installed.size();
  }
  setenv("PATH", path.c_str(), 1);
  StartUpSettings().editor = "joe";
  EXPECT_EQ(EditorCommand(), "joe");
}

TEST_F(EditorTest, FailuresAreShownAndTheTextStays) {
  // The first three fail to start, as a path, as a bare name and as a line with blanks, and differ
  // in wording. The last three do start, then die by a signal, put a directory in place of the
  // file, or make it too big.
  struct Case {
    std::string editor;
    std::string shown;
  } cases[] = {
      {dir / "no-such-editor", "no-such-editor)! no such file"},
      {"no-such-editor", "Error spawning editor (no-such-editor)! not found on PATH"},
      {"no-such-editor --flag", "Error spawning editor (no-such-editor --flag)! command not found"},
      {Script("crash.sh", "echo typed >> \"$1\"; kill -9 $$\n"), "Editor ended by signal 9"},
      {Script("dir.sh", "rm \"$1\"; mkdir \"$1\"\n"), "Can't open input file!"},
      {Script("big.sh", "truncate -s 100M \"$1\"\n"), "Text too long to store, kept in"},
  };
  for (const Case& c : cases) {
    EditSession session = NewExchangeFile();
    WriteFile(session.path, "my text\n");
    StartUpSettings().editor = c.editor;
    // Emptied so that the message of an earlier case cannot satisfy the search below.
    seen.clear();
    HeadlessPushKey(' ');
    std::string body;
    EXPECT_FALSE(EditMessageText(session, false, "", &body)) << c.editor;
    EXPECT_NE(seen.find(c.shown), std::string::npos) << c.editor << "\n" << seen;
  }
  EditSession session = NewExchangeFile();
  const std::string path = session.path;
  WriteFile(path, "my text\n");
  StartUpSettings().editor = Script("crash2.sh", "echo typed >> \"$1\"; kill -9 $$\n");
  HeadlessPushKey(' ');
  std::string body;
  EXPECT_FALSE(EditMessageText(session, false, "", &body));
  EXPECT_EQ(ReadFile(path), "my text\ntyped\n") << "what was typed is not lost";
  EXPECT_NE(NewExchangeFile().path, path) << "the next text gets a file of its own";
}

TEST_F(EditorTest, TerminalTextComesBackInTheLocalCodePage) {
  std::string before = TerminalCharset();
  SetTerminalCharset("UTF-8");
  EditSession session = NewExchangeFile();
  WriteFile(session.path, "x\n");
  StartUpSettings().editor = Script("utf8.sh", "printf 'Gr\\303\\274\\303\\237e, 5 \\342\\202\\254\\n' > \"$1\"\n");
  HeadlessPushKey(' ');
  std::string body;
  ASSERT_TRUE(EditMessageText(session, false, "", &body));
  // The literal is split after \xE1 because a hex escape takes in every hex digit that follows,
  // and the e of the word is one.
  EXPECT_EQ(body, "Gr\x81\xE1" "e, 5 ?\r") << "CP437 bytes; the euro sign has none";
  // The whole text stays at hand for a caller that stores it in UTF-8.
  EXPECT_EQ(session.lost, 1);
  EXPECT_EQ(session.utf8, "Grüße, 5 €\r");
  SayCharsLost(session);
  EXPECT_NE(seen.find("1 character(s) not in code page"), std::string::npos) << seen;
  SetTerminalCharset(before);
}

}  // namespace
