// The state of one Version 7 lookup (lookup_v7.cpp, v7_record.cpp).
#pragma once

#include "nodelist/tree_walk.h"

struct V7Lookup {
  TreeWalk walk;
  NodelistFile data;
  bool dataOpen = false;
  NodeChain chain;
  bool byName = false;
  NETADDR address;
  uint64_t addressKey = 0;  // zone, net, node, point as one number
  std::string name;    // the search key, at most 79 characters
  std::string folded;  // the key as compared, case folded
};

// Reads the record at dataOffset into the chain; false is the stop result
// (chain full, or an error shown).
bool ReadV7Record(V7Lookup* look, uint32_t dataOffset);
