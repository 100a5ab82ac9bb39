// Shared between the files of the nodelist folder only; other folders include
// nodelist.h.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "nodelist/nodelist.h"
#include "platform/platform.h"

// --- node_entry.cpp: the chain a lookup builds -------------------------------

struct NodeChain {
  NodeEntry* first = nullptr;
  NodeEntry* last = nullptr;
  int count = 0;
};

bool ChainHas(const NodeChain& chain, const NETADDR& address);
// A zero-filled entry for address; the caller fills the names.
NodeEntry* NewNodeEntry(const NETADDR& address);
void ChainAppend(NodeChain* chain, NodeEntry* entry);

// --- name_text.cpp: keys and names -------------------------------------------

// "John Q Public" -> last name, separator, first names ("Public, John Q");
// a name without a blank unchanged. Blanks around the name are dropped.
std::string SwapToLastName(const char* name, const char* separator);
// In every run of letters the first becomes upper case, the others lower case.
void ProperCase(std::string* text);
void ProperCase(char* text, size_t len);
// Copies text into a field of `size` bytes, cut to size - 1 characters; control
// bytes become blanks so that no text from a file reaches the screen raw.
void CopyNodeName(char* field, size_t size, const std::string& text);
void CopyNodeName(char* field, size_t size, const char* text, size_t len);
inline uint8_t LowerAscii(uint8_t c) { return c >= 'A' && c <= 'Z' ? (uint8_t)(c + 32) : c; }

// --- nodelist_files.cpp: files and blocks -------------------------------------

// DIR/NAME for a file of a nodelist directory whatever the case of its name on
// disk: the lower-case name first, then the upper-case one, then any spelling;
// its status in *st. The lower-case path and st_mode 0 when none exists.
std::string NodelistPath(const std::string& dir, const char* lowerName, struct stat* st);

// What cached reads of a file belong to: a recompiled list (new inode, size
// or time) is read afresh, so a reader that stays open for days does not walk
// a new tree from an old root.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  bool operator==(const FileId& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

struct FileCache;

// A file of a nodelist as one lookup uses it. What is read from a regular
// file is kept for the run while the file stays the same, so that a lookup
// that follows another one goes to the disk only for what it has not seen;
// the file is opened at its first read that is not kept yet and stays open
// for later lookups. Whether it is still the same file (device, inode, size,
// time) is looked at again only after a key was read or a second passed, not
// at every lookup. Anything else (a FIFO in place of a list) is opened at
// once, never blocking, never kept, and closed when the lookup ends.
struct NodelistFound;

struct NodelistFile {
  FileId id;
  int fd = -1;
  FileCache* cache = nullptr;
  NodelistFound* found = nullptr;  // where the path is kept while the file is open
  const std::string& Path() const;
};

// false when the file is not there or cannot be opened; file->Path() names it
// for the message.
bool OpenNodelist(NodelistFile* file, const std::string& path);
// The file NAME of a nodelist directory, found as NodelistPath finds it.
bool OpenNodelistIn(NodelistFile* file, const std::string& dir, const char* lowerName);
// Reads up to len bytes at offset: the count read (short at the end of the
// file), -1 for a read error, -2 when the file cannot seek, -3 when it cannot
// be opened.
constexpr long kReadError = -1;
constexpr long kSeekError = -2;
constexpr long kOpenError = -3;
long ReadNodelist(NodelistFile* file, uint64_t offset, void* buffer, size_t len);
// The same without a copy: *data points at the bytes kept for the file (valid
// until the lookup closes it) or at scratch, which holds len bytes.
long ReadNodelistView(NodelistFile* file, uint64_t offset, size_t len, uint8_t* scratch,
                      const uint8_t** data);
void CloseNodelist(NodelistFile* file);
// Counts an index block a lookup uses, read or kept.
void CountIndexBlock();

// One index file's header facts, kept for the run while the file stays the same.
struct IndexHeader {
  bool known = false;     // read from the file identified by id
  bool unusable = false;  // read, and not an index this reader understands
  FileId id;
  uint32_t root = 0;
  std::string extension;  // FD node index: the raw nodelist's extension
};

// Errors of the lookups, handed to the reporter the screens installed.
void NodelistError(const char* text);
void NodelistFileError(const char* format, const std::string& path);
// A list whose contents cannot be used: `text` with its path, said once for
// as long as the file stays the same (later lookups skip it silently).
void NodelistDamaged(const NodelistFile& file, const char* text);

// --- tree_walk.h: the B-tree walk shared by both index formats ---------------

// Deeper than any real tree; deeper means a loop in a damaged file.
constexpr int kMaxTreeDepth = 48;

// --- v7_record.cpp ------------------------------------------------------------

// The packed text of a record, three characters to each 16-bit word.
std::string UnpackV7Text(const uint8_t* packed, size_t len);
// The same into out (room for len / 2 * 3 characters); the count written.
size_t UnpackV7Text(const uint8_t* packed, size_t len, char* out);
