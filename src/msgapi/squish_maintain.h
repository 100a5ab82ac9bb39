// Steps shared by the maintenance of a Squish base (pack, re-index, fix):
// the message frames to keep and the base written anew from them.
#pragma once

#include <vector>

#include "msgapi/squish_base.h"

struct SqKeep {
  dword ofs = 0;  // frame offset in the current data file
  SqFrame frame;
  UMSGID uid = 0;  // 0: none known yet
};

// Writes a base holding exactly these messages, in this order, contiguous
// and with no free frames, and renames it over the open one (lock held).
// The uids are kept; the header's limits, high-water mark and next uid too.
bool SqRewriteBase(MSGA* area, const std::vector<SqKeep>& keep);
// Writes only a new index for these messages (their frames unchanged) and
// the header's count; for a data file whose chain is sound.
bool SqRewriteIndex(MSGA* area, const std::vector<SqKeep>& keep);
// The message chain from begin_frame with each frame's own uid (0 when its
// header has none). *broken when the walk met a bad frame, a loop or a link
// that does not point back, or did not end at last_frame.
std::vector<SqKeep> SqChainMessages(MSGA* area, bool* broken);
// Sorts by uid and gives messages without a usable uid, or with one that is
// not above the one before, new uids above every other.
void SqOrderByUid(MSGA* area, std::vector<SqKeep>* keep);
