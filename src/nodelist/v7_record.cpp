// Records of nodex.dat: the fixed part, the address and the packed names.
#include <cstring>

#include "nodelist/nodelist_internal.h"
#include "nodelist/v7_lookup.h"

namespace {

// The writer uses the first 39 characters only; a 40th value (never written)
// reads as a blank instead of the string's terminator.
constexpr char kAlphabet[] = " EANROSTILCHBDMUGPKYWFVJXZQ-'0123456789";
constexpr unsigned kAlphabetSize = sizeof kAlphabet - 1;

char Letter(unsigned v) { return v < kAlphabetSize ? kAlphabet[v] : ' '; }

word Word(const uint8_t* p) { return GetLe16(p); }

constexpr uint16_t kPointFlag = 0x1000;

}  // namespace

// Each little-endian word is three base-40 digits, the last character in the lowest, so they are
// taken off from the right: 1683 = 1*1600 + 2*40 + 3 gives "EAN". An odd byte at the end is
// ignored.
size_t UnpackV7Text(const uint8_t* packed, size_t len, char* out) {
  char* o = out;
  for (size_t i = 0; i + 1 < len; i += 2) {
    unsigned w = Word(packed + i);
    o[2] = Letter(w % 40);
    w /= 40;
    o[1] = Letter(w % 40);
    w /= 40;
    o[0] = Letter(w % 40);
    o += 3;
  }
  return (size_t)(o - out);
}

std::string UnpackV7Text(const uint8_t* packed, size_t len) {
  std::string out(len / 2 * 3, ' ');
  out.resize(UnpackV7Text(packed, len, out.data()));
  return out;
}

bool ReadV7Record(V7Lookup* look, uint32_t dataOffset) {
  // The first record of a lookup opens the file; later ones find it open through dataOpen.
  if (!look->dataOpen) {
    if (!OpenNodelistIn(&look->data, settings.nodelistDir, "nodex.dat")) {
      NodelistError("Can't open nodex.dat!");
      return false;
    }
    look->dataOpen = true;
  }
  uint8_t fixed[22];
  long got = ReadNodelist(&look->data, dataOffset, fixed, sizeof fixed);
  if (got == kOpenError) {
    NodelistError("Can't open nodex.dat!");
    return false;
  }
  if (got == kSeekError) {
    NodelistError("Error seeking nodex.dat!");
    return false;
  }
  if (got != (long)sizeof fixed) {
    NodelistDamaged(look->data, "Error reading nodelist record!");
    return false;
  }
  NETADDR address;
  address.zone = Word(fixed);
  address.net = Word(fixed + 2);
  address.node = Word(fixed + 4);
  // Without the flag bit the point word does not count and the address is the node's own, point 0.
  address.point = Word(fixed + 12) & kPointFlag ? Word(fixed + 6) : 0;
  // Tested before the limit, so a repeated address lets the walk go on even when the chain is
  // full.
  if (ChainHas(look->chain, address)) return true;
  if (look->chain.count >= MAX_NODE_ENTRIES) return false;

  unsigned phoneLen = fixed[15], passwordLen = fixed[16];
  unsigned systemLen = fixed[17], sysopLen = fixed[18], packedLen = fixed[20];
  // packedLen comes from one byte, so at most 255 bytes arrive here and unpack to 127 * 3 = 381
  // characters, within text's 384.
  uint8_t packed[256];
  if (ReadNodelist(&look->data, (uint64_t)dataOffset + sizeof fixed + phoneLen + passwordLen,
                   packed, packedLen) != (long)packedLen) {
    NodelistDamaged(look->data, "Error reading nodelist!");
    return false;
  }
  char text[256 / 2 * 3];
  size_t textLen = UnpackV7Text(packed, packedLen, text);
  // Both lengths are cut to what was unpacked, the system name first so the subtraction cannot
  // wrap: 30 characters with lengths 20 and 15 leave 10 for the sysop.
  size_t sysLen = systemLen < textLen ? systemLen : textLen;
  size_t opLen = sysopLen < textLen - sysLen ? sysopLen : textLen - sysLen;
  // The names touch in text; separate calls make the sysop's first letter start a new run.
  ProperCase(text, sysLen);
  ProperCase(text + sysLen, opLen);
  NodeEntry* entry = NewNodeEntry(address);
  CopyNodeName(entry->systemName, 30, text, sysLen);
  CopyNodeName(entry->sysopName, 40, text + sysLen, opLen);
  ChainAppend(&look->chain, entry);
  return true;
}
