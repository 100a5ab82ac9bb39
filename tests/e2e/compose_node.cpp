/*
 * Gives end-to-end tests a home directory with a scripted editor, and helpers to inspect what
 * programs leave on disk. The test and the editor process talk only through files in that
 * directory: the script writes count and given.N, WaitEdits polls the count, and Given reads the
 * copies. The constructor must run before Config and Start, since kelpo.cfg names the script it
 * writes and the program is pointed at the directory it makes. The free functions read message
 * areas back and build directories and prefs for crashmail.
 */
#include "e2e/compose_node.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/test_support.h"

ComposeNode::ComposeNode(const std::string& dir) : home(dir) {
  mkdir(home.c_str(), 0755);
  std::string script = home + "/editor.sh";
  // A missing count reads as 0, so the first run is number 1. Both branches write count last: once
  // it says N, given.N and the edit are complete. An aborted run is counted too and removes its
  // marker, so only one run is affected. The new text goes through $1.new because redirecting into
  // $1 would empty it before cat reads it.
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

// The count is a total for this home, aborted runs included. Success means the script has done its
// work, not that the program has stored the message, so callers also wait for the screen.
bool ComposeNode::WaitEdits(int count, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    // A count file caught empty while being rewritten gives 0 from atoi, and the loop just polls
    // again.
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

// Messages that fail to open are skipped, so a position in the result need not match a message
// number. An area that cannot be opened gives the same empty result as one without messages.
std::vector<Message> ReadArea(const std::string& path, word type) {
  std::vector<Message> out;
  MSGA* area = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, type);
  if (!area) return out;
  for (dword n : MsgListNumbers(area)) {
    MSGH* msg = MsgOpenMsg(area, MOPEN_READ, n);
    if (!msg) continue;
    Message m;
    m.body.assign((size_t)MsgGetTextLen(msg), '\0');
    m.control.assign((size_t)MsgGetCtrlLen(msg), '\0');
    MsgReadMsg(msg, &m.header, 0, (dword)m.body.size(), m.body.data(), (dword)m.control.size(), m.control.data());
    MsgCloseMsg(msg);
    // The reported length can take in NULs, so both strings are cut at the first one.
    m.body.resize(strnlen(m.body.c_str(), m.body.size()));
    m.control.resize(strnlen(m.control.c_str(), m.control.size()));
    out.push_back(m);
  }
  MsgCloseArea(area);
  return out;
}

void MakeCrashmailTree(const std::string& dir, const std::vector<std::string>& extra) {
  // mkdir makes one level at a time, so parents come before children; the empty entry makes dir
  // itself. Entries of extra need their own leading slash.
  for (const char* sub : {"", "/inbound", "/outbound", "/tmp", "/createpkt", "/packets", "/log", "/msg",
                          "/msg/netmail", "/msg/bad"})
    mkdir((dir + sub).c_str(), 0755);
  for (const std::string& sub : extra) mkdir((dir + sub).c_str(), 0755);
}

std::string CrashmailPrefs(const std::string& dir, const char* aka, const char* link, bool uplink) {
  std::string p = "SYSOP \"Sysop\"\nLOGFILE \"" + dir + "/log/crashmail.log\"\nLOGLEVEL 6\n"
                  "DUPEFILE \"" + dir + "/log/dupes\" 200\nDUPEMODE BAD\nDEFAULTZONE 2\n"
                  "STATSFILE \"" + dir + "/log/stats\"\n"
                  "INBOUND \"" + dir + "/inbound\"\nOUTBOUND \"" + dir + "/outbound\"\nTEMPDIR \"" + dir + "/tmp\"\n"
                  "CREATEPKTDIR \"" + dir + "/createpkt\"\nPACKETDIR \"" + dir + "/packets\"\n";
  p += std::string("AKA ") + aka + "\nDOMAIN \"fidonet\"\nNODE " + link + " \"\" \"\"\n";
  p += uplink ? std::string("ROUTE \"*:*/*.*\" \"") + link + "\" " + aka + "\n" : "NOROUTE\n";
  p += std::string("NETMAIL \"NETMAIL\" ") + aka + " MSG \"" + dir + "/msg/netmail\"\n";
  p += std::string("AREA \"BAD\" ") + aka + " MSG \"" + dir + "/msg/bad\"\n";
  return p;
}

int Shell(const std::string& command) { return system((command + " >/dev/null 2>&1").c_str()); }

// Matches by prefix and returns the first hit with its name kept: looking for INTL in "\x01INTL a
// b\x01MSGID c" gives "INTL a b".
std::string Kludge(const std::string& control, const char* name) {
  size_t at = control.find(std::string("\x01") + name);
  if (at == std::string::npos) return "";
  size_t end = control.find('\x01', at + 1);
  return control.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}
