// Where the husky tools look for their configuration when none is named:
// $FIDOCONFIG, then the places that their builds compile in (the project's
// own, Debian's, and the traditional one), then "config" in the directory
// part of $FIDOCONFIG.
#include <sys/stat.h>
#include <unistd.h>

#include "startup/fidoconfig.h"

std::vector<std::string> FidoConfigCandidates(const FidoEnvironment& env) {
  const char* named = env ? env("FIDOCONFIG") : nullptr;
  std::vector<std::string> list;
  if (named && *named) list.push_back(named);
  for (const char* place : {"/etc/ftn/config", "/etc/husky/config", "/etc/fido/config"}) list.push_back(place);
  if (named && *named) {
    std::string text = named;
    size_t slash = text.find_last_of('/');
    if (slash != std::string::npos) list.push_back(text.substr(0, slash + 1) + "config");
  }
  return list;
}

std::string FindFidoConfig(const FidoEnvironment& env) {
  for (const std::string& name : FidoConfigCandidates(env)) {
    struct stat st;
    if (stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(name.c_str(), R_OK) == 0) return name;
  }
  return "";
}
