// Child processes (real children: exit status, signals, a missing program,
// quoting through the interpreter) and whole-file replacement.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "support/test_support.h"

namespace {

// Gives the file's bytes as they are. A file that cannot be opened reads as an empty string, so
// the tests check the writing call's result first.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ChildProcess, ExitStatusSignalAndMissingProgram) {
  TermOpenHeadless(25, 80);
  EXPECT_EQ(RunProgram({"true"}), 0);
  EXPECT_EQ(RunProgram({"sh", "-c", "exit 7"}), 7);
  // The shell kills itself with SIGTERM, number 15, and the result follows the shells' own
  // convention of 128 plus the signal: 143.
  EXPECT_EQ(RunProgram({"sh", "-c", "kill -TERM $$"}), 128 + 15);
  // Cleared first, so that the ENOENT below can only come from this run.
  errno = 0;
  EXPECT_EQ(RunProgram({"/nonexistent/kelpo-no-such-program"}), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(RunProgram({}), -1);
}

TEST(ChildProcess, QuotedWordsReachTheCommandUnchanged) {
  TempDir dir;
  // COMSPEC is looked at before SHELL, so this pins the interpreter whatever the login shell is.
  setenv("COMSPEC", "/bin/sh", 1);
  const char* hostile[] = {"plain", "two words", "it's", "$(touch pwned)", "`x`;rm -rf x", "a\"b\\c", ""};
  for (const char* word : hostile) {
    std::string out = dir.path + "/out";
    ASSERT_EQ(RunCommandLine("printf %s " + ShellQuote(word) + " > " + ShellQuote(out)), 0) << word;
    EXPECT_EQ(ReadAll(out), word);
  }
  // The name is relative, so a substitution that ran would have left the file in the test's
  // current directory.
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  unsetenv("COMSPEC");
}

// The editor's command line and the tools' lines are quoted for sh; fish
// reads \' inside single quotes as a quote and would run what follows.
TEST(ChildProcess, CommandLinesRunUnderShWhateverTheLoginShell) {
  if (access("/usr/bin/fish", X_OK) != 0) {
    if (getenv("KELPO_CI")) FAIL() << "fish is missing";
    GTEST_SKIP() << "fish is not installed";
  }
  TempDir dir;
  setenv("SHELL", "/usr/bin/fish", 1);
  setenv("COMSPEC", "/usr/bin/fish", 1);
  std::string pwned = dir.path + "/pwned";
  std::string word = "a\\'; touch " + pwned + "; echo \\'";
  std::string out = dir.path + "/out";
  ASSERT_EQ(RunCommandLine("printf %s " + ShellQuote(word) + " > " + ShellQuote(out)), 0);
  EXPECT_EQ(ReadAll(out), word);
  EXPECT_FALSE(std::filesystem::exists(pwned));
  unsetenv("COMSPEC");
  unsetenv("SHELL");
}

TEST(ChildProcess, InterpreterFromComspecThenShellThenBinSh) {
  const char* oldShell = getenv("SHELL");
  // A later setenv may change what getenv pointed to, so the value is copied before SHELL is
  // touched.
  std::string savedShell = oldShell ? oldShell : "";
  setenv("COMSPEC", "/bin/dash", 1);
  setenv("SHELL", "/bin/bash", 1);
  EXPECT_EQ(InterpreterPath(), "/bin/dash");
  unsetenv("COMSPEC");
  EXPECT_EQ(InterpreterPath(), "/bin/bash");
  unsetenv("SHELL");
  EXPECT_EQ(InterpreterPath(), "/bin/sh");
  if (oldShell) setenv("SHELL", savedShell.c_str(), 1);
}

TEST(WriteFileAtomic, ReplacesKeepsModeAndLeavesNothingOnFailure) {
  TempDir dir;
  std::string path = dir.path + "/file.sqt";
  ASSERT_TRUE(WriteFileAtomic(path, "first\n"));
  EXPECT_EQ(ReadAll(path), "first\n");
  // A mode set by hand gives the second write something to carry over to the file that takes the
  // old one's place.
  chmod(path.c_str(), 0640);
  ASSERT_TRUE(WriteFileAtomic(path, std::string(100000, 'x')));
  EXPECT_EQ(ReadAll(path).size(), 100000u);
  struct stat st {};
  stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // Missing parent directories are not created on the way, so this write fails.
  EXPECT_FALSE(WriteFileAtomic(dir.path + "/missing/dir/file", "x"));
  // A directory in the way: the rename fails, the temporary file goes.
  std::filesystem::create_directory(dir.path + "/adir");
  std::filesystem::create_directory(dir.path + "/adir/inner");
  EXPECT_FALSE(WriteFileAtomic(dir.path + "/adir", "x"));
  // The iterator does not descend, so adir/inner is not counted. A temporary file left beside the
  // two would make this three.
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path)) {
    (void)e;
    entries++;
  }
  EXPECT_EQ(entries, 2) << "only file.sqt and adir remain";
}

}  // namespace
