// Message reading: loading and formatting, the header and information
// screens, the area visit and the reader.
//
//   header_text.cpp    ReplyLinkText
//   paint_header.cpp   PaintStatusLine (the header itself: screen.h)
//   info_screen.cpp    InfoScreen and its Squish limits editor
//   heap_check.cpp     HeapCheck, WriteHeapListing
//   area_visit.cpp     RunAreaVisit
//   show_message.cpp   ShowMessage: the reader and its key table
//   goto_box.cpp, reply_links.cpp, end_of_area.cpp   its boxes and links
#pragma once

#include <cstdint>

#include "msgapi/msgapi.h"
#include "message/message.h"
#include "model/model.h"
#include "screen/screen.h"

const char* ReplyLinkText(MessageText* message, MSGA* handle);
inline void PaintHeader(MessageText* message, bool showDestination, bool highlightAddressee) {
  PaintHeader(message->header, showDestination, highlightAddressee);
}
void PaintStatusLine(MessageText* message, Area* area, MSGA* handle);
void InfoScreen(MessageText* message, Area* area, MSGA* handle);

// The allocator's view of the heap. HeapCheck is true unless the allocator
// reports damage; WriteHeapListing writes the block listing of the
// information screen's "~" key to path (nothing when it cannot be opened).
bool HeapCheck();
void WriteHeapListing(const char* path);

int RunAreaVisit(Area* area);
int ShowMessage(MessageText* message, Area* area, MSGA* handle, bool personal);

// Pieces of the reader's key commands. Each returns a message number to
// show, or 0 when the reader stays on its message.
int GotoBox(int firstDigit, MSGA* handle);
int FollowReplyBack(MessageText* message, MSGA* handle);
int FollowRepliesForward(MessageText* message, MSGA* handle);
// The box at the end of an area: -28 next area with mail, -3 leave, 0 stay.
int EndOfAreaBox();
