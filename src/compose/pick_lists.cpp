// The pick lists of the user's own names and addresses.
#include "compose/compose.h"
#include "screen/screen.h"


int PickName() {
  int n = 0;
  while (n < MAX_NAMES && !settings.names[n].name.empty()) ++n;
  char** items = (char**)XCalloc(n + 1, sizeof(char*));
  for (int i = 0; i < n; ++i)
    items[i] = XStrdup(Format(" %-32.32s ", settings.names[i].name.c_str()).c_str());
  int chosen = PickList(items, 5, 21, 23, 56);
  FreePickList(items);
  return chosen;
}

int PickAka() {
  int n = 0;
  while (n < MAX_AKAS && settings.akas[n].net != 0) ++n;
  char** items = (char**)XCalloc(n + 1, sizeof(char*));
  for (int i = 0; i < n; ++i) {
    const NETADDR& a = settings.akas[i];
    // The address form of the header display: the point is always written.
    std::string text = Format("%u:%u/%u.%u", a.zone, a.net, a.node, a.point);
    items[i] = XStrdup(Format(" %-18.18s ", text.c_str()).c_str());
  }
  int chosen = PickList(items, 5, 26, 21, 51);
  FreePickList(items);
  return chosen;
}
