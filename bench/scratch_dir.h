// The one temporary directory of a benchmark program. It is removed when the
// program ends: at a normal exit, and also when a signal stops it or a fault
// kills it (a failed run must not leave its bases behind either).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace bench_scratch {

inline char path[256];

// Removes name below the directory parent and everything inside it. Uses
// only calls that are safe in a signal handler.
inline void RemoveTree(int parent, const char* name) {
  if (unlinkat(parent, name, 0) == 0) return;
  for (int pass = 0; pass < 8; ++pass) {
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = fdopendir(fd);
    if (!dir) {
      close(fd);
      return;
    }
    while (struct dirent* e = readdir(dir)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      RemoveTree(dirfd(dir), e->d_name);
    }
    closedir(dir);
    if (unlinkat(parent, name, AT_REMOVEDIR) == 0) return;
  }
}

inline void Remove() {
  if (path[0] != '\0') RemoveTree(AT_FDCWD, path);
}

inline void OnSignal(int sig) {
  Remove();
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace bench_scratch

// Created on first use as /tmp/kelpo-bench-<name>-XXXXXX.
inline const std::string& BenchScratchDir(const char* name) {
  static const std::string dir = [name] {
    std::string tmpl = std::string("/tmp/kelpo-bench-") + name + "-XXXXXX";
    if (tmpl.size() >= sizeof bench_scratch::path || !mkdtemp(tmpl.data())) std::abort();
    std::memcpy(bench_scratch::path, tmpl.c_str(), tmpl.size() + 1);
    std::atexit(bench_scratch::Remove);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
      signal(sig, bench_scratch::OnSignal);
    return tmpl;
  }();
  return dir;
}
