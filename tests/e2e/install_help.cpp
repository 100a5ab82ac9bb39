// The installed program: cmake --install puts kelpo and its help file in
// place, and the binary finds kelpo.hlp beside itself (a build directory) or
// in share/kelpo of its prefix when the program directory has none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "e2e/tmux_session.h"
#include "support/test_support.h"

namespace {

void WriteNodeWithoutHelp(const TempDir& home) {
  WriteFile(home / "kelpo.cfg",
            "NAME \"Sam Sysop\"\n"
            "ADDRESS 2:280/5555\n"
            "ECHOAREA \"Test echo\" TEST.ECHO " + home.path + "/testecho -$\n");
}

void ExpectHelpShown(const std::string& binary, const TempDir& home) {
  TmuxSession s = TmuxStart(binary + " -c" + home.path, 80, 25, home.path);
  ASSERT_TRUE(TmuxWaitFor(s, "TEST.ECHO", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "F1");
  EXPECT_TRUE(TmuxWaitFor(s, "Kelpo - the area list", kTmuxWait)) << TmuxCapture(s);
  EXPECT_EQ(TmuxCapture(s).find("Error opening helpfile"), std::string::npos);
  TmuxSendKey(s, "Escape");
  ASSERT_TRUE(TmuxWaitGone(s, "Kelpo - the area list", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);
}

}  // namespace

TEST(InstalledProgram, FindsItsHelpBesideTheBinary) {
  TempDir home;
  WriteNodeWithoutHelp(home);
  ASSERT_NO_FATAL_FAILURE(ExpectHelpShown(KELPO_BINARY, home));
}

TEST(InstalledProgram, InstallPutsBinaryHelpAndExampleInPlace) {
  TempDir prefix, home;
  std::string command = "cmake --install " + std::string(KELPO_BUILD_DIR) + " --prefix " + prefix.path +
                        " >/dev/null";
  ASSERT_EQ(system(command.c_str()), 0);
  EXPECT_FALSE(ReadFile(prefix / "share/kelpo/kelpo.hlp").empty());
  EXPECT_NE(ReadFile(prefix / "share/doc/kelpo/examples/kelpo.cfg").find("ECHOAREA"), std::string::npos);
  // man finds both pages under the prefix, with the version filled in.
  const struct {
    const char* page;
    const char* text;
  } pages[] = {{"kelpo", "Alt-X"}, {"kelpo.cfg", "ECHOAREA"}};
  for (auto [page, text] : pages) {
    std::string shown = prefix / "shown.txt";
    std::string man = "MANPATH=" + prefix / "share/man" + " MANWIDTH=80 man -P cat " + page + " >" + shown + " 2>&1";
    EXPECT_EQ(system(man.c_str()), 0) << man;
    std::string out = ReadFile(shown);
    EXPECT_NE(out.find(KELPO_VERSION), std::string::npos) << page << ":\n" << out;
    EXPECT_NE(out.find(text), std::string::npos) << page << ":\n" << out;
  }
  WriteNodeWithoutHelp(home);
  ASSERT_NO_FATAL_FAILURE(ExpectHelpShown(prefix / "bin/kelpo", home));
}
