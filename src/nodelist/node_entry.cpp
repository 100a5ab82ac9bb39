// The chain of matches: new entries, the duplicate check, freeing.
#include <cstdlib>

#include "nodelist/nodelist_internal.h"

// Keeps matches in a singly linked chain in the order found, with a tail pointer so that appending
// needs no walk. Entries are C allocations, released one by one with free.
bool ChainHas(const NodeChain& chain, const NETADDR& address) {
  for (const NodeEntry* e = chain.first; e; e = e->next)
    if (e->address == address) return true;
  return false;
}

NodeEntry* NewNodeEntry(const NETADDR& address) {
  NodeEntry* entry = static_cast<NodeEntry*>(XCalloc(1, sizeof(NodeEntry)));
  entry->address = address;
  return entry;
}

void ChainAppend(NodeChain* chain, NodeEntry* entry) {
  entry->next = nullptr;
  if (chain->last)
    chain->last->next = entry;
  else
    chain->first = entry;
  chain->last = entry;
  chain->count++;
}

void FreeNodeEntries(NodeEntry* chain) {
  while (chain) {
    // The link is read first, because the entry is gone after free.
    NodeEntry* next = chain->next;
    free(chain);
    chain = next;
  }
}
