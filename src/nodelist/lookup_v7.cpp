// FindNodeV7 and FindSysopV7: the two B-tree indexes of a Version 7 nodelist
// (512-byte blocks, block 0 the control block) and their walk.

#include "nodelist/v7_lookup.h"

namespace {

constexpr uint32_t kBlockLen = 512;
constexpr int kEntriesStart = 16;

IndexHeader nodeIndex;   // nodex.ndx
IndexHeader sysopIndex;  // sysop.ndx

uint16_t Word(const uint8_t* p) { return GetLe16(p); }
uint32_t Long(const uint8_t* p) { return GetLe32(p); }

// A first long of 0xFFFFFFFF marks a leaf. Entries of other blocks are 4 bytes longer, for the
// child pointer that Child reads at offset 8.
int EntrySize(const uint8_t* block) { return Long(block) == 0xFFFFFFFFu ? 8 : 12; }

const uint8_t* Entry(const uint8_t* block, int i) {
  return block + kEntriesStart + i * EntrySize(block);
}

// Compare folds the index key with this and FindSysopV7 the search key; both sides must fold
// alike. ASCII goes to lower case, so '_' (0x5F) sorts before the letters; upper case would put it
// after them.
uint8_t FoldForCompare(uint8_t c) { return c < 0x80 ? LowerAscii(c) : FoldCase(c); }

struct V7Format {
  using Ctx = V7Lookup;
  static constexpr bool kEmptyEndsSearch = false;

  static bool Parse(Ctx*, const uint8_t* block, TreeBlock* info) {
    info->leaf = Long(block) == 0xFFFFFFFFu;
    info->left = Long(block);
    info->count = (int16_t)Word(block + 12);
    int size = EntrySize(block);
    // Has to come before the loop below reads entries: a leaf holds at most 62 (16 + 62 * 8 =
    // 512), another block 41 (16 + 41 * 12 = 508).
    if (info->count < 0 || kEntriesStart + info->count * size > (int)kBlockLen) return false;
    for (int i = 0; i < info->count; i++) {
      const uint8_t* e = Entry(block, i);
      // Compare reads keys with no bounds check of its own, so each must end inside the block. The
      // sum is 32-bit and can't wrap.
      if ((uint32_t)Word(e) + Word(e + 2) > kBlockLen) return false;
    }
    return true;
  }

  static int Compare(Ctx* look, const uint8_t* block, int i) {
    const uint8_t* e = Entry(block, i);
    const uint8_t* key = block + Word(e);
    unsigned keyLen = Word(e + 2);
    if (!look->byName) {
      // Zone, net, node and point as one number, missing words as 0.
      uint64_t have = 0;
      // A 6-byte key has no fourth word (2 * 3 + 2 = 8 > 6), so it equals an address with point 0.
      for (unsigned w = 0; w < 4; w++) have = have << 16 | (2 * w + 2 <= keyLen ? Word(key + 2 * w) : 0);
      return (have > look->addressKey) - (have < look->addressKey);
    }
    // Only the common length counts: the search key "smith" equals the index key "Smith, John", so
    // a last name alone is enough.
    size_t n = keyLen < look->folded.size() ? keyLen : look->folded.size();
    for (size_t k = 0; k < n; k++) {
      int a = FoldForCompare(key[k]), b = (uint8_t)look->folded[k];
      if (a != b) return a - b;
    }
    return 0;
  }

  static uint32_t Child(Ctx*, const uint8_t* block, int i) { return Long(Entry(block, i) + 8); }

  static bool Record(Ctx* look, const uint8_t* block, int i) {
    return ReadV7Record(look, Long(Entry(block, i) + 4));
  }
};

NodeEntry* Lookup(V7Lookup* look, IndexHeader* header, const char* fileName) {
  NodelistFile index;
  bool opened = OpenNodelistIn(&index, settings.nodelistDir, fileName);
  const std::string& path = index.Path();
  if (!opened) {
    NodelistFileError("Can't open %s!", path);
    return nullptr;
  }
  // The control block is read again only when the file's id has changed; otherwise the kept root
  // serves.
  if (!header->known || !(header->id == index.id)) {
    uint8_t control[kBlockLen];
    CountIndexBlock();
    long got = ReadNodelist(&index, 0, control, kBlockLen);
    if (got != (long)kBlockLen) {
      if (got == kOpenError)
        NodelistFileError("Can't open %s!", path);
      else
        NodelistDamaged(index, "Error reading nodelist!");
      CloseNodelist(&index);
      return nullptr;
    }
    header->root = Long(control + 2);
    header->id = index.id;
    header->known = true;
  }
  look->walk.file = &index;
  look->walk.blockLen = kBlockLen;
  look->walk.budget = (long)(index.id.size / kBlockLen);
  look->walk.seekError = "Error reading nodelist!";
  WalkTree<V7Format>(look, header->root, 0);
  CloseNodelist(&index);
  CloseNodelist(&look->data);
  return look->chain.first;
}

}  // namespace

NodeEntry* FindNodeV7(const NETADDR& address) {
  if (settings.nodelistDir.empty()) return nullptr;
  V7Lookup look;
  look.address = address;
  // Zone takes the top 16 bits, so number order is order by zone, net, node, point: 2:280/464.1
  // becomes 0x0002011801D00001.
  look.addressKey = (uint64_t)address.zone << 48 | (uint64_t)address.net << 32 |
                    (uint64_t)address.node << 16 | address.point;
  return Lookup(&look, &nodeIndex, "nodex.ndx");
}

NodeEntry* FindSysopV7(const char* name) {
  if (settings.nodelistDir.empty()) return nullptr;
  V7Lookup look;
  look.byName = true;
  look.walk.allMatches = true;
  look.name = SwapToLastName(name, ", ");
  if (look.name.size() > 79) look.name.resize(79);
  ProperCase(&look.name);
  // An empty key would match every sysop.
  if (look.name.empty()) return nullptr;
  // Copied after the cut to 79, since Compare takes the search length from this copy.
  look.folded = look.name;
  for (char& c : look.folded) c = (char)FoldForCompare((uint8_t)c);
  return Lookup(&look, &sysopIndex, "sysop.ndx");
}
