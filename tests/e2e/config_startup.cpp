// The real binary in tmux on real configuration files: the start-up screen's
// marks and file names after kelpo.cfg, squish.cfg and areas.bbs were read,
// every kind of configuration error box seen and dismissed, and the fatal
// configurations ending with exit code 254.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "support/test_support.h"

namespace {

std::string Kelpo(const std::string& args) { return std::string(KELPO_BINARY) + " " + args; }

// squish.cfg and areas.bbs live in home/etc; areas.bbs is named bare, so it
// is found beside squish.cfg and not in the current directory (home).
void WriteNode(const TempDir& home, const std::string& extraConfig = "") {
  ASSERT_EQ(mkdir((home / "etc").c_str(), 0755), 0);
  WriteFile(home / "kelpo.cfg",
            "; test node\r\n"
            "NAME \"Ida Sysop\"\r\n"
            "ADDRESS 2:280/5\r\n"
            "ADDRESS 2:2432/10\r\n"
            "NETAREA \"Netmail\" NETMAIL " + home / "netmail" + " -Apk\r\n"
            "SQUISHCFG " + home / "etc/squish.cfg" + "\r\n" + extraConfig);
  WriteFile(home / "etc/squish.cfg",
            "AreasBBS areas.bbs\n"
            "EchoArea SQ.ECHO  " + home / "sqecho" + " -$\n"
            "EchoArea PASS.ME  " + home / "pass" + " -0\n");
  WriteFile(home / "etc/areas.bbs",
            "Test node ! Ida Sysop\n"
            "$" + home / "bbsecho" + " BBS.ECHO 2:280/1\n"
            + home / "passbbs" + " pass.me 2:280/1\n"
            "$" + home / "dupe" + " sq.echo\n");
  WriteFile(home / "netmail/.keep", "");
}

std::string Label(const std::string& name, size_t width) {
  std::string label = "(" + name + ")";
  return label.size() > width ? label.substr(0, width - 2) + ".." : label;
}

}  // namespace

TEST(ConfigE2E, StartupScreenShowsAllThreeFilesRead) {
  TempDir home;
  ASSERT_NO_FATAL_FAILURE(WriteNode(home));
  TmuxSession s = TmuxStart(Kelpo("-p -c" + home.path), 80, 25, home.path);
  ASSERT_TRUE(TmuxWaitFor(s, "Press a key..", 5000)) << TmuxCapture(s);
  std::vector<std::string> lines = TmuxCaptureLines(s);
  for (int row : {12, 14, 16}) {
    EXPECT_EQ(TmuxCellAt(lines, row, 6), "[") << row;
    EXPECT_EQ(TmuxCellAt(lines, row, 7), "√") << row;
    EXPECT_EQ(TmuxCellAt(lines, row, 8), "]") << row;
  }
  EXPECT_EQ(TmuxTextAt(lines, 12, 35, 11), "(Kelpo.cfg)");
  std::string squish = Label(home / "etc/squish.cfg", 33);
  EXPECT_EQ(TmuxTextAt(lines, 14, 36, (int)squish.size()), squish) << TmuxCapture(s);
  EXPECT_EQ(TmuxTextAt(lines, 16, 25, 11), "(areas.bbs)");

  // The area list holds the configured and the imported areas, without the
  // pass-through one and the repeated tag.
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "BBS.ECHO", 5000)) << TmuxCapture(s);
  std::string screen = TmuxCapture(s);
  EXPECT_NE(screen.find("NETMAIL"), std::string::npos) << screen;
  EXPECT_NE(screen.find("SQ.ECHO"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("PASS.ME"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("pass.me"), std::string::npos) << screen;
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, 5000), 0) << TmuxCapture(s);
}

// Each ordinary error shows its box on row 13 and waits; after a key the
// next one comes, and in the end the program starts normally.
TEST(ConfigE2E, EveryErrorBoxIsShownAndDismissed) {
  TempDir home;
  std::string extra;
  for (int i = 0; i < 10; i++) extra += "ALIAS \"Alias " + std::to_string(i) + "\"\n";
  for (int i = 0; i < 9; i++) extra += "ADDRESS 3:3/" + std::to_string(i) + "\n";
  extra +=
      "FROBNICATE yes\n"
      "ORIGIN without quotes\n"
      "ECHOAREA \"Junk\" JUNK.ECHO /fido/junk -Aq\n"
      "ECHOAREA \"No addr\" NOADDR.ECHO /fido/noaddr -P\n"
      "ECHOAREA \"Unknown\" UNKNOWN.ECHO /fido/unknown -P9:9/9\n"
      "MACRO lonely\n"
      "STARTUP_SCAN sometimes\n"
      "KILL_ORIGINAL perhaps\n";
  ASSERT_NO_FATAL_FAILURE(WriteNode(home, extra));
  WriteFile(home / "etc/squish.cfg", "AreasBBS missing.bbs\n");
  const std::vector<std::string> boxes = {
      "Too many Names defined! Skipping Alias 9",
      "Too many AKA's defined! Skipping 3:3/8",
      "Unknown keyword: FROBNICATE!",
      "Illegal line format in without quotes",
      "Junk attribute in -Aq",
      "Can't figure out -P switch in config :-(",
      "Unknown AKA (9:9/9.0) referenced!",
      "Illegal macro format in lonely",
      "Invalid value (sometimes) for Startup_Scan keyword!",
      "Error: perhaps should be 'Yes', 'No' or 'Ask'!",
      "Can't open areas.bbs file! (missing.bbs)",
  };
  TmuxSession s = TmuxStart(Kelpo("-c" + home.path), 80, 25, home.path);
  for (const std::string& text : boxes) {
    ASSERT_TRUE(TmuxWaitFor(s, text, 5000)) << TmuxCapture(s);
    std::vector<std::string> lines = TmuxCaptureLines(s);
    EXPECT_NE(lines[13].find(text), std::string::npos) << "on row 13: " << text << "\n" << TmuxCapture(s);
    EXPECT_FALSE(TmuxWaitGone(s, text, 200)) << "the box waits for a key: " << text;
    TmuxSend(s, " ");
    ASSERT_TRUE(TmuxWaitGone(s, text, 5000)) << TmuxCapture(s);
  }
  // The three areas under /fido, which does not exist, are named before the
  // list hides them, and start-up waits for a key; the *.MSG directories of
  // the netmail area is made on first use.
  ASSERT_TRUE(TmuxWaitFor(s, "Directory missing, not opened: JUNK.ECHO NOADDR.ECHO UNKNOWN.ECHO", 5000, 20))
      << TmuxCapture(s);
  EXPECT_TRUE(TmuxWaitFor(s, "New *.MSG directories, made on first use: NETMAIL ", 2000, 22)) << TmuxCapture(s);
  TmuxSend(s, " ");
  ASSERT_TRUE(TmuxWaitFor(s, "Area description:", 5000)) << TmuxCapture(s);
  ASSERT_TRUE(TmuxWaitFor(s, "JUNK.ECHO", 5000)) << TmuxCapture(s);
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, 5000), 0) << TmuxCapture(s);
}

TEST(ConfigE2E, UnusableConfigurationsEndWith254AfterAKey) {
  const struct {
    const char* name;
    std::string config;  // kelpo.cfg; @ stands for the home directory
    std::string box;
  } cases[] = {
      {"no area", "NAME \"Ida\"\nADDRESS 2:280/5\nECHOAREA \"Tag only\" TAG\n", "No areas defined!"},
      {"squish.cfg missing", "ECHOAREA \"A\" A /fido/a\nSQUISHCFG @/gone.cfg\n", "Can't open squish.cfg! (@/gone.cfg)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    auto fill = [&](std::string text) {
      for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, home.path);
      return text;
    };
    WriteFile(home / "kelpo.cfg", fill(c.config));
    TmuxSession s = TmuxStart(Kelpo("-c" + home.path), 80, 25, home.path);
    ASSERT_TRUE(TmuxWaitFor(s, fill(c.box), 5000)) << TmuxCapture(s);
    EXPECT_EQ(TmuxWaitExit(s, 300), -1) << "the box waits for a key";
    TmuxSend(s, "x");
    EXPECT_EQ(TmuxWaitExit(s, 5000), 254) << TmuxCapture(s);
    EXPECT_EQ(TmuxFormat(s, "#{alternate_on}"), "0") << "the terminal is restored";
  }
}
