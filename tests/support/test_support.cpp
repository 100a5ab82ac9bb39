/*
 * Gives the tests files to work on and ways to disturb them. Fixtures are copied from the test
 * data into temporary directories, and whole files travel as strings through ReadFile and
 * WriteFile. LockHolder and ReadOnlyFiles put a lock or a refusal of writes on files for their own
 * lifetime. A ReadOnlyFiles must go before the TempDir around its files, as immutable files cannot
 * be removed.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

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
    // The handler has no captures, as atexit wants a plain function; it reaches dir because that
    // is static.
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

void CheckSqread(const std::string& base, bool strict) {
  if (system("command -v python3 >/dev/null 2>&1") != 0) {
    if (getenv("KELPO_CI")) {
      ADD_FAILURE() << "python3 is missing (scripts/deps.sh installs it): " << base << " is not checked";
      return;
    }
    GTEST_SKIP() << "python3 is missing: " << base << " is not checked by sqread.py";
  }
  // The order of the redirections matters: stderr goes to the pipe first and only then stdout to
  // /dev/null, so the pipe carries the complaints alone.
  std::string command = "python3 " + std::string(KELPO_SOURCE_DIR) + "/tests/tools/sqread.py --check " +
                        (strict ? "--strict " : "") + "'" + base + "' 2>&1 >/dev/null";
  std::string said;
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr) << command;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, out)) > 0;) said.append(buf, n);
  int rc = pclose(out);
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << command << "\n" << said;
}

// A file that cannot be opened reads as an empty string; PackSquishBase counts on that for a base
// without .sql.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), (std::streamsize)bytes.size());
}

// The constructor waits for one byte from the child, so on return either the lock has been taken
// or pid is -1.
LockHolder::LockHolder(const std::string& sqd, int holdMs) {
  int ready[2];
  if (pipe(ready) != 0) return;
  pid = fork();
  if (pid == 0) {
    close(ready[0]);
    int fd = open(sqd.c_str(), O_RDWR);
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    char ok = (fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0) ? 1 : 0;
    if (write(ready[1], &ok, 1) != 1) _exit(1);
    usleep((useconds_t)holdMs * 1000);
    // _exit, not exit: the child must not run the exit handlers it inherited, such as the one that
    // removes the scratch directory.
    _exit(0);
  }
  // Without this close the read below would never see the end of the pipe if the child died or the
  // fork failed.
  close(ready[1]);
  char ok = 0;
  if (read(ready[0], &ok, 1) != 1 || !ok) pid = -1;
  close(ready[0]);
}

LockHolder::~LockHolder() {
  // kill with pid -1 would signal every process it may reach.
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

namespace {

// Sets or clears the immutable attribute; false with errno when it cannot.
bool SetImmutable(const std::string& path, bool on) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  // close may change errno, and the caller puts the reason into why.
  int saved = errno;
  close(fd);
  errno = saved;
  return done;
}

}  // namespace

ReadOnlyFiles::ReadOnlyFiles(std::vector<std::string> files) : paths(std::move(files)) {
  for (const std::string& p : paths) {
    struct stat st;
    if (stat(p.c_str(), &st) != 0) {
      ok = false;
      why = p + ": " + strerror(errno);
      return;
    }
    // The mode must change first, as an immutable file refuses chmod; the destructor goes the
    // other way round.
    chmod(p.c_str(), st.st_mode & ~(mode_t)0222);
    if (geteuid() == 0 && !SetImmutable(p, true)) {
      ok = false;
      why = "cannot make " + p + " immutable (" + strerror(errno) + "), and root writes past the mode bits";
      return;
    }
  }
}

ReadOnlyFiles::~ReadOnlyFiles() {
  for (const std::string& p : paths) {
    if (geteuid() == 0) SetImmutable(p, false);
    struct stat st;
    // Only the owner's bit returns: 0664 became 0444 and ends as 0644.
    if (stat(p.c_str(), &st) == 0) chmod(p.c_str(), st.st_mode | 0200);
  }
}

void CopyJamBase(const std::string& name, const std::string& dir) {
  for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) {
    std::string from = TestData("fixtures/jam/" + name + ext);
    if (fs::exists(from)) WriteFile(dir + "/" + name + ext, ReadFile(from));
  }
}
