// Nodelist lookups: the Version 7 nodelist (nodex.ndx, sysop.ndx, nodex.dat),
// the FD nodelist (nodelist.fdx, userlist.fdx and the text lists they point
// into) and the sorted user list. Every lookup returns a chain of NodeEntry
// records that the caller frees with FreeNodeEntries; none means not found.
// Errors go to the Reporter the screens installed (model.h); nothing is drawn
// here.
//
//   lookup_v7.cpp      FindNodeV7, FindSysopV7: the two indexes and their keys
//   v7_record.cpp      nodex.dat records and their packed text
//   lookup_fd.cpp      FindNodeFd, FindNameFd: the index headers and blocks
//   fd_record.cpp      the nodelist lines behind FD index entries
//   user_list.cpp      FindUserList
//   tree_walk.h        the B-tree walk both index formats share
//   node_entry.cpp     the chain: new entries, duplicates, FreeNodeEntries
//   name_text.cpp      search keys, proper case, names cut to their fields
//   nodelist_files.cpp file names in any case; files kept open and their pages kept
//                      while a file stays the same (looked at again after a key);
//                      errors handed to the reporter
//   nodelist_internal.h, v7_lookup.h, fd_lookup.h: shared inside the folder
#pragma once

#include "model/model.h"

// One match. Names are NUL-terminated: a system name of at most 29
// characters, a sysop name of at most 39 from the nodelists and of up to a
// whole user-list line from the user list.
struct NodeEntry {
  NETADDR address;
  char sysopName[80];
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

// Index blocks the lookups of this run used, read or kept (for tests and
// benchmarks).
long NodelistBlocksRead();
