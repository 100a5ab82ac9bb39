/*
 * Turns nodelist text, such as MakeNodelistText generates, into parsed entries and writes them as
 * the files of two index formats, Version 7 and FD, and as a plain sorted user list.
 * AddNodelistText fills a GenList, one call per text slot, and the Write functions read that list
 * without changing it, so parsing has to come first. Both index formats go through BuildTree,
 * which takes sorted items and a pair of layout callbacks and returns the root block for the
 * header. The tree depths land in one file-wide record that LastDepths hands out once the index
 * writers have run.
 */
#include "nodelist_gen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>

namespace {

// BuildTree counts straight into this through the levels pointers. Each index writer sets only its
// own two fields, so the other format's figures stay from its last run.
GenDepths depths;

// Two commas in a row give an empty field, which keeps the later fields at their positions. There
// is at least one field in the result, so f[0] can be read unchecked.
std::vector<std::string> SplitCommas(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t comma = line.find(',', start);
    out.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

std::string Underscores(std::string s) {
  for (char& c : s)
    if (c == '_') c = ' ';
  return s;
}

// Changes ASCII letters only, so the sort order does not depend on the locale and bytes above 127
// stay as they are.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = (char)(c - 32);
  return s;
}

// Zone sits in the top 16 bits, then net, node and point, so comparing two results compares
// addresses in that order: 2:5020/1 gives 0x0002139C00010000. It serves both to find duplicates
// and to order the Version 7 node index.
uint64_t AddressOrder(const NETADDR& a) {
  return (uint64_t)a.zone << 48 | (uint64_t)a.net << 32 | (uint64_t)a.node << 16 | a.point;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  // Binary mode matters: entry offsets and block positions count bytes, and a translated line end
  // would shift them.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), (std::streamsize)bytes.size());
  return (bool)out;
}

void Put16(std::string* s, size_t at, unsigned v) {
  (*s)[at] = (char)(v & 0xFF);
  (*s)[at + 1] = (char)(v >> 8 & 0xFF);
}
void Put32(std::string* s, size_t at, uint32_t v) {
  for (int k = 0; k < 4; k++) (*s)[at + k] = (char)(v >> (8 * k) & 0xFF);
}
// High byte first, so that comparing FD keys byte by byte gives numeric order: 255 is 00 FF and
// sorts before 256, 01 00.
void PutBig16(std::string* s, size_t at, unsigned v) {
  (*s)[at] = (char)(v >> 8 & 0xFF);
  (*s)[at + 1] = (char)(v & 0xFF);
}

// --- B-trees built bottom-up ---------------------------------------------------

// One key of a tree: its bytes, the record it names, the subtree after it.
struct TreeItem {
  std::string key;
  uint32_t data = 0;
  // A block number. Block 0 is the header, so 0 can stand for no subtree, as in leaf items.
  uint32_t child = 0;
};

// Lays blocks out for one format; Fits says whether `count` items starting at
// `first` fit in one block of the level (leaf or index).
struct TreeFormat {
  // Must equal the length of the strings that block returns, because Join puts block k at byte k *
  // blockLen. BuildTree does not read it; the FD header is sized from it.
  uint32_t blockLen;
  bool (*fits)(const std::vector<TreeItem>& items, size_t first, size_t count, bool leaf);
  std::string (*block)(const std::vector<TreeItem>& items, size_t first, size_t count,
                       uint32_t left, bool leaf);
};

// Writes the tree of the sorted items into blocks (block 0 left for the
// header) and returns the root. Each key stands once: between two blocks of a
// level one key moves up, its child the block to its right.
uint32_t BuildTree(const TreeFormat& f, std::vector<std::string>* blocks, std::vector<TreeItem> items,
                   int* levels) {
  // The subtree before the first key of the level being built; 0 on the leaf level, later the
  // first block of the level below.
  uint32_t left = 0;
  bool leaf = true;
  *levels = 0;
  for (;;) {
    ++*levels;
    size_t n = items.size();
    // The whole level fits in one block, which makes that block the root. An empty list ends here
    // too, with one leaf that holds no keys.
    if (f.fits(items, 0, n, leaf)) {
      blocks->push_back(f.block(items, 0, n, left, leaf));
      return (uint32_t)blocks->size() - 1;
    }
    std::vector<TreeItem> up;
    size_t start = 0;
    uint32_t blockLeft = left;
    while (start < n) {
      // Fill the block greedily, then give one item back if exactly one would remain. With 20 per
      // block, 42 items become blocks of 20, 19 and 1, and the two items between them move up.
      size_t c = 1;
      while (start + c < n && f.fits(items, start, c + 1, leaf)) c++;
      // A key that moves up needs a block to its right.
      if (start + c + 1 == n && c > 1) c--;
      blocks->push_back(f.block(items, start, c, blockLeft, leaf));
      uint32_t made = (uint32_t)blocks->size() - 1;
      // The first block of a level has no key before it, so it becomes the next level's leftmost
      // subtree. A later block hangs on the key that moved up just before it.
      if (up.empty())
        left = made;
      else
        up.back().child = made;
      if (start + c >= n) break;
      TreeItem moved = items[start + c];
      // On an index level the moved key already has a subtree, holding keys greater than it. That
      // subtree becomes the leftmost one of the block to the right, and must be saved here because
      // the key's child is then overwritten with that block's number.
      blockLeft = moved.child;
      up.push_back(moved);
      start += c + 1;
    }
    items = up;
    leaf = false;
  }
}

// Version 7: 512-byte blocks, the entry table from 16, key texts at the end.
bool V7Fits(const std::vector<TreeItem>& items, size_t first, size_t count, bool leaf) {
  // Sixteen bytes of block header; an entry takes 8 bytes in a leaf and 12 in an index block,
  // where the child number is added. The sums must match the layout in V7Block, or key texts would
  // run into the entry table.
  size_t bytes = 16;
  for (size_t i = first; i < first + count; i++) bytes += (leaf ? 8 : 12) + items[i].key.size();
  return bytes <= 512;
}

std::string V7Block(const std::vector<TreeItem>& items, size_t first, size_t count, uint32_t left,
                    bool leaf) {
  std::string b(512, '\0');
  // The first field tells the two kinds of block apart: all ones for a leaf, otherwise the
  // leftmost subtree.
  Put32(&b, 0, leaf ? 0xFFFFFFFFu : left);
  Put16(&b, 12, (unsigned)count);
  size_t keyEnd = 512;
  // Sum the key lengths first, so the texts can be laid out upwards in key order and end exactly
  // at byte 512.
  for (size_t i = 0; i < count; i++) keyEnd -= items[first + i].key.size();
  Put16(&b, 14, (unsigned)keyEnd);
  size_t at = keyEnd;
  for (size_t i = 0; i < count; i++) {
    const TreeItem& it = items[first + i];
    size_t e = 16 + i * (leaf ? 8 : 12);
    Put16(&b, e, (unsigned)at);
    Put16(&b, e + 2, (unsigned)it.key.size());
    Put32(&b, e + 4, it.data);
    if (!leaf) Put32(&b, e + 8, it.child);
    memcpy(&b[at], it.key.data(), it.key.size());
    at += it.key.size();
  }
  return b;
}

// FD: one count byte, the first subtree, then fixed slots. A block takes 20
// entries so that real-sized lists get several levels.
constexpr size_t kFdPerBlock = 20;

// Counts entries only. Both FD block lengths have room for 32 slots (5 + 32 * 23 = 741, 5 + 32 *
// 33 = 1061), so 20 stays well inside them.
bool FdFits(const std::vector<TreeItem>&, size_t, size_t count, bool) { return count <= kFdPerBlock; }

std::string FdBlock(const std::vector<TreeItem>& items, size_t first, size_t count, uint32_t left,
                    bool, size_t entryLen, uint32_t blockLen) {
  std::string b(blockLen, '\0');
  b[0] = (char)count;
  Put32(&b, 1, left);
  for (size_t i = 0; i < count; i++) {
    const TreeItem& it = items[first + i];
    size_t e = 5 + i * entryLen;
    Put32(&b, e, it.data);
    Put32(&b, e + 4, it.child);
    // The slot holds 15 key bytes in the node index and 25 in the name index. The keys are 9 and
    // 24 bytes long, so the rest of the slot stays zero.
    memcpy(&b[e + 8], it.key.data(), std::min(it.key.size(), entryLen - 8));
  }
  return b;
}

std::string FdNodeBlock(const std::vector<TreeItem>& items, size_t first, size_t count,
                        uint32_t left, bool leaf) {
  return FdBlock(items, first, count, left, leaf, 23, 741);
}
std::string FdNameBlock(const std::vector<TreeItem>& items, size_t first, size_t count,
                        uint32_t left, bool leaf) {
  return FdBlock(items, first, count, left, leaf, 33, 1061);
}

std::string Join(const std::vector<std::string>& blocks) {
  std::string all;
  for (const std::string& b : blocks) all += b;
  return all;
}

// --- Version 7 records -----------------------------------------------------------

constexpr char kAlphabet[] = " EANROSTILCHBDMUGPKYWFVJXZQ-'0123456789";

// Gives the character's place in the alphabet, 0 to 38. Characters outside it become 0, the same
// as a space, so packing loses them. NUL is tested first because strchr would find the string's
// terminator.
unsigned PackValue(char c) {
  if (c == '`') c = '\'';
  if (c >= 'a' && c <= 'z') c = (char)(c - 32);
  const char* p = c ? strchr(kAlphabet, c) : nullptr;
  return p ? (unsigned)(p - kAlphabet) : 0;
}

// Three characters go into one 16-bit word in base 40, low byte first, and a short last group is
// filled with spaces. "CAT" is 10, 2, 7: 10 * 1600 + 2 * 40 + 7 = 16087, stored as D7 3E.
std::string Pack(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i += 3) {
    unsigned w = 0;
    for (size_t k = 0; k < 3; k++) w = w * 40 + PackValue(i + k < text.size() ? text[i + k] : ' ');
    out += (char)(w & 0xFF);
    out += (char)(w >> 8);
  }
  return out;
}

// The sysop index key: the part after the last underscore, ", ", the rest.
std::string SysopKey(const std::string& field) {
  // "John_van_Smith" becomes "Smith, John van". The swap adds one character, so with the limit of
  // 98 a key has at most 99 bytes and at least four entries fit in a Version 7 index block.
  if (field.empty()) return "Empty, Name";
  if (field.size() > 98) return "Too_Long, Name";
  size_t u = field.rfind('_');
  if (u == std::string::npos) return field;
  return field.substr(u + 1) + ", " + Underscores(field.substr(0, u));
}

bool IsCoordinator(const std::string& k) { return k == "Zone" || k == "Region" || k == "Host"; }

}  // namespace

// Parses one text into entries appended to the list, while the text itself replaces whatever the
// slot held. Zone, net and Boss are tracked from line to line and start afresh with each call.
// File 2 is the point list: there, lines after a Boss line belong to that boss.
void AddNodelistText(GenList* list, const std::string& text, int file) {
  list->texts[file] = text;
  NETADDR current;
  NETADDR boss;
  bool haveBoss = false;
  std::string coordinatorPhone;
  size_t pos = 0;
  while (pos < text.size() && text[pos] != 0x1A) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    size_t lineStart = pos;
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    std::vector<std::string> f = SplitCommas(line);
    if (f[0] == "Boss" && f.size() > 1) {
      unsigned z = 0, n = 0, o = 0;
      if (sscanf(f[1].c_str(), "%u:%u/%u", &z, &n, &o) == 3) {
        boss.zone = (word)z;
        boss.net = (word)n;
        boss.node = (word)o;
        boss.point = 0;
        haveBoss = true;
      }
      continue;
    }
    if (f.size() < 7) continue;
    GenEntry e;
    e.keyword = f[0];
    unsigned number = (unsigned)atoi(f[1].c_str());
    if (e.keyword == "Zone") {
      // A zone line also sets the net, so nodes listed directly under zone 2 get addresses 2:2/x
      // until a Region or Host line follows.
      current.zone = current.net = (word)number;
      current.node = 0;
    } else if (e.keyword == "Region" || e.keyword == "Host") {
      current.net = (word)number;
      current.node = 0;
    } else if (e.keyword == "Point" || (file == 2 && haveBoss && e.keyword.empty())) {
      e.keyword = "Point";
    } else {
      current.node = (word)number;
    }
    current.point = 0;
    e.address = current;
    if (e.keyword == "Point") {
      // In file 2 the boss is the parent; otherwise it is the last node or coordinator read, which
      // is why point lines leave current.node alone.
      e.address = file == 2 && haveBoss ? boss : current;
      e.address.point = (word)number;
    }
    e.system = f[2];
    e.location = f[3];
    e.sysop = f[4];
    e.phone = f[5];
    e.file = file;
    // Points at the system name, the third field, counted from the start of the text. For
    // "Host,100,Net" at offset 0 that is 4 + 1 + 3 + 1 = 9. The FD indexes store this, so the text
    // must be written unchanged.
    e.offset = (uint32_t)(lineStart + f[0].size() + 1 + f[1].size() + 1);
    // An unpublished phone is kept as well, so it hides that of a coordinator further up and the
    // nodes below are not redirected.
    if (IsCoordinator(e.keyword)) coordinatorPhone = e.phone;
    // A node without a phone of its own is reached through its coordinator.
    bool noPhone = e.keyword == "Hold" || e.phone == "-Unpublished-";
    if (noPhone && e.keyword != "Point" && !IsCoordinator(e.keyword) &&
        !coordinatorPhone.empty() && coordinatorPhone != "-Unpublished-")
      e.redirected = true;
    list->entries.push_back(e);
  }
}

// Returns a list of exactly the given number of entries, coordinators included, for a positive
// count. The same count and seed give the same text, since mt19937 is fixed by the standard and
// its values are used directly, without a library distribution.
std::string MakeNodelistText(int nodes, unsigned seed) {
  static const char* first[] = {"John", "Mary", "Hans", "Anna", "Peter", "Laura", "Kevin", "Ingrid",
                                "Olaf", "Rita", "Sven", "Julia", "Mark", "Nina", "Carl", "Diana",
                                "Erik", "Fiona", "George", "Helen", "Ivan", "Jan", "Karin", "Lars",
                                "Maik", "Nils", "Oscar", "Paula", "Ralf", "Simon", "Tina", "Uwe"};
  static const char* syllable[] = {"ber", "man", "son", "ker", "lin", "dor", "va", "ro", "sch",
                                   "mi", "tel", "ha", "gen", "wal", "ko", "sky", "ner", "la",
                                   "den", "ri", "bo", "stra", "no", "vic", "es", "ton", "ma",
                                   "fel", "du", "ger"};
  std::mt19937 rng(seed);
  // Mostly names of their own, as in a real list; now and then a Smith.
  auto sysop = [&] {
    std::string last;
    if (rng() % 50 == 0) {
      last = "Smith";
    } else {
      for (int k = 0, n = 2 + (int)(rng() % 2); k < n; k++) last += syllable[rng() % 30];
      last[0] = (char)(last[0] - 32);
    }
    return std::string(first[rng() % 32]) + "_" + last;
  };
  std::string text = ";A Generated nodelist -- Day number 001 : 00000\r\n";
  int made = 0;
  char line[256];
  for (int zone = 1; made < nodes; zone++) {
    snprintf(line, sizeof line, "Zone,%d,Zone_%d_Coordinator,Somewhere,Zone_Coordinator,1-555-0%d,33600,CM\r\n",
             zone, zone, zone);
    text += line;
    made++;
    for (int n = 0; n < 200 && made < nodes; n++) {
      // Every third net is moved up: 33100, 107, 114, 33121 and so on. The numbers repeat in each
      // zone, where the zone keeps the addresses apart.
      int net = 100 + n * 7 + (n % 3 ? 0 : 33000);  // some nets above 32767
      snprintf(line, sizeof line, "Host,%d,Net_%d_Host,City_%d,%s,1-555-%d,33600,CM\r\n", net, net, net,
               sysop().c_str(), net);
      text += line;
      made++;
      for (int node = 1; node <= 60 && made < nodes; node++, made++) {
        const char* kw = node % 17 == 0 ? "Hold" : node % 23 == 0 ? "Pvt" : "";
        snprintf(line, sizeof line, "%s,%d,System_%d_%d,City_%d,%s,%s,33600,XA,V34\r\n", kw, node, net,
                 node, net, sysop().c_str(), kw[0] == 'P' ? "-Unpublished-" : "1-555-1234");
        text += line;
      }
    }
  }
  return text + "\x1A";
}

// Writes the data file first in memory, noting the offset of each record, and then the two indexes
// that refer to those offsets. Down entries get no record. Returns false if a write fails, but
// still tries the remaining files.
bool WriteVersion7(const GenList& list, const std::string& dir) {
  std::string dat;
  struct Compiled {
    const GenEntry* e;
    uint32_t offset;
  };
  std::vector<Compiled> compiled;
  for (const GenEntry& e : list.entries) {
    if (e.keyword == "Down") continue;
    std::string system = Underscores(e.system).substr(0, 100);
    if (e.redirected) system = "-R-" + system;
    std::string sysop = Underscores(e.sysop).substr(0, 100);
    std::string city = Underscores(e.location).substr(0, 100);
    // The three texts are packed as one run, so a reader needs the unpacked lengths in bytes 17 to
    // 19 to split them. With the cuts at 100 and the "-R-" mark they total at most 303 characters,
    // or 202 packed bytes, which fits the one-byte length.
    std::string packed = Pack(system + sysop + city);
    bool point = e.keyword == "Point";
    std::string rec(22, '\0');
    Put16(&rec, 0, e.address.zone);
    Put16(&rec, 2, e.address.net);
    Put16(&rec, 4, e.address.node);
    Put16(&rec, 6, point ? e.address.point : 0);
    unsigned flags = point ? 0x1000 : e.keyword == "Zone" ? 8 : e.keyword == "Region" ? 4 : e.keyword == "Host" ? 2 : 0;
    Put16(&rec, 12, flags);
    std::string phone = point || e.phone == "-Unpublished-" ? "" : e.phone.substr(0, 40);
    rec[15] = (char)phone.size();
    rec[17] = (char)system.size();
    rec[18] = (char)sysop.size();
    rec[19] = (char)city.size();
    rec[20] = (char)packed.size();
    rec[21] = (char)(33600 / 300);
    compiled.push_back({&e, (uint32_t)dat.size()});
    dat += rec + phone + packed;
  }
  // One key per address: the entry compiled last.
  std::map<uint64_t, size_t> lastOf;
  // Later entries overwrite earlier ones. The record of an earlier duplicate stays in the data
  // file, but neither index refers to it.
  for (size_t i = 0; i < compiled.size(); i++) lastOf[AddressOrder(compiled[i].e->address)] = i;
  std::vector<TreeItem> byAddress, byName;
  std::vector<std::pair<TreeItem, uint64_t>> names;
  for (const auto& [order, index] : lastOf) {
    const Compiled& c = compiled[index];
    const NETADDR& a = c.e->address;
    // These keys are low byte first, so sorting them as bytes would give the wrong order: net 256
    // (00 01) would come before net 1 (01 00).
    std::string key(a.point ? 8 : 6, '\0');
    Put16(&key, 0, a.zone);
    Put16(&key, 2, a.net);
    Put16(&key, 4, a.node);
    if (a.point) Put16(&key, 6, a.point);
    // The map runs in address order, which is the index's order.
    byAddress.push_back({key, c.offset, 0});
    names.push_back({{SysopKey(c.e->sysop), c.offset, 0}, order});
  }
  // Equal names are ordered by address, which makes the order complete and the output repeatable,
  // as std::sort does not keep equal items in place.
  std::sort(names.begin(), names.end(), [](const auto& x, const auto& y) {
    std::string a = Lower(x.first.key), b = Lower(y.first.key);
    return a != b ? a < b : x.second < y.second;
  });
  for (const auto& n : names) byName.push_back(n.first);
  TreeFormat v7{512, V7Fits, V7Block};
  bool ok = WriteBytes(dir + "/nodex.dat", dat);
  int* levels[2] = {&depths.v7Node, &depths.v7Sysop};
  const char* files[2] = {"/nodex.ndx", "/sysop.ndx"};
  std::vector<TreeItem>* trees[2] = {&byAddress, &byName};
  for (int t = 0; t < 2; t++) {
    // Reserves block 0. The control block can only be filled in afterwards, when BuildTree has
    // given the root and the number of levels.
    std::vector<std::string> blocks(1);
    uint32_t root = BuildTree(v7, &blocks, *trees[t], levels[t]);
    std::string control(512, '\0');
    Put16(&control, 0, 512);
    Put32(&control, 2, root);
    Put32(&control, 6, root);
    Put32(&control, 10, 1);
    Put16(&control, 22, (unsigned)*levels[t]);
    blocks[0] = control;
    ok = WriteBytes(dir + files[t], Join(blocks)) && ok;
  }
  return ok;
}

bool WriteFd(const GenList& list, const std::string& dir) {
  static const char* files[3] = {nullptr, "fdnet.pvt", "fdpoint.pvt"};
  bool ok = WriteBytes(dir + "/nodelist." + list.extension, list.texts[0]);
  for (int f = 1; f < 3; f++) ok = WriteBytes(dir + "/" + files[f], list.texts[f]) && ok;
  // One entry per address: the first listed.
  std::vector<const GenEntry*> unique;
  std::set<uint64_t> seen;
  for (const GenEntry& e : list.entries)
    if (seen.insert(AddressOrder(e.address)).second) unique.push_back(&e);
  std::vector<TreeItem> byAddress, byName;
  for (const GenEntry* e : unique) {
    // The top bits say which text the offset belongs to, so offsets must stay below 0x10000000
    // (256 MB).
    uint32_t pointer = e->offset | (e->file == 1 ? 0x10000000u : e->file == 2 ? 0x20000000u : 0);
    std::string addr(8, '\0');
    PutBig16(&addr, 0, e->address.zone);
    PutBig16(&addr, 2, e->address.net);
    PutBig16(&addr, 4, e->address.node);
    PutBig16(&addr, 6, e->address.point);
    std::string nodeKey = std::string(1, '\x0e') + addr;
    byAddress.push_back({nodeKey, pointer, 0});
    std::string field = e->sysop;
    size_t split = field.find_last_of(" _");
    // "John_van_Smith" becomes "SMITH JOHN VAN", cut or padded to 15 characters. The address after
    // it keeps the keys of equal or shortened names distinct. The leading byte is the same in all
    // keys of an index and does not affect the order.
    std::string name = split == std::string::npos
                           ? field
                           : field.substr(split + 1) + " " + Underscores(field.substr(0, split));
    name = Upper(name).substr(0, 15);
    name.resize(15, ' ');
    byName.push_back({std::string(1, '\x18') + name + addr, pointer, 0});
  }
  auto bytewise = [](const TreeItem& x, const TreeItem& y) { return x.key < y.key; };
  std::sort(byAddress.begin(), byAddress.end(), bytewise);
  std::sort(byName.begin(), byName.end(), bytewise);
  TreeFormat node{741, FdFits, FdNodeBlock}, name{1061, FdFits, FdNameBlock};
  TreeFormat* formats[2] = {&node, &name};
  int* levels[2] = {&depths.fdNode, &depths.fdName};
  const char* names[2] = {"/nodelist.fdx", "/userlist.fdx"};
  std::vector<TreeItem>* trees[2] = {&byAddress, &byName};
  for (int t = 0; t < 2; t++) {
    std::vector<std::string> blocks(1);
    uint32_t root = BuildTree(*formats[t], &blocks, *trees[t], levels[t]);
    std::string header(formats[t]->blockLen, '\0');
    Put32(&header, 0, 0xFFFFFFFFu);
    Put32(&header, 8, root);
    Put32(&header, 12, formats[t]->blockLen);
    header[256] = 3;
    memcpy(&header[257], list.extension.data(), std::min<size_t>(3, list.extension.size()));
    blocks[0] = header;
    ok = WriteBytes(dir + names[t], Join(blocks)) && ok;
  }
  return ok;
}

// Writes one 60-column line per address, the first listed winning as in WriteFd, sorted without
// regard to ASCII case.
bool WriteUserList(const GenList& list, const std::string& path) {
  std::vector<std::string> lines;
  std::set<uint64_t> seen;
  for (const GenEntry& e : list.entries) {
    if (!seen.insert(AddressOrder(e.address)).second) continue;
    char address[40];
    snprintf(address, sizeof address, "%u:%u/%u.%u", e.address.zone, e.address.net,
             e.address.node, e.address.point);
    // The name gives way to the address and leaves at least one space: "2:5020/1.0" takes 10
    // columns, so the name gets at most 49. This also keeps the padding count below from going
    // negative.
    std::string name = SysopKey(e.sysop).substr(0, 59 - strlen(address));
    std::string line = name + std::string(60 - name.size() - strlen(address), ' ') + address;
    lines.push_back(line + "\r\n");
  }
  std::sort(lines.begin(), lines.end(),
            [](const std::string& x, const std::string& y) { return Lower(x) < Lower(y); });
  std::string all;
  for (const std::string& l : lines) all += l;
  return WriteBytes(path, all);
}

// Meaningful for a format only after its writer has run; a later run with another list replaces
// the figures, so read them before that.
GenDepths LastDepths() { return depths; }
