// The B-tree walk that both index formats share. The format gives the block
// layout (Format::Parse, Compare, Child, Record); the walk keeps to the tree:
// on an equal key in all-matches mode the subtree left of it first, then the
// key's record; then down the subtree where the comparison stopped.
//
// Damaged files cannot make it run away: a block is used at most once per
// walk in a sound tree, so more blocks than the file has (or a depth beyond
// kMaxTreeDepth) is a loop and ends the walk as a read error.
#pragma once

#include <cstdint>

#include "nodelist/nodelist_internal.h"

// What every walk carries; a format's context starts with it.
struct TreeWalk {
  NodelistFile* file = nullptr;
  uint32_t blockLen = 0;
  long budget = 0;          // blocks left to use
  bool allMatches = false;  // names: every match; addresses: the first
  bool stop = false;        // chain full, an error shown, or first match found
  const char* seekError = "";
};

// A block as the walk needs it.
struct TreeBlock {
  int count = 0;
  bool leaf = true;
  uint32_t left = 0;  // subtree below the first key (index blocks)
};

constexpr int kMaxBlockLen = 1061;

template <class Format>
bool ReadTreeBlock(typename Format::Ctx* ctx, uint32_t block, uint8_t* buf, const uint8_t** data) {
  if (--ctx->walk.budget < 0) {
    NodelistDamaged(*ctx->walk.file, "Error reading nodelist!");
    return false;
  }
  CountIndexBlock();
  long got = ReadNodelistView(ctx->walk.file, (uint64_t)block * ctx->walk.blockLen,
                              ctx->walk.blockLen, buf, data);
  if (got == kOpenError) {
    NodelistFileError("Can't open %s!", ctx->walk.file->Path());
    return false;
  }
  if (got == kSeekError) {
    NodelistError(ctx->walk.seekError);
    return false;
  }
  if (got != (long)ctx->walk.blockLen) {
    NodelistDamaged(*ctx->walk.file, "Error reading nodelist!");
    return false;
  }
  return true;
}

template <class Format>
void WalkTree(typename Format::Ctx* ctx, uint32_t block, int depth) {
  TreeWalk& walk = ctx->walk;
  uint8_t scratch[kMaxBlockLen];
  for (;; depth++) {
    const uint8_t* buf;
    if (walk.stop) return;
    if (depth > kMaxTreeDepth) {
      NodelistDamaged(*walk.file, "Error reading nodelist!");
      walk.stop = true;
      return;
    }
    if (!ReadTreeBlock<Format>(ctx, block, scratch, &buf)) {
      walk.stop = true;
      return;
    }
    TreeBlock info;
    if (!Format::Parse(ctx, buf, &info)) {
      NodelistDamaged(*walk.file, "Error reading nodelist!");
      walk.stop = true;
      return;
    }
    if (info.count == 0 && Format::kEmptyEndsSearch) return;
    int i = 0;
    if (!walk.allMatches) {
      // One key sought: the entries before the first one not below it are
      // passed over all the same, so halving finds it sooner. (Name keys
      // compare as prefixes, which need not rise along a block: all-matches
      // walks look at every entry.)
      int hi = info.count;
      while (i < hi) {
        int mid = (i + hi) / 2;
        if (Format::Compare(ctx, buf, mid) < 0)
          i = mid + 1;
        else
          hi = mid;
      }
    }
    for (; i < info.count; i++) {
      int cmp = Format::Compare(ctx, buf, i);
      if (cmp < 0) continue;
      if (cmp > 0) break;
      if (!info.leaf && walk.allMatches) {
        uint32_t sub = i == 0 ? info.left : Format::Child(ctx, buf, i - 1);
        if (sub != 0) WalkTree<Format>(ctx, sub, depth + 1);
        if (walk.stop) return;
      }
      if (!Format::Record(ctx, buf, i) || !walk.allMatches) {
        walk.stop = true;
        return;
      }
    }
    if (info.leaf) return;
    block = i == 0 ? info.left : Format::Child(ctx, buf, i - 1);
    // Block 0 holds the header in both formats: a link to it leads nowhere.
    if (block == 0) return;
  }
}
