// Helpers shared by the tests: temporary directories, test data, the
// headless screen.
#pragma once

#include <string>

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

// Headless screen of the given size, blank, with the Settings record and the
// stuffed-key stack reset to their defaults, and the program's dispatcher
// installed as KelpoMain installs it.
void ResetHeadless(int rows = 25, int cols = 80);
