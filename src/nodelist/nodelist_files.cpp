// Files of a nodelist directory: names in any case, reads at an offset, the
// identity of an index whose header is kept, the error boxes.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "nodelist/nodelist_internal.h"
#include "screen/screen.h"

namespace {

long blocksRead = 0;

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string Upper(const char* name) {
  std::string s = name;
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = (char)(c - 32);
  return s;
}

}  // namespace

std::string NodelistPath(const std::string& dir, const char* lowerName) {
  std::string lower = dir + "/" + lowerName;
  if (Exists(lower)) return lower;
  std::string upper = dir + "/" + Upper(lowerName);
  if (Exists(upper)) return upper;
  if (DIR* d = opendir(dir.c_str())) {
    std::string found;
    while (dirent* e = readdir(d)) {
      if (strcasecmp(e->d_name, lowerName) == 0) {
        found = dir + "/" + e->d_name;
        break;
      }
    }
    closedir(d);
    if (!found.empty()) return found;
  }
  return lower;
}

int OpenNodelistFile(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

long ReadAt(int fd, uint64_t offset, void* buffer, size_t len) {
  if (offset > (uint64_t)INT64_MAX || lseek(fd, (off_t)offset, SEEK_SET) == (off_t)-1) return -2;
  size_t got = 0;
  while (got < len) {
    ssize_t n = read(fd, static_cast<char*>(buffer) + got, len - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return got ? (long)got : -1;
    if (n == 0) break;
    got += (size_t)n;
  }
  return (long)got;
}

long ReadIndexBlock(int fd, uint64_t offset, void* buffer, size_t len) {
  blocksRead++;
  return ReadAt(fd, offset, buffer, len);
}

long NodelistBlocksRead() { return blocksRead; }

FileId FileIdOf(int fd) {
  FileId id;
  struct stat st;
  if (fstat(fd, &st) == 0) {
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime = st.st_mtim;
  }
  return id;
}

void NodelistError(const char* text) { ErrorBox(text, -1, 0, 0); }

void NodelistFileError(const char* format, const std::string& path) {
  NodelistError(FitFileMessage(format, path).c_str());
}
