// The pick lists of the user's own names and addresses.
#include "compose/compose.h"
#include "screen/screen.h"


int PickName() {
  int n = 0;
  while (n < MAX_NAMES && !settings.names[n].name.empty()) ++n;
  std::vector<std::string> items;
  for (int i = 0; i < n; ++i) items.push_back(Format(" %-32.32s ", settings.names[i].name.c_str()));
  return PickList(items, 5, 21, 23, 56);
}

int PickAka() {
  int n = 0;
  while (n < MAX_AKAS && settings.akas[n].net != 0) ++n;
  std::vector<std::string> items;
  for (int i = 0; i < n; ++i) {
    const NETADDR& a = settings.akas[i];
    // The address form of the header display: the point is always written.
    std::string text = Format("%u:%u/%u.%u", a.zone, a.net, a.node, a.point);
    items.push_back(Format(" %-18.18s ", text.c_str()));
  }
  return PickList(items, 5, 26, 21, 51);
}
