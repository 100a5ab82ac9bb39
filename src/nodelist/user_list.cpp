// FindUserList: a sorted text file of equal-length lines "Last, First ...
// address", searched by halving.

#include <cstring>

#include "nodelist/nodelist_internal.h"

namespace {

constexpr long kFirstRead = 80;
constexpr int kMaxLines = 51;

struct UserList {
  NodelistFile file;
  long lineLen = 0;
  std::string key;
  char line[kFirstRead + 1];
};

bool ReadLine(UserList* list, long number) {
  long got = ReadNodelist(&list->file, (uint64_t)number * (uint64_t)list->lineLen, list->line,
                         (size_t)list->lineLen);
  if (got != list->lineLen) return false;
  list->line[list->lineLen] = '\0';
  return true;
}

// Key minus the line's first key-length characters, the line in lower case;
// the line read as a text, so a NUL in it ends it.
int CompareLine(const UserList& list) {
  for (size_t k = 0; k < list.key.size(); k++) {
    int a = (uint8_t)list.key[k];
    int b = k < (size_t)list.lineLen ? LowerAscii((uint8_t)list.line[k]) : 0;
    if (a != b) return a - b;
    if (b == 0) break;
  }
  return 0;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

NodeEntry* EntryFromLine(const char* line) {
  std::string text = line;
  while (!text.empty() && IsSpace(text.back())) text.pop_back();
  size_t blank = text.find_last_of(" \t");
  std::string address = blank == std::string::npos ? text : text.substr(blank + 1);
  std::string name = blank == std::string::npos ? "" : text.substr(0, blank);
  while (!name.empty() && IsSpace(name.back())) name.pop_back();
  size_t comma = name.find(',');
  if (comma != std::string::npos) {
    size_t first = comma + 1;
    if (first < name.size() && name[first] == ' ') first++;
    name = name.substr(first) + " " + name.substr(0, comma);
  }
  ProperCase(&name);
  NETADDR parsed;
  ParseAddress(address.c_str(), &parsed, 0);
  NodeEntry* entry = NewNodeEntry(parsed);
  CopyNodeName(entry->sysopName, sizeof entry->sysopName, name);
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
  char first[kFirstRead];
  long got = ReadNodelist(&list.file, 0, first, sizeof first);
  const char* lf = got > 0 ? static_cast<const char*>(memchr(first, '\n', (size_t)got)) : nullptr;
  // Lines of one length are what the halving relies on: a file without a
  // line end where the first must be, or with a cut last line, is no such list.
  if (got > 0 && (!lf || size % (lf - first + 1) != 0)) NodelistDamaged(list.file, "Error reading user list!");
  if (lf) {
    list.lineLen = lf - first + 1;
    long low = 0, high = size / list.lineLen - 1, found = -1;
    while (low <= high) {
      long middle = low + (high - low) / 2;
      if (!ReadLine(&list, middle)) break;
      int cmp = CompareLine(list);
      if (cmp < 0) {
        high = middle - 1;
      } else if (cmp > 0) {
        low = middle + 1;
      } else {
        found = middle;
        break;
      }
    }
    if (found >= 0) {
      // Back to the first match: the matches stand together in a sorted
      // list, so halving between low and the hit finds it in few reads.
      long lo = low, hi = found;
      while (lo < hi) {
        long middle = lo + (hi - lo) / 2;
        if (ReadLine(&list, middle) && CompareLine(list) == 0)
          hi = middle;
        else
          lo = middle + 1;
      }
      for (long n = lo; n <= high && chain.count < kMaxLines; n++) {
        if (!ReadLine(&list, n) || CompareLine(list) != 0) break;
        ChainAppend(&chain, EntryFromLine(list.line));
      }
    }
  }
  CloseNodelist(&list.file);
  return chain.first;
}
