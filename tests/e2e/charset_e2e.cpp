// Mail in several charsets through the real binary on a UTF-8 terminal: the
// area list and the reader under CODEPAGE CP866 and KOI8-R, and frames that stay frames whatever the code page.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "support/test_support.h"

namespace {

// A node with the crashmail-tossed area of mixed charsets; the configuration
// is written in UTF-8, as an editor on Linux writes it.
struct CharsetNode {
  TempDir home;
  TmuxSession s;
  void Start(const std::string& codepage, const std::string& description = "Смешанные кодировки",
             const std::string& more = "", const std::vector<std::string>& env = {}) {
    CopyTestData("charset/msg", home / "mixed");
    std::string cfg = "NAME \"Иван Петров\"\nADDRESS 2:250/100\n" + more;
    if (!codepage.empty()) cfg += "CODEPAGE " + codepage + "\n";
    cfg += "ECHOAREA \"" + description + "\" CHARSET.ECHO " + home / "mixed" + "\n";
    WriteFile(home / "kelpo.cfg", cfg);
    s = TmuxStart(std::string(KELPO_BINARY) + " -c" + home.path, 80, 25, home.path, env);
    ASSERT_FALSE(s.name.empty());
    // Frames are ASCII stand-ins under a C locale.
    ASSERT_TRUE(TmuxWaitFor(s, env.empty() ? "└" : "+---", kTmuxWait)) << TmuxCapture(s);
  }
  void Key(const std::string& name, const std::string& thenShown) {
    TmuxSendKey(s, name);
    ASSERT_TRUE(TmuxWaitFor(s, thenShown, kTmuxWait)) << name << "\n" << TmuxCapture(s);
  }
  void Goto(int msgn, const std::string& thenShown) {
    TmuxSend(s, std::to_string(msgn));
    ASSERT_NO_FATAL_FAILURE(Key("Enter", thenShown));
  }
  void Quit() {
    TmuxSendKey(s, "M-x");
    EXPECT_EQ(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);
  }
};

TEST(CharsetE2E, Cp866NodeReadsEveryCharsetOnAUtf8Terminal) {
  CharsetNode node;
  ASSERT_NO_FATAL_FAILURE(node.Start("CP866"));
  std::vector<std::string> lines = TmuxCaptureLines(node.s);
  EXPECT_EQ(TmuxCellAt(lines, 1, 0), "┌");
  EXPECT_EQ(TmuxTextAt(lines, 2, 0, 22), "│ Смешанные кодировки ");
  ASSERT_TRUE(TmuxWaitFor(node.s, "CHARSET.ECHO              -      -", kTmuxWait)) << TmuxCapture(node.s);

  ASSERT_NO_FATAL_FAILURE(node.Key("Enter", "Current:     2"));
  node.Goto(2, "Привет всем! Нет, это не шутка.");
  std::string screen = TmuxCapture(node.s);
  EXPECT_NE(screen.find("From : Иван Петров"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Subj : Привет из Москвы"), std::string::npos) << screen;
  EXPECT_NE(screen.find("НН Н - буква Н часто встречается."), std::string::npos) << screen;
  EXPECT_EQ(TmuxCellAt(TmuxCaptureLines(node.s), 4, 10), "─");

  node.Goto(4, "Съешь же ещё этих мягких французских булок, да выпей чаю.");
  screen = TmuxCapture(node.s);
  EXPECT_NE(screen.find("To   : Иван Петров"), std::string::npos) << screen;
  // Latin-1 mail: CP866 has none of its accented letters, yet a Unicode
  // screen shows each from the message's own charset, header and body.
  node.Goto(3, "Ça va? Größe, naïve, façade.");
  screen = TmuxCapture(node.s);
  EXPECT_NE(screen.find("From : René Müller "), std::string::npos) << screen;
  EXPECT_NE(screen.find("Subj : Café à Paris "), std::string::npos) << screen;
  EXPECT_NE(screen.find("\nDéjà vu. "), std::string::npos) << screen;
  // UTF-8 mail read under CP866: only the double-width letters, which a cell
  // cannot hold, stay '?'.
  node.Goto(5, "Grüße — Привет — ??? — Ελληνικά.");
  screen = TmuxCapture(node.s);
  EXPECT_NE(screen.find("From : Zoë Ångström "), std::string::npos) << screen;
  EXPECT_NE(screen.find("Subj : Grüße и привет "), std::string::npos) << screen;
  ASSERT_NO_FATAL_FAILURE(node.Key("i", "Charset      : UTF-8 4"));
  ASSERT_NO_FATAL_FAILURE(node.Key("Escape", "Grüße — Привет — ??? — Ελληνικά."));
  // Scrolled lines show theirs too: a page down and back up repaints only
  // the body.
  TmuxSendKey(node.s, "PageDown");
  TmuxSendKey(node.s, "PageUp");
  ASSERT_TRUE(TmuxWaitFor(node.s, "Grüße — Привет — ??? — Ελληνικά.", kTmuxWait)) << TmuxCapture(node.s);
  node.Quit();
}

TEST(CharsetE2E, Koi8rNodeKeepsFramesAndReadsCp866Mail) {
  CharsetNode node;
  ASSERT_NO_FATAL_FAILURE(node.Start("KOI8-R"));
  std::vector<std::string> lines = TmuxCaptureLines(node.s);
  EXPECT_EQ(TmuxCellAt(lines, 1, 0), "┌");
  EXPECT_EQ(TmuxCellAt(lines, 1, 1), "─");
  EXPECT_EQ(TmuxCellAt(lines, 1, 79), "┐");
  EXPECT_EQ(TmuxCellAt(lines, 2, 0), "│");
  EXPECT_EQ(TmuxCellAt(lines, 3, 0), "└");
  EXPECT_EQ(TmuxTextAt(lines, 2, 2, 19), "Смешанные кодировки");

  ASSERT_NO_FATAL_FAILURE(node.Key("Enter", "Current:     2"));
  node.Goto(2, "НН Н - буква Н часто встречается.");
  lines = TmuxCaptureLines(node.s);
  for (int col : {0, 40, 79}) EXPECT_EQ(TmuxCellAt(lines, 4, col), "─") << col;
  node.Goto(4, "Съешь же ещё этих мягких французских булок, да выпей чаю.");
  ASSERT_NO_FATAL_FAILURE(node.Key("i", "Charset      : KOI8-R 2"));
  lines = TmuxCaptureLines(node.s);
  EXPECT_EQ(TmuxCellAt(lines, 0, 7), "╒") << TmuxCapture(node.s);
  ASSERT_NO_FATAL_FAILURE(node.Key("Escape", "Съешь же"));
  node.Quit();
}

TEST(CharsetE2E, Latin1NodeReadsAccentedMailOfEveryLabel) {
  CharsetNode node;
  ASSERT_NO_FATAL_FAILURE(node.Start("ISO-8859-1", "Café Européen"));
  std::vector<std::string> lines = TmuxCaptureLines(node.s);
  EXPECT_EQ(TmuxTextAt(lines, 2, 0, 15), "│ Café Européen");
  EXPECT_EQ(TmuxCellAt(lines, 3, 79), "┘");
  ASSERT_NO_FATAL_FAILURE(node.Key("Enter", "Current:     2"));
  node.Goto(3, "Ça va? Größe, naïve, façade.");
  std::string screen = TmuxCapture(node.s);
  EXPECT_NE(screen.find("From : René Müller"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Subj : Café à Paris"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Déjà vu."), std::string::npos) << screen;
  // UTF-8 mail: Latin letters are the code page's; the screen shows the
  // Cyrillic and Greek ones from the message's own charset.
  node.Goto(5, "Grüße — Привет — ??? — Ελληνικά.");
  EXPECT_NE(TmuxCapture(node.s).find("From : Zoë Ångström"), std::string::npos) << TmuxCapture(node.s);
  node.Quit();
}

TEST(CharsetE2E, QuickReplyToCp866MailIsStoredInCp866WithItsChrs) {
  CharsetNode node;
  // The editor is a UTF-8 program: it adds a line of Cyrillic (Н is 0x8D in
  // CP866) in front of the quote it was given.
  std::string script = node.home / "editor.sh";
  WriteFile(script, "#!/bin/sh\ncp \"$1\" \"" + node.home.path +
                        "/given\"\n{ printf 'Ответ: да, Нина.\\n'; cat \"$1\"; } > \"$1.new\" && mv \"$1.new\" \"$1\"\n");
  chmod(script.c_str(), 0755);
  ASSERT_NO_FATAL_FAILURE(node.Start("CP866", "Смешанные кодировки", "EDITOR " + script + "\n"));
  ASSERT_NO_FATAL_FAILURE(node.Key("Enter", "Current:     2"));
  node.Goto(2, "Привет всем! Нет, это не шутка.");
  TmuxSend(node.s, "T");
  ASSERT_TRUE(TmuxWaitFor(node.s, "high:    11", kTmuxWait)) << TmuxCapture(node.s);
  EXPECT_NE(ReadFile(node.home / "given").find("ИП> Привет всем! Нет, это не шутка."), std::string::npos)
      << ReadFile(node.home / "given");
  std::string stored = ReadFile(node.home / "mixed/11.msg");
  ASSERT_GT(stored.size(), 190u);
  EXPECT_EQ(stored.substr(36, 11), "\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2");  // to: Иван Петров
  EXPECT_NE(stored.find("\x01" "CHRS: CP866 2"), std::string::npos);
  EXPECT_NE(stored.find("\x8E\xE2\xA2\xA5\xE2: \xA4\xA0, \x8D\xA8\xAD\xA0.\r"), std::string::npos)
      << "Ответ: да, Нина. in CP866";
  node.Quit();
}

TEST(CharsetE2E, UnderACLocaleTheEditorGetsCp866MailWholeInUtf8) {
  CharsetNode node;
  // An editor that adds one line and changes nothing of what it was given
  // (a quote saved untouched is "Message aborted").
  std::string script = node.home / "editor.sh";
  WriteFile(script, "#!/bin/sh\ncp \"$1\" \"" + node.home.path + "/given\"\n"
                    "{ printf 'Typed.\\n'; cat \"$1\"; } > \"$1.new\" && mv \"$1.new\" \"$1\"\n");
  chmod(script.c_str(), 0755);
  ASSERT_NO_FATAL_FAILURE(node.Start("CP866", "Mixed", "EDITOR " + script + "\n", {"LANG=C"}));
  ASSERT_NO_FATAL_FAILURE(node.Key("Enter", "Current:     2"));
  node.Goto(2, "Privet vsem! Net");  // the ASCII stand-ins of a C locale
  TmuxSend(node.s, "T");
  ASSERT_TRUE(TmuxWaitFor(node.s, "The editor gets the text in UTF-8", kTmuxWait)) << TmuxCapture(node.s);
  TmuxSendKey(node.s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(node.s, "high:    11", kTmuxWait)) << TmuxCapture(node.s);
  EXPECT_NE(ReadFile(node.home / "given").find("ИП> Привет всем! Нет, это не шутка."), std::string::npos)
      << ReadFile(node.home / "given");
  std::string stored = ReadFile(node.home / "mixed/11.msg");
  EXPECT_NE(stored.find("\x01" "CHRS: CP866 2"), std::string::npos);
  // "ИП> Привет всем!" in CP866: not one '?'.
  EXPECT_NE(stored.find("\x88\x8F> \x8F\xE0\xA8\xA2\xA5\xE2 \xA2\xE1\xA5\xAC!"), std::string::npos) << stored;
  node.Quit();
}

TEST(CharsetE2E, WithoutCodepageTheBytesShowAsCp437) {
  CharsetNode node;
  ASSERT_NO_FATAL_FAILURE(node.Start(""));
  ASSERT_NO_FATAL_FAILURE(node.Key("Enter", "Current:     2"));
  // "Иван Петров" in CP866 seen as CP437.
  node.Goto(2, "From : êóá¡ ÅÑΓα«ó");
  node.Quit();
}

}  // namespace
