// Reading the command line: program directory, pause, the Linux-style extras.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "startup/startup.h"

namespace {

// Parse builds an argument vector of the shape main receives, with a fixed program name in front,
// and hands it to ParseCommandLine. The tests compare the returned fields with tables of words,
// covering joined and separate values, both switch characters and both letter cases. The words are
// taken by value, so the pointers lead into Parse's own writable copies and not into the caller's
// table.
CommandLine Parse(std::vector<std::string> args) {
  std::vector<char*> argv;
  static char program[] = "kelpo";
  argv.push_back(program);
  for (auto& a : args) argv.push_back(a.data());
  // The closing null is not part of the count: one word gives a count of 2 and three slots.
  argv.push_back(nullptr);
  return ParseCommandLine((int)args.size() + 1, argv.data());
}

}  // namespace

TEST(CommandLine, TableOfSwitches) {
  struct Case {
    std::vector<std::string> args;
    std::string homeDir;
    bool pause;
  } cases[] = {
      {{}, "", false},
      {{"-c/fido/kelpo"}, "/fido/kelpo", false},
      {{"-c/fido/kelpo/"}, "/fido/kelpo", false},
      {{"-c/fido/kelpo\\"}, "/fido/kelpo", false},
      {{"-c/fido/kelpo//"}, "/fido/kelpo/", false},  // only one separator goes
      {{"-c", "/fido/kelpo/"}, "/fido/kelpo", false},
      {{"/c/fido"}, "/fido", false},
      {{"-C/fido", "/P"}, "/fido", true},
      {{"/cfido"}, "fido", false},
      {{"-c/"}, "/", false},  // the root keeps its slash
      {{"-p"}, "", true},
      {{"/p"}, "", true},
      {{"-P"}, "", true},
      {{"-c/one", "-c/two"}, "/two", false},       // the last one wins
      {{"-x", "-q/fido", "word", "-", "/"}, "", false},
      {{"config", "-p", "more"}, "", true},
      {{"-c"}, "", false},                         // nothing follows: no directory
      {{"-c", "-p"}, "-p", false},                 // the next word is the value
  };
  for (const Case& c : cases) {
    std::string shown;
    // Brackets keep word limits visible in a failure: {"-c", "-p"} shows as [-c][-p].
    for (auto& a : c.args) shown += "[" + a + "]";
    CommandLine line = Parse(c.args);
    EXPECT_EQ(line.homeDir, c.homeDir) << shown;
    EXPECT_EQ(line.pause, c.pause) << shown;
    EXPECT_FALSE(line.help) << shown;
    EXPECT_FALSE(line.version) << shown;
  }
}

TEST(CommandLine, ProgramDirectoryKeepsItsFullLength) {
  std::string longDir = "/" + std::string(300, 'd');
  EXPECT_EQ(Parse({"-c" + longDir}).homeDir, longDir);
  // The separate form must keep all 301 characters too, and lose just the added slash.
  EXPECT_EQ(Parse({"-c", longDir + "/"}).homeDir, longDir);
}

TEST(CommandLine, HelpAndVersionAreNoticed) {
  EXPECT_TRUE(Parse({"--help"}).help);
  EXPECT_TRUE(Parse({"-p", "--version"}).version);
  EXPECT_FALSE(Parse({"-help"}).help);  // an ordinary unknown switch
  EXPECT_NE(std::string(UsageText()).find("-c DIR"), std::string::npos);
  // rfind with position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(std::string(VersionText()).rfind(KELPO_PROGRAM, 0), 0u);
}
