// ParseAddress: "zone:net/node.point" with every part optional; the parts
// not written come from one of the user's addresses.
#include <cstring>

#include "model/model.h"

namespace {

// A decimal number from the start of the part (as atoi reads it), kept in
// 16 bits; an empty part reads as 0.
word PartNumber(const char* p) {
  while (*p == ' ' || *p == '\t') p++;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  unsigned value = 0;
  for (; *p >= '0' && *p <= '9'; p++) value = (value * 10 + (unsigned)(*p - '0')) & 0xFFFF;
  return (word)(negative ? (0x10000 - value) & 0xFFFF : value);
}

}  // namespace

void ParseAddress(const char* text, NETADDR* target, int akaIndex) {
  if (!text || !target) return;
  const NETADDR* defaults = akaIndex >= 0 && akaIndex < MAX_AKAS ? &settings.akas[akaIndex] : nullptr;
  const char* rest = text;

  if (const char* colon = strchr(rest, ':')) {
    target->zone = PartNumber(rest);
    rest = colon + 1;
  } else if (defaults) {
    target->zone = defaults->zone;
  }
  if (const char* slash = strchr(rest, '/')) {
    target->net = PartNumber(rest);
    rest = slash + 1;
  } else if (defaults) {
    target->net = defaults->net;
  }
  if (const char* dot = strchr(rest, '.')) {
    if (dot != rest)
      target->node = PartNumber(rest);
    else if (defaults)
      target->node = defaults->node;
    target->point = PartNumber(dot + 1);
  } else {
    target->node = PartNumber(rest);
    target->point = 0;
  }
}
