// The message model: a message loaded into its header, control information
// and lines formatted at a given width, and the kludges parsed out of it; for
// writing, the control information, tear and origin lines of a new message
// and the checks on a finished body.
// Nothing here draws or asks: problems come back as values for the caller
// to show, and nothing is written to the base.
//
//   load_message.cpp   LoadMessage, FormatMessageLines, FreeMessage, the texts
//                      of load problems
//   format_lines.cpp   FormatLines, FreeLines, IsQuoteLine
//   parse_kludges.cpp  ParseKludges
//   message_charset.cpp the message's charset, its text into the local code page
//   charset_names.cpp  CharsetFromKludge, ChrsName, LocalChrsKludge: the names
//                      of the charset kludges
//   control_info.cpp   BuildControlInfo, OriginText, direct flag, zonegate,
//                      the routing kludges of netmail
//   body_checks.cpp    TrimTransportLines, CheckOriginLine, DisableTearAndOrigin
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/model.h"
#include "msgapi/msgapi.h"
#include "platform/platform.h"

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

// The characters of a message that the local code page lacks, by the place
// of their '?' in the held texts: a Unicode screen shows them.
struct KeptChars {
  std::vector<KeptChar> body, from, to, subject;
};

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
  char charset[24] = {};       // the charset it is read from; "": the local code page
  KeptChars kept;
};

// What went wrong in a load. `oversized` comes with a loaded message too:
// its body was longer than a message may be and was dropped.
enum class LoadStatus { Loaded, CannotOpen, CannotRead };
struct LoadReport {
  LoadStatus status = LoadStatus::Loaded;
  bool oversized = false;
};

// Called now and then while a long text is formatted, so that a screen can
// show that it is busy.
using FormatProgress = void (*)();

// Message msgn with its lines formatted at `width` columns when withLines;
// with an area, TEXT_TOUSER tells that it is addressed to one of the user's
// names (and addresses, in netmail) and the kludges are parsed. nullptr when
// it could not be loaded; `report` says why.
MessageText* LoadMessage(dword msgn, MSGA* handle, bool withLines, Area* area, int width,
                         LoadReport* report = nullptr, FormatProgress progress = nullptr);
void FreeMessage(MessageText* message);
// The texts of the problems in a report, in the order they happened: the
// oversized notice first, then the failure.
std::string OversizedText();
std::string LoadFailureText(const LoadReport& report, dword msgn);
// Makes the message's lines again at WIDTH from the texts as loaded (a
// resize); Line pointers held from before are gone.
void FormatMessageLines(MessageText* message, int width, FormatProgress progress = nullptr);
Line* FormatLines(char* text, int width, FormatProgress progress = nullptr);
void FreeLines(Line* first);
bool IsQuoteLine(const char* text);
void ParseKludges(MessageText* message, Area* area);
// The charset a CHRS or CODEPAGE kludge value names ("CP866 2", "+7_FIDO 1"),
// as an iconv name, or "" when it is not known.
std::string CharsetFromKludge(const char* value);
// The FTS-5003 identifier of an iconv charset name ("ISO-8859-1": "LATIN-1").
std::string ChrsName(const std::string& iconvName);
// The CHRS kludge line for text written in the local code page, without the
// leading 0x01 ("CHRS: CP866 2"); empty when no CODEPAGE is configured.
std::string LocalChrsKludge();
// The charset a message of AREA is read from: the area's AREA_CODEPAGE when it
// has one, else the one the kludge value LABEL names; IBMPC, no kludge and a
// name not known as IBMPC_CODEPAGE says ("": the local code page).
std::string SourceCharset(const std::string& label, const Area* area);
// The same for a stored message: its kludge is looked for in the control
// information, then in the body.
std::string StoredCharset(const char* control, size_t controlLength, const char* body, const Area* area);
// The value of the first charset kludge (CHRS, CHARSET, CODEPAGE) in TEXT, "".
std::string CharsetKludge(const char* text, size_t length);
// Finds the message's charset and, when a CODEPAGE is configured, converts
// header fields, body and control information into the local code page.
void ConvertMessageText(MessageText* message, const Area* area = nullptr);
// The same for a header read alone, with the control information it came
// with (from, to and subject; fields NUL-terminated).
void HeaderToLocal(XMSG* header, const char* control, size_t controlLength, const Area* area = nullptr);
// From, to and subject of HEADER from the local code page into UTF-8.
void HeaderToUtf8(XMSG* header);
// From, to and subject of HEADER from charset FROM into the local code page.
void HeaderFromCharset(XMSG* header, const std::string& from);
// For a change of MESSAGE: HEADER's fields and BODY (when given) from the local
// code page back into the charset the message was read from; a field still as
// it was read keeps its bytes from STORED (when given). false when a character
// has no byte there; nothing is changed then.
bool ConvertBackToMessageCharset(const MessageText* message, const XMSG* stored, XMSG* header,
                                 std::string* body);

// Writing messages. The tear line every message written carries.
#define TEAR_LINE "--- " KELPO_PROGRAM

// Control information: kludges each starting with 0x01, no separators.
extern uint32_t msgidSerial;
// The tear and origin lines of the area whose texts are loaded (AreaTexts),
// for the address of that AKA.
const char* OriginText(int akaIndex);
std::string BuildControlInfo(MessageText* original, XMSG* header, bool netmail);
void ApplyDirectFlag(XMSG* header, std::string* control);
// A ZONEGATE of ask asks confirm; without one it counts as yes (carbon
// copies ask nothing).
void ApplyZonegate(XMSG* header, std::string* control, const std::function<bool()>& confirm = {});
// INTL, and FMPT/TOPT for points, where the control information lacks them.
void AddRoutingKludges(XMSG* header, std::string* control);

// Finished bodies (CR line ends).
size_t TrimTransportLines(std::string& body);
// True when there is no valid origin line; *tooLong (when given) tells that
// the one there is longer than 80 characters.
bool CheckOriginLine(std::string& body, bool* tooLong = nullptr);
void DisableTearAndOrigin(std::string& body);
