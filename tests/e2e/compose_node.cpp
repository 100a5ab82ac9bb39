#include "e2e/compose_node.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/test_support.h"

ComposeNode::ComposeNode(const std::string& dir) : home(dir) {
  mkdir(home.c_str(), 0755);
  std::string script = home + "/editor.sh";
  WriteFile(script,
            "#!/bin/sh\n"
            "d='" + home + "'\n"
            "n=$(cat \"$d/count\" 2>/dev/null || echo 0); n=$((n+1))\n"
            "cp \"$1\" \"$d/given.$n\"\n"
            "if [ -f \"$d/abort\" ]; then rm \"$d/abort\"; echo $n > \"$d/count\"; exit 0; fi\n"
            "{ printf 'Typed line %s.\\n' \"$n\"; cat \"$1\"; } > \"$1.new\" && mv \"$1.new\" \"$1\"\n"
            "echo $n > \"$d/count\"\n");
  chmod(script.c_str(), 0755);
}

void ComposeNode::Config(const std::string& lines) {
  WriteFile(home + "/kelpo.cfg", "NAME \"Kelp Sysop\"\nORIGIN \"Kelpo test node\"\nEDITOR " + home +
                                     "/editor.sh\n" + lines);
}

TmuxSession ComposeNode::Start() {
  return TmuxStart(std::string(KELPO_BINARY) + " -c" + home, 80, 25, home);
}

bool ComposeNode::WaitEdits(int count, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (access((home + "/count").c_str(), F_OK) == 0 && atoi(ReadFile(home + "/count").c_str()) >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string ComposeNode::Given(int run) { return ReadFile(home + "/given." + std::to_string(run)); }

void ComposeNode::AbortNextEdit() { WriteFile(home + "/abort", ""); }

bool CrashmailAvailable() { return system("command -v crashmail >/dev/null 2>&1") == 0; }

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}
