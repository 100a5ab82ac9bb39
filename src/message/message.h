// The message model: a message loaded into its header, control information
// and formatted lines, and the kludges parsed out of it.
//
//   load_message.cpp   LoadMessage, FreeMessage, the received marking
//   format_lines.cpp   FormatLines, FreeLines, IsQuoteLine
//   parse_kludges.cpp  ParseKludges
//   message_charset.cpp the message's charset, its text into the local code page
#pragma once

#include <cstdint>
#include <string>

#include "model/model.h"
#include "msgapi/msgapi.h"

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
// The text is in the local code page with its soft line ends already gone, so
// 0x8D in it is a character.
constexpr uint8_t TEXT_LOCAL = 0x08;

struct MessageText {
  XMSG header;
  char* body = nullptr;
  Line* lines = nullptr;
  char* control = nullptr;
  char* kludgeText = nullptr;
  // The body and kludge texts as loaded, before formatting cut them into
  // lines (null when there is none).
  char* bodySource = nullptr;
  char* kludgeSource = nullptr;
  char msgid[80] = {};
  NETADDR replyToAddr;
  char replyToName[36] = {};
  char replyAddr[80] = {};
  UMSGID uid = 0;
  MSGKEY key;  // finds the message again when the area was renumbered
  dword bodyLength = 0;
  dword controlLength = 0;
  uint8_t textFlags = 0;
  char charsetLabel[40] = {};  // the charset kludge's value as written; "": none
  char charset[24] = {};       // the iconv name it stands for; "": none or unknown
};

MessageText* LoadMessage(dword msgn, MSGA* handle, bool withLines, Area* area);
void FreeMessage(MessageText* message);
// Makes the message's lines again at WIDTH from the texts as loaded (a
// resize); Line pointers held from before are gone.
void FormatMessageLines(MessageText* message, int width);
Line* FormatLines(char* text, int width);
void FreeLines(Line* first);
bool IsQuoteLine(const char* text);
void ParseKludges(MessageText* message, Area* area);
// Finds the message's charset and, when a CODEPAGE is configured, converts
// header fields, body and control information into the local code page.
void ConvertMessageText(MessageText* message);
// The same for a header read alone, with the control information it came
// with (from, to and subject; fields NUL-terminated).
void HeaderToLocal(XMSG* header, const char* control, size_t controlLength);
// For a change of MESSAGE: HEADER's fields and BODY (when given) from the local
// code page back into the charset the message was read from; a field still as
// it was read keeps its bytes from STORED (when given). false when a character
// has no byte there; nothing is changed then.
bool ConvertBackToMessageCharset(const MessageText* message, const XMSG* stored, XMSG* header,
                                 std::string* body);
