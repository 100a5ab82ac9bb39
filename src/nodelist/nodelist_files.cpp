// Files of a nodelist directory: names in any case, reads kept for the run
// while the file stays the same, the errors handed to the reporter.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <unordered_map>

#include "nodelist/nodelist_internal.h"

// Reads of one file, by offset and length.
struct FileCache {
  FileId id;
  std::unordered_map<uint64_t, std::string> reads;
  size_t bytes = 0;
  int users = 0;  // lookups that have the file open now
};

namespace {

// More than lookups in a large list keep; past it the kept reads of that file
// start again.
constexpr size_t kCacheBytes = 4u << 20;
// A run uses a handful of lists; files of lists no longer configured (the
// tests' directories) are dropped past this many.
constexpr size_t kCachedFiles = 32;

long blocksUsed = 0;

std::map<std::string, FileCache>& Caches() {
  static std::map<std::string, FileCache> caches;
  return caches;
}

std::string Upper(const char* name) {
  std::string s = name;
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = (char)(c - 32);
  return s;
}

FileId IdOf(const struct stat& st) {
  FileId id;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mtime = st.st_mtim;
  return id;
}

uint64_t Key(uint64_t offset, size_t len) { return offset << 11 | (len & 0x7FF); }

}  // namespace

std::string NodelistPath(const std::string& dir, const char* lowerName, struct stat* st) {
  std::string lower = dir + "/" + lowerName;
  if (stat(lower.c_str(), st) == 0) return lower;
  std::string upper = dir + "/" + Upper(lowerName);
  if (stat(upper.c_str(), st) == 0) return upper;
  if (DIR* d = opendir(dir.c_str())) {
    std::string found;
    while (dirent* e = readdir(d)) {
      if (strcasecmp(e->d_name, lowerName) == 0) {
        found = dir + "/" + e->d_name;
        break;
      }
    }
    closedir(d);
    if (!found.empty() && stat(found.c_str(), st) == 0) return found;
  }
  st->st_mode = 0;
  return lower;
}

bool OpenNodelistIn(NodelistFile* file, const std::string& dir, const char* lowerName) {
  struct stat st;
  std::string path = NodelistPath(dir, lowerName, &st);
  if (st.st_mode == 0) {
    file->path = path;
    return false;
  }
  return OpenNodelist(file, path, &st);
}

bool OpenNodelist(NodelistFile* file, const std::string& path) {
  struct stat st;
  file->path = path;
  if (stat(path.c_str(), &st) != 0) return false;
  return OpenNodelist(file, path, &st);
}

bool OpenNodelist(NodelistFile* file, const std::string& path, const struct stat* found) {
  const struct stat& st = *found;
  file->path = path;
  file->fd = -1;
  file->cache = nullptr;
  file->id = IdOf(st);
  if (!S_ISREG(st.st_mode)) {
    file->fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return file->fd >= 0;
  }
  std::map<std::string, FileCache>& caches = Caches();
  if (caches.size() >= kCachedFiles && !caches.count(path)) {
    for (auto it = caches.begin(); it != caches.end();)
      it = it->second.users ? std::next(it) : caches.erase(it);
  }
  FileCache& cache = caches[path];
  if (!(cache.id == file->id)) {
    cache.reads.clear();
    cache.bytes = 0;
    cache.id = file->id;
  }
  file->cache = &cache;
  cache.users++;
  return true;
}

long ReadNodelist(NodelistFile* file, uint64_t offset, void* buffer, size_t len) {
  if (file->cache && len < 0x800) {
    auto it = file->cache->reads.find(Key(offset, len));
    if (it != file->cache->reads.end()) {
      memcpy(buffer, it->second.data(), it->second.size());
      return (long)it->second.size();
    }
  }
  if (file->fd < 0) {
    file->fd = open(file->path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file->fd < 0) return kOpenError;
  }
  if (offset > (uint64_t)INT64_MAX) return kSeekError;
  size_t got = 0;
  while (got < len) {
    ssize_t n = PreadSome(file->fd, static_cast<char*>(buffer) + got, len - got, offset + got);
    if (n < 0 && errno == ESPIPE) return kSeekError;
    if (n < 0) return got ? (long)got : kReadError;
    if (n == 0) break;
    got += (size_t)n;
  }
  if (file->cache && len < 0x800) {
    if (file->cache->bytes + got > kCacheBytes) {
      file->cache->reads.clear();
      file->cache->bytes = 0;
    }
    file->cache->reads.emplace(Key(offset, len), std::string(static_cast<char*>(buffer), got));
    file->cache->bytes += got + 64;
  }
  return (long)got;
}

void CloseNodelist(NodelistFile* file) {
  if (file->fd >= 0) close(file->fd);
  file->fd = -1;
  if (file->cache) file->cache->users--;
  file->cache = nullptr;
}

void CountIndexBlock() { blocksUsed++; }

long NodelistBlocksRead() { return blocksUsed; }

void NodelistError(const char* text) { Report(FileFault{text, "", 0, ""}); }

void NodelistFileError(const char* format, const std::string& path) { Report(FileFault{format, path, 0, ""}); }

void NodelistDamaged(const NodelistFile& file, const char* text) {
  static std::map<std::string, FileId> told;
  auto it = told.find(file.path);
  if (it != told.end() && it->second == file.id) return;
  told[file.path] = file.id;
  Report(FileFault{text, file.path, 0, "is damaged (said once until the file changes)"});
}
