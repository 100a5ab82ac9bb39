// The real binary on a husky node: a kelpo.cfg of one FIDOCONFIG line is a
// working configuration. The start-up screen names the file and what was
// skipped; the area list holds the readable areas, hidden ones last.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "support/test_support.h"

namespace {

std::string Kelpo(const std::string& args) { return std::string(KELPO_BINARY) + " " + args; }

TEST(FidoConfigE2E, OneLineKelpoCfgShowsTheNodesAreas) {
  TempDir home;
  CopyTestData("fixtures/fidoconfig", home / "fido");
  WriteFile(home / "kelpo.cfg", "FIDOCONFIG " + home / "fido/config" + "\n");
  // The husky tools run from the node's folder: its area paths are relative.
  TmuxSession s = TmuxStart(Kelpo("-p -c " + home.path), 80, 25, home / "fido",
                            {"FIDOSTATION=Kelp Forest BBS", "POINTMODE=", "FIDOCONFIG="});
  ASSERT_TRUE(TmuxWaitFor(s, "Press a key..", 5000)) << TmuxCapture(s);
  std::vector<std::string> lines = TmuxCaptureLines(s);
  EXPECT_EQ(TmuxTextAt(lines, 12, 6, 3), "[√]");
  EXPECT_EQ(TmuxTextAt(lines, 17, 6, 25), "[√] Husky fidoconfig file") << TmuxCapture(s);
  EXPECT_NE(lines[17].find("/fido/config)"), std::string::npos) << TmuxCapture(s);
  EXPECT_NE(lines[19].find("Skipped 2 passthrough areas (no base) "), std::string::npos)
      << TmuxCapture(s);

  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Primary netmail", 5000)) << TmuxCapture(s);
  std::string screen = TmuxWaitQuiet(s, 200, 3000);
  const char* order[] = {"Primary netmail",      "fsxNet netmail",      "BadMail",
                         "Duplicates",           "Husky development",   "Sysops of region 50",
                         "Stored as *.MSG files", "A JAM base",         "Only when POINTMODE is not set",
                         "fsxNet general chat",  "Notes to myself",     "The \"inner\"circle"};
  size_t at = 0;
  for (const char* text : order) {
    size_t found = screen.find(text, at);
    ASSERT_NE(found, std::string::npos) << text << "\n" << screen;
    at = found;
  }
  for (const char* absent : {"Only forwarded", "Was stored", "Only when POINTMODE is set"})
    EXPECT_EQ(screen.find(absent), std::string::npos) << absent << "\n" << screen;
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, 5000), 0) << TmuxCapture(s);
}

// Each message names its file and line in the configuration-error box and
// waits for a key; after the last one the areas that were read are listed.
TEST(FidoConfigE2E, BrokenFileShowsEachErrorAndGoesOn) {
  TempDir home;
  CopyTestData("fixtures/fidoconfig/broken", home / "b");
  WriteFile(home / "kelpo.cfg", "FIDOCONFIG b/config\n");
  TmuxSession s = TmuxStart(Kelpo("-c " + home.path), 80, 25, home.path, {"FIDOCONFIG="});
  for (const char* text : {"b/config:9: Can't open include ./missing.cfg: No such file or directory!",
                           "b/config:12: unrecognized: EchoAreaDefault -b Squish",
                           "b/config:15: A pathname is missing EchoArea!", "b/config:20: if without endif"}) {
    ASSERT_TRUE(TmuxWaitFor(s, text, 5000)) << TmuxCapture(s);
    EXPECT_NE(TmuxCaptureLines(s)[13].find(text), std::string::npos) << TmuxCapture(s);
    EXPECT_FALSE(TmuxWaitGone(s, text, 200)) << "the box waits for a key: " << text;
    TmuxSend(s, " ");
    ASSERT_TRUE(TmuxWaitGone(s, text, 5000)) << TmuxCapture(s);
  }
  ASSERT_TRUE(TmuxWaitFor(s, "still read after the errors", 5000)) << TmuxCapture(s);
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, 5000), 0) << TmuxCapture(s);
}

TEST(FidoConfigE2E, MissingFileEndsWith254) {
  TempDir home;
  WriteFile(home / "kelpo.cfg", "FIDOCONFIG " + home / "nowhere" + "\n");
  TmuxSession s = TmuxStart(Kelpo("-c " + home.path), 80, 25, home.path, {});
  ASSERT_TRUE(TmuxWaitFor(s, "Can't open config file", 5000)) << TmuxCapture(s);
  TmuxSend(s, " ");
  EXPECT_EQ(TmuxWaitExit(s, 5000), 254) << TmuxCapture(s);
}

}  // namespace
