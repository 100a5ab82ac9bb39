// The list of live messages of a JAM area, in record order: message number
// n is entry n - 1. Kept in blocks of up to 256 entries so that
// removing one from the middle of a large area moves one block's entries,
// not half the list.
#pragma once

#include <cstddef>
#include <vector>

#include "msgapi/msgapi.h"

// One message number in use: its index record and where its header is. A
// damaged one (no signature at the offset, offset beyond .jhr) stays in the
// list so that it reports its damage when opened.
struct JamEntry {
  dword record = 0;
  dword hdr_offset = 0;
  bool damaged = false;
};

class JamLiveList {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  JamEntry& operator[](size_t i);
  const JamEntry& operator[](size_t i) const { return const_cast<JamLiveList*>(this)->operator[](i); }
  void push_back(const JamEntry& e);
  void erase(size_t i);
  // The position of the first entry whose record is rec or above (size()
  // when none is).
  size_t LowerBound(dword rec) const;
  template <typename F>
  void ForEach(F f) const {
    for (const std::vector<JamEntry>& b : blocks_)
      for (const JamEntry& e : b) f(e);
  }

 private:
  size_t BlockOf(size_t i) const;
  std::vector<std::vector<JamEntry>> blocks_;
  std::vector<size_t> start_;  // position of each block's first entry
  std::vector<dword> last_record_;  // each block's last record, for lookups
  size_t size_ = 0;
  mutable size_t last_ = 0;  // the block used last: walks go block by block
};
