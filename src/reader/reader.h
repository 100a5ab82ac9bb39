// Message reading: loading and formatting, the header and information
// screens, the area visit and the reader.
//
//   load_message.cpp   LoadMessage, FreeMessage, the received marking
//   format_lines.cpp   FormatLines, FreeLines, IsQuoteLine
//   parse_kludges.cpp  ParseKludges
//   header_text.cpp    AddressText, DateText, AttributeText, ReplyLinkText
//   paint_header.cpp   PaintHeader, PaintStatusLine
//   info_screen.cpp    InfoScreen and its Squish limits editor
//   heap_check.cpp     HeapCheck, WriteHeapListing
//   area_visit.cpp     RunAreaVisit
//   show_message.cpp   ShowMessage: the reader and its key table
//   goto_box.cpp, reply_links.cpp, end_of_area.cpp   its boxes and links
#pragma once

#include <cstdint>

#include "msgapi/msgapi.h"
#include "startup/settings.h"

constexpr uint8_t LINE_NORMAL = 0x01;
constexpr uint8_t LINE_QUOTE = 0x02;
constexpr uint8_t LINE_ORIGIN = 0x04;
constexpr uint8_t LINE_KLUDGE = 0x08;
constexpr uint8_t LINE_TEAR = 0x10;
constexpr uint8_t LINE_HASTAB = 0x20;
constexpr uint8_t LINE_HARDEND = 0x40;
constexpr uint8_t LINE_FOUND = 0x80;
constexpr uint8_t LINE_KINDS = 0x9F;

struct Line {
  char* text = nullptr;  // a NUL-terminated slice of the message's buffer
  uint8_t lineFlags = 0;
  Line* next = nullptr;
  Line* prev = nullptr;
};

constexpr uint8_t TEXT_TOUSER = 0x01;
constexpr uint8_t TEXT_GATEDREPLY = 0x04;

struct MessageText {
  XMSG header;
  char* body = nullptr;
  Line* lines = nullptr;
  char* control = nullptr;
  char* kludgeText = nullptr;
  char msgid[80] = {};
  NETADDR replyToAddr;
  char replyToName[36] = {};
  char replyAddr[80] = {};
  UMSGID uid = 0;
  dword bodyLength = 0;
  dword controlLength = 0;
  uint8_t textFlags = 0;
};

MessageText* LoadMessage(dword msgn, MSGA* handle, bool withLines, Area* area);
void FreeMessage(MessageText* message);
Line* FormatLines(char* text, int width);
void FreeLines(Line* first);
bool IsQuoteLine(const char* text);
void ParseKludges(MessageText* message, Area* area);

const char* AddressText(const NETADDR& address);
const char* DateText(SCOMBO* stamp);
const char* AttributeText(dword attr);
const char* ReplyLinkText(MessageText* message, MSGA* handle);
void PaintHeader(MessageText* message, bool showDestination, bool highlightAddressee);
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
