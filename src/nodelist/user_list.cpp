// FindUserList: a sorted text file of equal-length lines "Last, First ...
// address", searched by halving.

#include <algorithm>
#include <cstring>
#include <string_view>

#include "nodelist/nodelist_internal.h"

namespace {

constexpr long kFirstRead = 80;
constexpr int kMaxLines = 51;

struct UserList {
  NodelistFile file;
  long lineLen = 0;
  std::string key;
  uint8_t scratch[kFirstRead];  // a line across two kept pages
};

// Line `number` where it is kept (no copy unless it crosses a page); null
// when it cannot be read whole.
const char* ViewLine(UserList* list, long number) {
  const uint8_t* data;
  long got = ReadNodelistView(&list->file, (uint64_t)number * (uint64_t)list->lineLen, (size_t)list->lineLen,
                              list->scratch, &data);
  return got == list->lineLen ? reinterpret_cast<const char*>(data) : nullptr;
}

// Key minus the line's first key-length characters, the line in lower case;
// the line read as a text, so a NUL in it ends it.
int CompareLine(const UserList& list, const char* line) {
  const size_t n = list.key.size();
  for (size_t k = 0; k < n; k++) {
    int a = (uint8_t)list.key[k];
    int b = k < (size_t)list.lineLen ? LowerAscii((uint8_t)line[k]) : 0;
    if (a != b) return a - b;
    if (b == 0) break;
  }
  return 0;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// "Last, First  address" as an entry "First Last" at the address.
NodeEntry* EntryFromLine(const char* line, size_t len) {
  std::string_view text(line, strnlen(line, len));
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  size_t blank = text.find_last_of(" \t");
  std::string_view address = blank == std::string_view::npos ? text : text.substr(blank + 1);
  std::string_view raw = blank == std::string_view::npos ? std::string_view() : text.substr(0, blank);
  while (!raw.empty() && IsSpace(raw.back())) raw.remove_suffix(1);
  char name[sizeof NodeEntry::sysopName + 2];
  size_t n = 0;
  auto put = [&](std::string_view part) {
    size_t take = std::min(part.size(), sizeof name - n);
    memcpy(name + n, part.data(), take);
    n += take;
  };
  size_t comma = raw.find(',');
  if (comma != std::string_view::npos) {
    size_t first = comma + 1;
    if (first < raw.size() && raw[first] == ' ') first++;
    put(raw.substr(first));
    put(" ");
    put(raw.substr(0, comma));
  } else {
    put(raw);
  }
  ProperCase(name, n);
  char addressText[sizeof NodeEntry::sysopName + 1];
  size_t al = std::min(address.size(), sizeof addressText - 1);
  memcpy(addressText, address.data(), al);
  addressText[al] = '\0';
  NETADDR parsed;
  ParseAddress(addressText, &parsed, 0);
  NodeEntry* entry = NewNodeEntry(parsed);
  CopyNodeName(entry->sysopName, sizeof entry->sysopName, name, n);
  return entry;
}

}  // namespace

NodeEntry* FindUserList(const char* name) {
  if (!name || !*name) return nullptr;
  UserList list;
  list.key = SwapToLastName(name, ", ");
  for (char& c : list.key) c = (char)LowerAscii((uint8_t)c);
  if (list.key.empty()) return nullptr;
  if (!OpenNodelist(&list.file, settings.fidoUserFile)) return nullptr;
  NodeChain chain;
  long size = (long)list.file.id.size;
  const uint8_t* first;
  long got = ReadNodelistView(&list.file, 0, kFirstRead, list.scratch, &first);
  const char* lf = got > 0 ? static_cast<const char*>(memchr(first, '\n', (size_t)got)) : nullptr;
  // Lines of one length are what the halving relies on: a file without a
  // line end where the first must be, or with a cut last line, is no such list.
  if (got > 0 && (!lf || size % (lf - (const char*)first + 1) != 0))
    NodelistDamaged(list.file, "Error reading user list!");
  if (lf) {
    list.lineLen = lf - (const char*)first + 1;
    // The first line not before the key: the matches stand together from
    // there in a sorted list.
    const long lines = size / list.lineLen;
    long low = 0, high = lines;
    bool readable = true;
    while (low < high && readable) {
      long middle = low + (high - low) / 2;
      const char* line = ViewLine(&list, middle);
      readable = line != nullptr;
      if (readable && CompareLine(list, line) > 0)
        low = middle + 1;
      else
        high = middle;
    }
    for (long n = low; readable && n < lines && chain.count < kMaxLines; n++) {
      const char* line = ViewLine(&list, n);
      if (!line || CompareLine(list, line) != 0) break;
      ChainAppend(&chain, EntryFromLine(line, (size_t)list.lineLen));
    }
  }
  CloseNodelist(&list.file);
  return chain.first;
}
