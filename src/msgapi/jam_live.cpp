/*
 * Finds entries by position through start_ or by record through last_record_. Both run parallel to
 * blocks_, so push_back and erase update them together. LowerBound's binary searches need records
 * appended in ascending order.
 */
#include "msgapi/jam_live.h"

#include <algorithm>

namespace {
constexpr size_t kBlock = 256;
}

size_t JamLiveList::BlockOf(size_t i) const {
  if (last_ < blocks_.size() && i >= start_[last_] && i - start_[last_] < blocks_[last_].size()) return last_;
  // The block before the first one starting past i: with starts 0 and 256, i = 256 gives 2 - 1 =
  // 1. i must be below size_; nothing here checks it.
  size_t b = (size_t)(std::upper_bound(start_.begin(), start_.end(), i) - start_.begin()) - 1;
  last_ = b;
  return b;
}

JamEntry& JamLiveList::operator[](size_t i) {
  size_t b = BlockOf(i);
  return blocks_[b][i - start_[b]];
}

void JamLiveList::push_back(const JamEntry& e) {
  if (blocks_.empty() || blocks_.back().size() >= kBlock) {
    start_.push_back(size_);
    last_record_.push_back(e.record);
    blocks_.emplace_back();
    blocks_.back().reserve(kBlock);
  }
  blocks_.back().push_back(e);
  last_record_.back() = e.record;
  ++size_;
}

void JamLiveList::erase(size_t i) {
  size_t b = BlockOf(i);
  std::vector<JamEntry>& blk = blocks_[b];
  blk.erase(blk.begin() + (ptrdiff_t)(i - start_[b]));
  // Later entries move down one position, but their blocks stay untouched.
  for (size_t k = b + 1; k < start_.size(); ++k) --start_[k];
  if (blk.empty()) {
    blocks_.erase(blocks_.begin() + (ptrdiff_t)b);
    start_.erase(start_.begin() + (ptrdiff_t)b);
    last_record_.erase(last_record_.begin() + (ptrdiff_t)b);
    last_ = 0;
  } else {
    // The erased entry may have been the block's last, which lowers its bound.
    last_record_[b] = blk.back().record;
  }
  --size_;
}

size_t JamLiveList::LowerBound(dword rec) const {
  // The first block whose last record is rec or above holds the answer.
  size_t b = (size_t)(std::lower_bound(last_record_.begin(), last_record_.end(), rec) - last_record_.begin());
  // Also the way out for an empty list.
  if (b == blocks_.size()) return size_;
  const std::vector<JamEntry>& blk = blocks_[b];
  auto it = std::lower_bound(blk.begin(), blk.end(), rec, [](const JamEntry& e, dword r) { return e.record < r; });
  last_ = b;  // the entry found is looked at next
  return start_[b] + (size_t)(it - blk.begin());
}
