// What every nodelist lookup result must hold, whatever the files: at most
// `cap` entries, names ended within their fields, no address twice when
// `unique`. Frees the chain.
#pragma once

#include <cstdlib>
#include <cstring>

#include "nodelist/nodelist.h"
#include "platform/platform.h"
#include "support/headless.h"

inline void CheckChain(NodeEntry* chain, int cap, bool unique) {
  int n = 0;
  for (NodeEntry* e = chain; e; e = e->next, n++) {
    if (n >= cap) std::abort();
    if (!memchr(e->sysopName, 0, sizeof e->sysopName)) std::abort();
    if (!memchr(e->systemName, 0, sizeof e->systemName)) std::abort();
    for (const char* p = e->sysopName; *p; p++)
      if ((unsigned char)*p < 0x20) std::abort();
    if (unique)
      for (NodeEntry* o = chain; o != e; o = o->next)
        if (o->address == e->address) std::abort();
  }
  FreeNodeEntries(chain);
}

// Error boxes wait for a key: give them one, always.
inline void HeadlessForNodelists() {
  static bool ready = [] {
    TermOpenHeadless(25, 80);
    HeadlessOnKeyRead([] { HeadlessPushKey(27); });
    return true;
  }();
  (void)ready;
}
