// Helpers shared by the tests, each in the library of the lowest layer it
// needs (tests/CMakeLists.txt), so that a test links only its own layer and
// those below it: temporary directories, test data and the lock holder
// (test_support.cpp, platform); the fixture base "echo" (squish_echo.cpp,
// msgapi); the settings reset and the recorded reports (report_support.cpp,
// model); the headless screen (headless_support.cpp, screen).
#pragma once

#include <sys/types.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/model.h"

#include "platform/platform.h"

// A fresh directory under /tmp, removed with everything in it on destruction.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// One directory for the whole run of a program (a fuzz target), removed with
// everything in it when the process exits.
const std::string& ScratchDir();
// Removes everything inside dir and keeps dir.
void EmptyDir(const std::string& dir);

// Path of a file under tests/data.
std::string TestData(const std::string& relative);
// Copies tests/data/<relative> (a file or a directory) to dest.
void CopyTestData(const std::string& relative, const std::string& dest);
// Copies the files of the JAM fixture base `name` (those it has of .jhr, .jdt,
// .jdx, .jlr) into the directory dir.
void CopyJamBase(const std::string& name, const std::string& dir);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// The tossers' own checker of a Squish base (tests/tools/sqread.py --check;
// strict: it finds nothing but harmless states either): a failure of the test
// when the base does not pass, with what the checker said. Without python3
// the check fails under KELPO_CI and is skipped with a note otherwise.
void CheckSqread(const std::string& base, bool strict = true);

// Headless screen of the given size, blank, with the Settings record and the
// stuffed-key stack reset to their defaults, the screens' reporter and no
// dispatcher installed.
void ResetHeadless(int rows = 25, int cols = 80);

// The Settings record reset to its defaults and no reporter installed: for
// the tests of the layers below the screens, which link no screen.
void ResetSettings();

// A report as the user reads it, the path in place of its "%s".
std::string ReportText(const FileFault& fault);

// Records every report of the store and the nodelists while alive.
struct ReportWatcher : Reporter {
  std::vector<std::string> reports;
  std::vector<FileFault> faults;
  Reporter* before;
  ReportWatcher();
  ~ReportWatcher() override;
  ReportWatcher(const ReportWatcher&) = delete;
  ReportWatcher& operator=(const ReportWatcher&) = delete;
  void Report(const FileFault& fault) override;
  bool Saw(const std::string& text) const;
  std::string All() const;
};

// A child process that holds the tosser's lock (byte 0 of the .sqd) until it
// is killed or holdMs have passed; pid is -1 when it could not take it.
struct LockHolder {
  pid_t pid = -1;
  LockHolder(const std::string& sqd, int holdMs);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
};

// Files and directories that refuse every write while this lives, also to
// the superuser the tests run as in CI: the write bits are taken away, and
// under root the immutable attribute is set as well. `ok` is false when that
// cannot be done here (a file system without the attribute); the tests then
// skip and say why.
struct ReadOnlyFiles {
  std::vector<std::string> paths;
  bool ok = true;
  std::string why;
  explicit ReadOnlyFiles(std::vector<std::string> files);
  ~ReadOnlyFiles();
  ReadOnlyFiles(const ReadOnlyFiles&) = delete;
  ReadOnlyFiles& operator=(const ReadOnlyFiles&) = delete;
};

// A test on a copy of the fixture Squish base "echo" (tests/data/fixtures/
// squish), open in `area` and unlocked and closed after the test. A test
// resets what it needs (settings, the headless screen) before this SetUp.
struct SquishEchoTest : ::testing::Test {
  TempDir dir;
  MSGA* area = nullptr;
  void SetUp() override;
  void TearDown() override;
};
