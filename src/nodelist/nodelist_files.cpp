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
#include <ctime>
#include <algorithm>
#include <memory>
#include <deque>
#include <vector>

#include "nodelist/nodelist_internal.h"

// Where a file of a list was found and what it was, as last looked at.
struct NodelistFound {
  std::string dir, name, path;  // dir empty: name is the whole path
  struct stat st{};             // st_mode 0: not there
  long keys = -1;
  long checkedNs = 0;
  FileCache* cache = nullptr;
  unsigned long cacheGen = 0;
  int users = 0;  // files open from this entry
};

// One 4 KB page of a file as read; len is short at the end of the file.
struct FilePage {
  uint32_t len = 0;
  uint8_t bytes[4096];
};

// The pages of one file read so far, and the file kept open for them.
struct FileCache {
  FileId id;
  std::vector<std::unique_ptr<FilePage>> pages;
  size_t bytes = 0;
  int users = 0;  // lookups that have the file open now
  int fd = -1;    // open while the file stays the same
};

namespace {

// More than lookups in a large list keep; past it the kept reads of that file
// start again.
constexpr size_t kCacheBytes = 4u << 20;
// A run uses a handful of lists; files of lists no longer configured (the
// tests' directories) are dropped past this many.
constexpr size_t kCachedFiles = 32;
// How long a file's status, once looked at, stands for it while no key is
// read: a list recompiled while the user looks at a screen is seen at the
// next lookup after a key, and at most a second late without one.
constexpr long kCheckNs = 1000000000L;

long blocksUsed = 0;
// Moves whenever kept caches are dropped, so that pointers to them are
// looked up again.
unsigned long cachesDropped = 0;

std::map<std::string, FileCache>& Caches() {
  static std::map<std::string, FileCache> caches;
  return caches;
}

using Found = NodelistFound;

// Entries stay where they are (a deque) while files point at them.
std::deque<Found>& Founds() {
  static std::deque<Found> founds;
  return founds;
}

long NowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return t.tv_sec * 1000000000L + t.tv_nsec;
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

constexpr uint64_t kPageLen = sizeof FilePage::bytes;

void DropPages(FileCache* cache) {
  cache->pages.clear();
  cache->bytes = 0;
}

void DropReads(FileCache* cache) {
  DropPages(cache);
  if (cache->fd >= 0) close(cache->fd);
  cache->fd = -1;
}

// The entry for dir/name, looked at again when a key was read or the last
// look is a second old.
Found& Find(const std::string& dir, const char* name) {
  std::deque<Found>& founds = Founds();
  Found* hit = nullptr;
  for (Found& f : founds)
    if (f.name == name && f.dir == dir) {
      hit = &f;
      break;
    }
  if (!hit) {
    if (founds.size() >= kCachedFiles && founds.front().users == 0) founds.pop_front();
    founds.emplace_back();
    hit = &founds.back();
    hit->dir = dir;
    hit->name = name;
  }
  long now = NowNs();
  if (hit->keys != TermKeyReads() || now - hit->checkedNs >= kCheckNs || now < hit->checkedNs) {
    if (dir.empty()) {
      hit->path = name;
      if (stat(name, &hit->st) != 0) hit->st.st_mode = 0;
    } else {
      hit->path = NodelistPath(dir, name, &hit->st);
    }
    hit->keys = TermKeyReads();
    hit->checkedNs = now;
    hit->cache = nullptr;
  }
  return *hit;
}

FileCache& CacheFor(const std::string& path, const FileId& id) {
  std::map<std::string, FileCache>& caches = Caches();
  if (caches.size() >= kCachedFiles && !caches.count(path)) {
    for (auto it = caches.begin(); it != caches.end();) {
      if (it->second.users) {
        ++it;
        continue;
      }
      DropReads(&it->second);
      it = caches.erase(it);
      cachesDropped++;
    }
  }
  FileCache& cache = caches[path];
  if (!(cache.id == id)) {
    DropReads(&cache);
    cache.id = id;
  }
  return cache;
}

// Opens the file as found; the kept cache is taken without a look-up while
// the entry stands.
bool OpenFound(NodelistFile* file, Found& found) {
  // The entry names the file for a message even when it cannot be opened;
  // it is held (not dropped for another) only while the file is open.
  file->found = &found;
  file->fd = -1;
  file->cache = nullptr;
  if (found.st.st_mode == 0) return false;
  file->id = IdOf(found.st);
  if (!S_ISREG(found.st.st_mode)) {
    file->fd = open(found.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file->fd >= 0) found.users++;
    return file->fd >= 0;
  }
  found.users++;
  if (!found.cache || found.cacheGen != cachesDropped) {
    found.cache = &CacheFor(found.path, file->id);
    found.cacheGen = cachesDropped;
  }
  file->cache = found.cache;
  if (file->cache->users == 0 && file->cache->bytes > kCacheBytes) DropPages(file->cache);
  file->cache->users++;
  return true;
}

}  // namespace

std::string NodelistPath(const std::string& dir, const char* lowerName, struct stat* st) {
  std::string lower = dir + "/" + lowerName;
  if (stat(lower.c_str(), st) == 0) return lower;
  std::string upper = dir + "/" + Upper(lowerName);
  if (stat(upper.c_str(), st) == 0) return upper;
  // Both stat calls missed, so the directory is scanned for a mixed-case spelling; the first match
  // readdir returns wins.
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
  // A failed stat leaves no usable status, so mode 0 is the sign OpenNodelistIn tests for.
  st->st_mode = 0;
  return lower;
}

bool OpenNodelistIn(NodelistFile* file, const std::string& dir, const char* lowerName) {
  // No caller passes an empty directory; "/" keeps it apart from whole paths.
  return OpenFound(file, Find(dir.empty() ? std::string("/") : dir, lowerName));
}

bool OpenNodelist(NodelistFile* file, const std::string& path) {
  static const std::string kWholePath;
  return OpenFound(file, Find(kWholePath, path.c_str()));
}

int FdOf(NodelistFile* file) {
  int& fd = file->cache ? file->cache->fd : file->fd;
  if (fd < 0) fd = open(file->Path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  return fd;
}

long ReadDirect(NodelistFile* file, uint64_t offset, size_t len, uint8_t* buffer) {
  int fd = FdOf(file);
  if (fd < 0) return kOpenError;
  if (offset > (uint64_t)INT64_MAX) return kSeekError;
  size_t got = 0;
  while (got < len) {
    ssize_t n = PreadSome(fd, buffer + got, len - got, offset + got);
    if (n < 0 && errno == ESPIPE) return kSeekError;
    if (n < 0) return got ? (long)got : kReadError;
    if (n == 0) break;
    got += (size_t)n;
  }
  return (long)got;
}

// Page number n of a kept file, read when first used; null with *error set
// when it cannot be read. Pages are dropped only when a lookup starts
// (OpenFound), so what one lookup points into stays in place until it ends.
const FilePage* PageOf(NodelistFile* file, uint64_t n, long* error) {
  FileCache* cache = file->cache;
  if (n < cache->pages.size() && cache->pages[n]) return cache->pages[n].get();
  auto page = std::make_unique<FilePage>();
  long got = ReadDirect(file, n * kPageLen, kPageLen, page->bytes);
  if (got < 0) {
    *error = got;
    return nullptr;
  }
  page->len = (uint32_t)got;
  if (n >= cache->pages.size()) cache->pages.resize(n + 1);
  cache->bytes += sizeof(FilePage);
  cache->pages[n] = std::move(page);
  return cache->pages[n].get();
}

long ReadNodelistView(NodelistFile* file, uint64_t offset, size_t len, uint8_t* scratch,
                      const uint8_t** data) {
  *data = scratch;
  // Offsets past the end (a damaged pointer) are read as they are, not kept.
  if (!file->cache || offset >= (uint64_t)file->cache->id.size + kPageLen)
    return ReadDirect(file, offset, len, scratch);
  size_t got = 0;
  while (got < len) {
    uint64_t at = offset + got;
    long error = 0;
    const FilePage* page = PageOf(file, at / kPageLen, &error);
    if (!page) return got ? (long)got : error;
    size_t in = (size_t)(at % kPageLen);
    if (in >= page->len) break;
    size_t n = std::min(len - got, (size_t)page->len - in);
    // Within one page no copy is needed.
    if (got == 0 && n == len) {
      *data = page->bytes + in;
      return (long)n;
    }
    memcpy(scratch + got, page->bytes + in, n);
    got += n;
    if (in + n < kPageLen) break;  // a short page: the end of the file
  }
  return (long)got;
}

long ReadNodelist(NodelistFile* file, uint64_t offset, void* buffer, size_t len) {
  const uint8_t* data;
  long got = ReadNodelistView(file, offset, len, static_cast<uint8_t*>(buffer), &data);
  if (got > 0 && data != buffer) memcpy(buffer, data, (size_t)got);
  return got;
}

const std::string& NodelistFile::Path() const {
  static const std::string none;
  return found ? found->path : none;
}

void CloseNodelist(NodelistFile* file) {
  if (file->found && (file->cache || file->fd >= 0)) file->found->users--;
  file->found = nullptr;
  // A kept file's descriptor stays with its cache for the next lookup.
  if (!file->cache && file->fd >= 0) close(file->fd);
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
  auto it = told.find(file.Path());
  if (it != told.end() && it->second == file.id) return;
  told[file.Path()] = file.id;
  Report(FileFault{text, file.Path(), 0, "is damaged (said once until the file changes)"});
}
