// A home directory for the real binary that writes messages: kelpo.cfg, and a
// scripted editor that is a real child process. Each run of the editor saves
// what it was given as given.N and puts "Typed line N." in front of it; a
// file named "abort" makes the next run leave without saving.
#pragma once

#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "msgapi/msgapi.h"

struct ComposeNode {
  std::string home;
  explicit ComposeNode(const std::string& dir);
  // kelpo.cfg: NAME "Kelp Sysop", the origin "Kelpo test node", the editor,
  // and the lines given.
  void Config(const std::string& lines);
  TmuxSession Start();
  // Waits until the editor has run `count` times in all.
  bool WaitEdits(int count, int timeoutMs);
  std::string Given(int run);
  void AbortNextEdit();
};

bool CrashmailAvailable();
std::vector<std::string> ListDir(const std::string& dir);

// A message as stored, read back with our library.
struct Message {
  XMSG header;
  std::string body;
  std::string control;
};
std::vector<Message> ReadArea(const std::string& path, word type);

// A crashmail node in DIR: its folders (the netmail and bad areas, and the
// EXTRA ones given), and prefs with its AKA, one link and either a route of
// everything to that uplink or NOROUTE, the netmail and bad areas.
void MakeCrashmailTree(const std::string& dir, const std::vector<std::string>& extra = {});
std::string CrashmailPrefs(const std::string& dir, const char* aka, const char* link, bool uplink);
// The kludge `name` of control information (0x01-separated), without its
// 0x01, or "" when absent.
std::string Kludge(const std::string& control, const char* name);
// COMMAND through /bin/sh with its output dropped; its exit status.
int Shell(const std::string& command);
