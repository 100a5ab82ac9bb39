// Files written where the user names them (write to file, the printer file,
// listings): a leading ~ is the home directory, and a symbolic link planted
// at the name is refused rather than followed.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"

std::string ExpandUserPath(const std::string& name) {
  if (name.empty() || name[0] != '~' || (name.size() > 1 && name[1] != '/')) return name;
  std::string home;
  if (const char* value = getenv("HOME"); value && *value) {
    home = value;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
    home = pw->pw_dir;
  } else {
    return name;
  }
  if (home.size() > 1 && home.back() == '/') home.pop_back();
  return home + name.substr(1);
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return path;
  std::string dir = buf;
  std::string rest = path.compare(0, 2, "./") == 0 ? path.substr(2) : path;
  return dir + (dir == "/" ? "" : "/") + rest;
}

int OpenUserFile(const std::string& path, int flags, mode_t mode) {
  return open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
}

std::string UserFileProblem(const std::string& path, int error) {
  struct stat st;
  if (error == ELOOP || (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))) return "is a symbolic link: %s";
  return std::string("%s: ") + strerror(error);
}
