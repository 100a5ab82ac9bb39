// FindNodeFd and FindNameFd: the two B-tree indexes of an FD nodelist,
// nodelist.fdx (741-byte blocks of 23-byte entries) and userlist.fdx
// (1061-byte blocks of 33-byte entries), with big-endian address words so
// that keys sort bytewise.

#include <cstring>

#include "nodelist/fd_lookup.h"

namespace {

constexpr uint32_t kNodeBlockLen = 741;
constexpr uint32_t kNameBlockLen = 1061;
constexpr int kEntriesStart = 5;
constexpr int kMaxEntries = 32;
constexpr size_t kHeaderLen = 260;
constexpr size_t kNameKeyLen = 15;

IndexHeader nodeIndex;  // nodelist.fdx
IndexHeader nameIndex;  // userlist.fdx

uint32_t Long(const uint8_t* p) { return GetLe32(p); }
word BigWord(const uint8_t* p) { return (word)(p[0] << 8 | p[1]); }

NETADDR BigAddress(const uint8_t* p) {
  NETADDR a;
  a.zone = BigWord(p);
  a.net = BigWord(p + 2);
  a.node = BigWord(p + 4);
  a.point = BigWord(p + 6);
  return a;
}

// Where an entry keeps its address: after the 15-byte name in the name index.
int AddressAt(const FdLookup* look) { return look->byName ? 24 : 9; }
int EntrySize(const FdLookup* look) { return look->byName ? 33 : 23; }

const uint8_t* Entry(const FdLookup* look, const uint8_t* block, int i) {
  return block + kEntriesStart + i * EntrySize(look);
}

struct FdFormat {
  using Ctx = FdLookup;
  static constexpr bool kEmptyEndsSearch = true;

  // The count byte is taken as stored: every real reader does, and a block
  // split at 16 entries holds exactly 16.
  static bool Parse(Ctx*, const uint8_t* block, TreeBlock* info) {
    info->count = block[0];
    info->left = Long(block + 1);
    info->leaf = info->left == 0;
    return info->count <= kMaxEntries;
  }

  // Index entry minus search key, word by word, unsigned: the index is sorted
  // bytewise on the big-endian words, so nets above 32767 come last.
  static int Compare(Ctx* look, const uint8_t* block, int i) {
    const uint8_t* e = Entry(look, block, i);
    if (look->byName) return memcmp(e + 9, look->key.data(), look->key.size());
    // Big-endian words compare bytewise as they compare as numbers.
    return memcmp(e + 9, look->addressKey, sizeof look->addressKey);
  }

  static uint32_t Child(Ctx* look, const uint8_t* block, int i) {
    return Long(Entry(look, block, i) + 4);
  }

  static bool Record(Ctx* look, const uint8_t* block, int i) {
    const uint8_t* e = Entry(look, block, i);
    return ReadFdRecord(look, BigAddress(e + AddressAt(look)), Long(e));
  }
};

// Opens an index and makes sure its header is known; false (after the error
// box) when it cannot be used.
bool OpenFdIndex(NodelistFile* index, const char* fileName, IndexHeader* header, uint32_t blockLen,
                 const char* shortHeader, const char* wrongBlockLen) {
  bool opened = OpenNodelistIn(index, settings.fdNodelistDir, fileName);
  const std::string& path = index->Path();
  if (!opened) {
    NodelistFileError("Can't open %s!", path);
    return false;
  }
  if (!header->known || !(header->id == index->id)) {
    uint8_t head[kHeaderLen];
    long got = ReadNodelist(index, 0, head, sizeof head);
    if (got != (long)sizeof head) {
      if (got == kOpenError)
        NodelistFileError("Can't open %s!", path);
      else
        NodelistDamaged(*index, shortHeader);
      CloseNodelist(index);
      return false;
    }
    header->known = true;
    header->id = index->id;
    header->unusable = Long(head + 12) != blockLen;
    header->root = Long(head + 8);
    header->extension.clear();
    // The extension becomes part of a path: only characters of a file name.
    for (int k = 0; k < 3 && head[257 + k]; k++) {
      char c = (char)LowerAscii(head[257 + k]);
      bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
      header->extension += plain ? c : '_';
    }
    header->extension.resize(3, ' ');
    if (header->unusable) {
      NodelistDamaged(*index, wrongBlockLen);
      CloseNodelist(index);
      return false;
    }
  }
  if (header->unusable) {
    CloseNodelist(index);
    return false;
  }
  return true;
}

bool OpenNodeIndex(NodelistFile* index) {
  return OpenFdIndex(index, "nodelist.fdx", &nodeIndex, kNodeBlockLen,
                     "Error reading FD nodelist index!", "Unexpected blocklen in FD node index!");
}

NodeEntry* Walk(FdLookup* look, NodelistFile* index, const IndexHeader& header, uint32_t blockLen) {
  look->rawName = "nodelist." + nodeIndex.extension;
  look->walk.file = index;
  look->walk.blockLen = blockLen;
  look->walk.budget = (long)(header.id.size / blockLen);
  WalkTree<FdFormat>(look, header.root, 0);
  CloseNodelist(index);
  CloseFdRecords(look);
  return look->chain.first;
}

}  // namespace

NodeEntry* FindNodeFd(const NETADDR& address) {
  if (settings.fdNodelistDir.empty()) return nullptr;
  NodelistFile index;
  if (!OpenNodeIndex(&index)) return nullptr;
  FdLookup look;
  look.address = address;
  const word words[4] = {address.zone, address.net, address.node, address.point};
  for (int k = 0; k < 4; k++) {
    look.addressKey[2 * k] = (uint8_t)(words[k] >> 8);
    look.addressKey[2 * k + 1] = (uint8_t)words[k];
  }
  look.walk.seekError = "Error seeking node index!";
  return Walk(&look, &index, nodeIndex, kNodeBlockLen);
}

NodeEntry* FindNameFd(const char* name) {
  if (settings.fdNodelistDir.empty()) return nullptr;
  FdLookup look;
  look.byName = true;
  look.walk.allMatches = true;
  look.walk.seekError = "Error seeking name index!";
  look.key = SwapToLastName(name, " ");
  if (look.key.size() > kNameKeyLen) look.key.resize(kNameKeyLen);
  for (char& c : look.key) c = (char)FoldCase((uint8_t)c);
  // An empty key would match every name.
  if (look.key.empty()) return nullptr;
  // The node index names the raw nodelist the name index points into.
  NodelistFile nodes;
  if (!OpenNodeIndex(&nodes)) return nullptr;
  CloseNodelist(&nodes);
  NodelistFile index;
  if (!OpenFdIndex(&index, "userlist.fdx", &nameIndex, kNameBlockLen, "Error reading FD name index!",
                   "Unexpected blocklen in FD nodelist index!"))
    return nullptr;
  return Walk(&look, &index, nameIndex, kNameBlockLen);
}
