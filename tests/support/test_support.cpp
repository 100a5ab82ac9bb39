#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "model/model.h"
#include "startup/startup.h"

namespace fs = std::filesystem;

TempDir::TempDir() {
  char tmpl[] = "/tmp/kelpo-test-XXXXXX";
  char* made = mkdtemp(tmpl);
  if (!made) throw std::runtime_error("mkdtemp failed");
  path = made;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path, ec);
}

const std::string& ScratchDir() {
  // Never destroyed, so that the exit handler below can still use it.
  static const std::string* dir = [] {
    char tmpl[] = "/tmp/kelpo-scratch-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    auto* made = new std::string(tmpl);
    atexit([] {
      std::error_code ec;
      fs::remove_all(*dir, ec);
    });
    return made;
  }();
  return *dir;
}

void EmptyDir(const std::string& dir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) fs::remove_all(entry.path(), ec);
}

std::string TestData(const std::string& relative) { return std::string(KELPO_TEST_DATA) + "/" + relative; }

void CopyTestData(const std::string& relative, const std::string& dest) {
  fs::copy(TestData(relative), dest,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  // Copies must be writable whatever the source's permissions: tests write.
  fs::permissions(dest, fs::perms::owner_write, fs::perm_options::add);
  if (!fs::is_directory(dest)) return;
  for (const auto& entry : fs::recursive_directory_iterator(dest))
    fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), (std::streamsize)bytes.size());
}

// Defined by the screen layer; clears the stuffed-key stack.
void ResetStuffedKeys();

void ResetHeadless(int rows, int cols) {
  TermOpenHeadless(rows, cols);
  settings = Settings{};
  ResetStuffedKeys();
  InstallDispatcher(DispatchCommand);
}

void CopyJamBase(const std::string& name, const std::string& dir) {
  for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) {
    std::string from = TestData("fixtures/jam/" + name + ext);
    if (fs::exists(from)) WriteFile(dir + "/" + name + ext, ReadFile(from));
  }
}
