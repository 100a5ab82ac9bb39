// Placeholders until the readers land: every lookup finds nothing.
#include <cstdlib>

#include "nodelist/nodelist.h"

NodeEntry* FindNodeV7(const NETADDR&) { return nullptr; }
NodeEntry* FindSysopV7(const char*) { return nullptr; }
NodeEntry* FindNodeFd(const NETADDR&) { return nullptr; }
NodeEntry* FindNameFd(const char*) { return nullptr; }
NodeEntry* FindUserList(const char*) { return nullptr; }

void FreeNodeEntries(NodeEntry* chain) {
  while (chain) {
    // The link is read before its entry is freed. Entries go through free, so they must come from
    // malloc or calloc; a null chain does nothing.
    NodeEntry* next = chain->next;
    free(chain);
    chain = next;
  }
}
