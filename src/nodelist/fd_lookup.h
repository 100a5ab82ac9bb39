// The state of one FD lookup (lookup_fd.cpp, fd_record.cpp).
#pragma once

#include "nodelist/tree_walk.h"

struct FdLookup {
  TreeWalk walk;
  NodeChain chain;
  bool byName = false;
  NETADDR address;
  uint8_t addressKey[8] = {};  // the address as the node index stores it
  std::string key;        // name key: upper case, at most 15 characters
  std::string rawName;    // the raw nodelist, named by the node index's header
  NodelistFile records[3];  // raw nodelist, fdnet.pvt, fdpoint.pvt
  bool recordOpen[3] = {false, false, false};
};

// Reads the names for an index entry at the record pointer; false is the
// stop result (chain full, or an error shown).
bool ReadFdRecord(FdLookup* look, const NETADDR& address, uint32_t pointer);
void CloseFdRecords(FdLookup* look);
