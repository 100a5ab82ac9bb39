// Where an area's files must be, and why an area could not be opened: the
// directory that holds a Squish or JAM base, or the *.MSG directory itself.
// A *.MSG directory is made on first use when the directory above it exists;
// no missing directory above that is ever made.
#include <sys/stat.h>

#include <cerrno>

#include "store/store.h"

namespace {

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Parent(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsMsgDirectory(const Area* area) { return !(area->baseType & (MSGTYPE_SQUISH | MSGTYPE_JAM)); }

}  // namespace

AreaFolder CheckAreaFolder(const Area* area) {
  if (IsMsgDirectory(area) && IsDirectory(area->path)) return AreaFolder::Present;
  if (!IsDirectory(Parent(area->path))) return AreaFolder::ParentMissing;
  return IsMsgDirectory(area) ? AreaFolder::ToCreate : AreaFolder::Present;
}

FileFault AreaOpenFault(const Area* area, int error) {
  FileFault fault;
  fault.text = "Error opening area.";
  fault.path = area->path;
  fault.error = error;
  if (CheckAreaFolder(area) == AreaFolder::ParentMissing) {
    fault.path = Parent(area->path);
    fault.cause = "does not exist";
    fault.error = ENOENT;
    return fault;
  }
  switch (msgapierr) {
    case MERR_SHARE: fault.cause = "is in use by another program"; break;
    case MERR_BADF: fault.cause = "is damaged: the fix (Alt-U in the area list) may mend it"; break;
    case MERR_NOENT: fault.cause = "does not exist"; break;
    default: break;
  }
  return fault;
}
