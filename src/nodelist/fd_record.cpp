// The text behind an FD index entry: a nodelist line from its system-name
// field on, in the raw nodelist or one of the two private lists.

#include <cstring>

#include "nodelist/fd_lookup.h"

namespace {

constexpr uint32_t kInNetList = 0x10000000;    // fdnet.pvt
constexpr uint32_t kInPointList = 0x20000000;  // fdpoint.pvt
constexpr uint32_t kOffsetMask = 0x0FFFFFFF;
constexpr size_t kTextLen = 80;

// Field n of a comma-separated text into out, underscores as blanks; its
// length. Each comma ends one field: an empty location must not shift the
// phone number into the sysop's place.
size_t Field(const char* text, size_t len, int n, char* out) {
  size_t start = 0;
  for (int k = 0; k < n; k++) {
    const void* comma = memchr(text + start, ',', len - start);
    if (!comma) return 0;
    start = (size_t)(static_cast<const char*>(comma) - text) + 1;
  }
  size_t end = start;
  while (end < len && text[end] != ',') end++;
  for (size_t i = start; i < end; i++) out[i - start] = text[i] == '_' ? ' ' : text[i];
  return end - start;
}

}  // namespace

bool ReadFdRecord(FdLookup* look, const NETADDR& address, uint32_t pointer) {
  if (ChainHas(look->chain, address)) return true;
  if (look->chain.count >= MAX_NODE_ENTRIES) return false;

  int which = pointer & kInNetList ? 1 : pointer & kInPointList ? 2 : 0;
  uint32_t offset = which ? pointer & kOffsetMask : pointer;
  NodelistFile* file = &look->records[which];
  if (!look->recordOpen[which]) {
    const char* name = which == 0 ? look->rawName.c_str() : which == 1 ? "fdnet.pvt" : "fdpoint.pvt";
    if (!OpenNodelistIn(file, settings.fdNodelistDir, name)) {
      NodelistFileError("Can't open %s!", file->Path());
      return false;
    }
    look->recordOpen[which] = true;
  }
  char buf[kTextLen];
  long got = ReadNodelist(file, offset, buf, sizeof buf);
  if (got == kOpenError) {
    NodelistFileError("Can't open %s!", file->Path());
    return false;
  }
  if (got <= 0) {
    NodelistDamaged(*file, "Error reading raw nodelist!");
    return false;
  }
  // The line ends the text; the bytes after it belong to the next line.
  size_t len = 0;
  while (len < (size_t)got && buf[len] != '\r' && buf[len] != '\n' && buf[len] != '\0' &&
         buf[len] != 0x1A)
    len++;
  char field[kTextLen];
  NodeEntry* entry = NewNodeEntry(address);
  CopyNodeName(entry->systemName, 30, field, Field(buf, len, 0, field));
  CopyNodeName(entry->sysopName, 40, field, Field(buf, len, 2, field));
  ChainAppend(&look->chain, entry);
  return true;
}

void CloseFdRecords(FdLookup* look) {
  for (NodelistFile& file : look->records) CloseNodelist(&file);
}
