// A home directory for the real binary that writes messages: kelpo.cfg, and a
// scripted editor that is a real child process. Each run of the editor saves
// what it was given as given.N and puts "Typed line N." in front of it; a
// file named "abort" makes the next run leave without saving.
#pragma once

#include <string>
#include <vector>

#include "e2e/tmux_session.h"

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
