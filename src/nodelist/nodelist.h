// Nodelist lookups: the Version 7 nodelist (nodex.ndx, sysop.ndx, nodex.dat),
// the FD nodelist (nodelist.fdx, userlist.fdx and the text lists they point
// into) and the sorted user list. Every lookup returns a chain of NodeEntry
// records that the caller frees with FreeNodeEntries; none means not found.
// Errors are shown in an error box that waits for a key.
//
//   lookup_v7.cpp      FindNodeV7, FindSysopV7
//   lookup_fd.cpp      FindNodeFd, FindNameFd
//   user_list.cpp      FindUserList
//   node_entry.cpp     the chain: adding without duplicates, FreeNodeEntries
#pragma once

#include "model/model.h"

// One match. Names are NUL-terminated and cut to the field width less one.
struct NodeEntry {
  NETADDR address;
  char sysopName[40];
  char systemName[30];
  NodeEntry* next;
};

// No lookup returns more entries than this.
constexpr int MAX_NODE_ENTRIES = 52;

// Version 7 lookups in settings.nodelistDir; none at once when it is empty.
NodeEntry* FindNodeV7(const NETADDR& address);
NodeEntry* FindSysopV7(const char* name);

// FD lookups in settings.fdNodelistDir; none at once when it is empty.
NodeEntry* FindNodeFd(const NETADDR& address);
NodeEntry* FindNameFd(const char* name);

// The user list settings.fidoUserFile; none when it cannot be opened.
NodeEntry* FindUserList(const char* name);

// Frees a whole chain (none is fine).
void FreeNodeEntries(NodeEntry* chain);
