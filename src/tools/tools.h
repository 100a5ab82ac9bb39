// Message tools: move, copy and forward; text search; print and write to
// file; area maintenance and the shell.
//
//   output_target.cpp   ResolveOutputName: printer and file names to a file,
//                       a device or a command
//   print_output.cpp    OpenPrinter, OpenOutputFile, OutputWrite, CloseOutput
//   message_page.cpp    MessagePageText, WriteMessagePage, PrintMessage
//   search_pattern.cpp  PreparePattern, FindPattern, MatchMessage
//   text_search.cpp     TextSearch: the dialog and the run over the areas
//   copy_message.cpp    CopyMessage, MoveCopyForward
//   maintain_area.cpp   MaintainArea (the maintenance menu); the shell,
//                       RunShell, is in the screen folder for every screen
//   message_list.cpp    MessageList: list mode, tagging and batch actions
//   message_list_keys.cpp  ListKeys: list mode's key table, held against its help page
//   tool_keys.cpp       the key tables of the search dialog, the move/copy/
//                       forward menu, the query line and the append question
//   index_search.cpp    IndexSearch: the query line and the hits of the
//                       search index, across areas
//
// The other screens (the area list in selection mode, the reader showing a
// hit, the header entry of a forward) meet these only through functions
// the dispatcher hands in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "store/store.h"
#include "message/message.h"
#include "model/model.h"
#include "msgapi/msgapi.h"

// The area list in selection mode, with a title that says what the area is
// for ("Copy to which area?"): the chosen area, or null.
using AreaPicker = std::function<Area*(const char* title)>;
// The reader in its personal mode on a loaded message (-3 stop, -1 next
// hit, > 0 elsewhere, other values: show it again).
// What the search does after the hit viewer: show the hit again, go on
// after it (the reader moved on), or stop.
enum class HitResult { ShowAgain, GoOn, Stop };
using HitViewer = std::function<HitResult(MessageText*, Area*, MSGA*)>;

// The header entry of compose for a new message in the area: a header owned
// by the caller (delete), or null when the entry was abandoned.
using HeaderEntry = std::function<std::unique_ptr<XMSG>(MSGA* handle, Area* area)>;

// Where a printer or file name sends a page. PRN (any case) is the system's
// default printer (lpr); LPTn and COMn are /dev/lp(n-1) and /dev/ttyS(n-1);
// "|command" pipes into a command; a path under /dev is a device.
struct OutputTarget {
  enum Kind { FILE_PATH, DEVICE, COMMAND } kind = FILE_PATH;
  std::string path;  // the file or device, or the command line
};
OutputTarget ResolveOutputName(const std::string& name);

// An open output. Pages are collected in a 4096-byte buffer; a write error
// is kept and reported when the output is closed.
struct PrintOutput;
// Settings.printer, opened for appending; null after an error box.
PrintOutput* OpenPrinter();
// The file-name prompt (on the name last accepted, at first the configured
// WRITENAME) and the append/overwrite question. Null when cancelled or after
// an error.
PrintOutput* OpenOutputFile(RunState& run);
void OutputWrite(PrintOutput* out, const std::string& text);
// Ends a device or printer output with a form feed, closes it, waits for a
// command, and reports a failed write or command. False after an error.
bool CloseOutput(PrintOutput* out);

// One message as a page: the header block, the rule and the lines (kludges
// only when the reader shows them), in the terminal's charset with line
// feeds. No control byte of the message passes through.
std::string MessagePageText(const RunState& run, Area* area, MessageText* message);
void WriteMessagePage(const RunState& run, PrintOutput* out, Area* area, MessageText* message);
// The reader's P and W: printer (true) or file (false).
void PrintMessage(RunState& run, MessageText* message, Area* area, bool printer);

// Search texts.
struct SearchPattern {
  uint8_t shift[256] = {};
  std::string folded;  // the text through FoldCase
  // What each byte of the text searched is compared as: the local byte it
  // stands for, through FoldCase.
  uint8_t fold[256] = {};
  // The first and last characters as 16-at-a-time probes: a byte b passes
  // probe e when (b | probeOr[e]) == probeIs[e]; usable when probes is set.
  bool probes = false;
  uint8_t probeOr[2] = {}, probeIs[2] = {};
};
// TEXT is in the local code page; the texts searched are too, or, with
// toLocal, in a charset whose bytes toLocal gives in the local code page
// (LocalByteTable): they are then searched as they are, unconverted.
void PreparePattern(SearchPattern* pattern, const std::string& text, const uint8_t* toLocal = nullptr);
// Whether the pattern occurs in the n bytes at text, ignoring case.
bool FindPattern(const SearchPattern& pattern, const char* text, size_t n);

// Whether a message matches the table (up to its first empty text).
bool MatchMessage(const SearchLine* lines, const SearchPattern* patterns, int count, const XMSG& header,
                  const char* body, size_t bodyLength);
// Marks the lines that hold a body search text with LINE_FOUND.
void MarkHitLines(MessageText* message, const SearchLine* lines, const SearchPattern* patterns, int count);
void TextSearch(RunState& run, MSGA* handle, Area* area, dword shown, const HitViewer& showHit);

// The indexed search over every area. True with the area and uid of the
// message the user chose; false when the user went back. The open area of
// the visit (if any) is used for its hits.
struct FoundMessage {
  Area* area = nullptr;
  UMSGID uid = 0;
};
bool IndexSearch(RunState& run, Area* currentArea, MSGA* currentHandle, FoundMessage* found);

// Move, copy and forward.
// False after an error (the source is then kept): shown in a box, or put
// into *error when one is given, for a caller that still holds a lock.
bool CopyMessage(MSGA* from, MSGA* to, Area* toArea, dword msgn, bool kill, std::string* error = nullptr);
// The reader's command on the shown message, held by its key.
void MoveCopyForward(RunState& run, MSGA* handle, Area* area, const MSGKEY& shownKey, const AreaPicker& pickArea,
                     const HeaderEntry& enterHeader);

// Maintenance: the visit goes on with `handle` (maybe a new one), or it
// must leave the area (closed, lastread stored).
enum class MaintainResult { GoOn, LeaveArea };
MaintainResult MaintainArea(Area* area, AreaHandle& handle, UMSGID lastread);

// What a key of list mode does.
enum class ListKey { Read, Back, Tag, Up, Down, PageUp, PageDown, First, Last, TagRange, TagAll, UntagAll,
                     Delete, Move, Copy, Print, Write, ShortForm, Shell, Help, ShowIgnored };
template <class Action>
struct KeyRow;
std::span<const KeyRow<ListKey>> ListKeys();
// The search dialog's keys (help/page3.txt): in the Areas and Messages
// choices, on a text line (from its field's result) and in the box of a
// text's fields.
enum class SearchKey { Switch, NextGroup, PreviousGroup, Forward, Back, Start, Close, Clear, Save, Help,
                       From, To, Subject, Body };
std::span<const KeyRow<SearchKey>> SearchChoiceKeys();
std::span<const KeyRow<SearchKey>> SearchTextKeys();
std::span<const KeyRow<SearchKey>> SearchFieldKeys();
// The move, copy and forward menu (help/page9.txt).
enum class MoveKey { Move, Copy, Forward, Cancel, Help };
std::span<const KeyRow<MoveKey>> MoveMenuKeys();
// The query line of the indexed search (help/page10.txt), from its field's
// result; its hits take the list screen's keys.
enum class QueryKey { Run, Close };
std::span<const KeyRow<QueryKey>> QueryKeys();
// The question when an output file exists (its keys stand in its box).
enum class AppendKey { Append, Overwrite, Cancel };
std::span<const KeyRow<AppendKey>> AppendKeys();

// List mode on the open area from message `current`: the number of the
// message to show next, or 0 when the area has no messages left.
// fromAndSubject: lines without the to-name. pickArea chooses the
// destination of a batch move or copy.
int MessageList(RunState& run, MSGA* handle, Area* area, dword current, bool fromAndSubject,
                const AreaPicker& pickArea);
// The command of a maintenance entry with %p (the area's path) and %t (its
// tag) shell-quoted; the path is appended when the line has no %p.
std::string MaintenanceCommandLine(const std::string& command, const Area* area);
