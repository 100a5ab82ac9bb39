#include "msgapi/jam_live.h"

#include <algorithm>

namespace {
constexpr size_t kBlock = 1024;
}

size_t JamLiveList::BlockOf(size_t i) const {
  if (last_ < blocks_.size() && i >= start_[last_] && i - start_[last_] < blocks_[last_].size()) return last_;
  size_t b = (size_t)(std::upper_bound(start_.begin(), start_.end(), i) - start_.begin()) - 1;
  last_ = b;
  return b;
}

JamEntry& JamLiveList::operator[](size_t i) {
  size_t b = BlockOf(i);
  return blocks_[b][i - start_[b]];
}

void JamLiveList::assign(std::vector<JamEntry> entries) {
  blocks_.clear();
  start_.clear();
  size_ = entries.size();
  last_ = 0;
  if (entries.size() <= kBlock) {
    if (!entries.empty()) {
      blocks_.push_back(std::move(entries));
      start_.push_back(0);
    }
    return;
  }
  for (size_t at = 0; at < entries.size(); at += kBlock) {
    size_t end = std::min(entries.size(), at + kBlock);
    start_.push_back(at);
    blocks_.emplace_back(entries.begin() + (ptrdiff_t)at, entries.begin() + (ptrdiff_t)end);
  }
}

void JamLiveList::push_back(const JamEntry& e) {
  if (blocks_.empty() || blocks_.back().size() >= 2 * kBlock) {
    start_.push_back(size_);
    blocks_.emplace_back();
    blocks_.back().reserve(kBlock);
  }
  blocks_.back().push_back(e);
  ++size_;
}

void JamLiveList::erase(size_t i) {
  size_t b = BlockOf(i);
  std::vector<JamEntry>& blk = blocks_[b];
  blk.erase(blk.begin() + (ptrdiff_t)(i - start_[b]));
  for (size_t k = b + 1; k < start_.size(); ++k) --start_[k];
  if (blk.empty()) {
    blocks_.erase(blocks_.begin() + (ptrdiff_t)b);
    start_.erase(start_.begin() + (ptrdiff_t)b);
    last_ = 0;
  }
  --size_;
}

size_t JamLiveList::LowerBound(dword rec) const {
  // The first block whose last record is rec or above holds the answer.
  auto blk = std::lower_bound(blocks_.begin(), blocks_.end(), rec,
                              [](const std::vector<JamEntry>& b, dword r) { return b.back().record < r; });
  if (blk == blocks_.end()) return size_;
  size_t b = (size_t)(blk - blocks_.begin());
  auto it = std::lower_bound(blk->begin(), blk->end(), rec,
                             [](const JamEntry& e, dword r) { return e.record < r; });
  return start_[b] + (size_t)(it - blk->begin());
}
