// The heap listing of the information screen, from what glibc's allocator
// is able to tell.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "reader/reader.h"
#include "screen/screen.h"

namespace {

struct FreeClass {
  unsigned long total = 0;  // bytes in free chunks of this size class
};

struct Arena {
  unsigned long systemBytes = 0;
  std::vector<FreeClass> free;
};

struct HeapReport {
  std::vector<Arena> arenas;
  unsigned long mmapBytes = 0;
};

// Value of attribute `name` inside one XML element, or 0.
unsigned long Attribute(const std::string& element, const char* name) {
  std::string key = std::string(" ") + name + "=\"";
  size_t at = element.find(key);
  if (at == std::string::npos) return 0;
  return std::strtoul(element.c_str() + at + key.size(), nullptr, 10);
}

bool HasAttribute(const std::string& element, const char* name, const char* value) {
  return element.find(std::string(" ") + name + "=\"" + value + "\"") != std::string::npos;
}

// malloc_info(3) writes XML: one <heap> per arena holding <size> and
// <unsorted> elements for its free chunks and <system type="current"> for
// the memory it has from the system, then totals for all arenas.
HeapReport ParseMallocInfo(const std::string& xml) {
  HeapReport report;
  bool inHeap = false;
  size_t pos = 0;
  while ((pos = xml.find('<', pos)) != std::string::npos) {
    size_t end = xml.find('>', pos);
    if (end == std::string::npos) break;
    std::string element = xml.substr(pos, end - pos + 1);
    pos = end + 1;
    if (element.compare(0, 5, "<heap") == 0) {
      report.arenas.emplace_back();
      inHeap = true;
    } else if (element == "</heap>") {
      inHeap = false;
    } else if (inHeap && (element.compare(0, 5, "<size") == 0 ||
                          element.compare(0, 9, "<unsorted") == 0)) {
      unsigned long total = Attribute(element, "total");
      if (total) report.arenas.back().free.push_back(FreeClass{total});
    } else if (inHeap && element.compare(0, 7, "<system") == 0 &&
               HasAttribute(element, "type", "current")) {
      report.arenas.back().systemBytes = Attribute(element, "size");
    } else if (!inHeap && element.compare(0, 6, "<total") == 0 &&
               HasAttribute(element, "type", "mmap")) {
      report.mmapBytes = Attribute(element, "size");
    }
  }
  return report;
}

std::string MallocInfoText() {
  char* data = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&data, &size);
  if (!stream) return {};
  malloc_info(0, stream);
  std::fclose(stream);
  std::string text(data ? data : "", size);
  std::free(data);
  return text;
}

}  // namespace

// glibc does not hand out the addresses of single blocks. What it reports is
// per arena: the bytes it holds from the system and its free chunks grouped
// by size class. So the listing shows, per arena, one "Used." entry for the
// bytes in use and one "Free." entry per size class with free chunks, all at
// the arena's start address where that is known (the main arena begins its
// contiguous break region; other arenas show a null pointer), and one
// "Used." entry for the blocks glibc mapped separately.
void WriteHeapListing(const char* path) {
  HeapReport report = ParseMallocInfo(MallocInfoText());
  // Written where Kelpo was started; a link planted at the name is refused.
  int fd = OpenUserFile(path, O_WRONLY | O_CREAT | O_TRUNC);
  FILE* out = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (!out) {
    int saved = errno;
    if (fd >= 0) close(fd);
    Notice(FitFileMessage(UserFileProblem(path, saved).c_str(), path, screenCols - 8).c_str());
    return;
  }
  std::fputs("Pointer       Size   Status\n", out);
  std::fputs("-------       ----   ------\n\n", out);
  for (size_t i = 0; i < report.arenas.size(); ++i) {
    const Arena& arena = report.arenas[i];
    unsigned long freeBytes = 0;
    for (const FreeClass& f : arena.free) freeBytes += f.total;
    const void* start = nullptr;
    if (i == 0) start = static_cast<const char*>(sbrk(0)) - arena.systemBytes;
    unsigned long used = arena.systemBytes > freeBytes ? arena.systemBytes - freeBytes : 0;
    std::fprintf(out, "%p  %7u    Used.\n", start, unsigned(used));
    for (const FreeClass& f : arena.free)
      std::fprintf(out, "%p  %7u    Free. <--\n", start, unsigned(f.total));
  }
  if (report.mmapBytes)
    std::fprintf(out, "%p  %7u    Used.\n", static_cast<const void*>(nullptr),
                 unsigned(report.mmapBytes));
  bool ok = !std::ferror(out);
  if (std::fclose(out) != 0) ok = false;
  if (ok) TimedNotice(FitFileMessage("Written to %s", AbsolutePath(path), screenCols - 8).c_str(), 6);
  else Notice(FitFileMessage("Error writing %s", AbsolutePath(path), screenCols - 8).c_str());
}
