// Message composition: new messages, replies and changes; the exchange file
// and the external editor; control information; header entry; per-area
// greetings and origins.
//
//   pick_lists.cpp     PickName, PickAka
//   edit_greetings.cpp EditAreaGreetings
//   quote_file.cpp     QuoteInitials, ExpandGreeting, the exchange file texts
//   edit_message.cpp   EditMessageText: the editor run and the read-back
//   enter_header.cpp   EnterHeader, MatchAka, LookupMacro, LookupAndPickNode
//   edit_attributes.cpp EditAttributes
//   compose_message.cpp ComposeMessage, BuildHeader: new messages and replies
//   change_message.cpp ChangeMessage, ReplyInOtherArea
//   carbon_copies.cpp  CarbonCopies: the CC: lines of a netmail body
//   attach_files.cpp   AttachFiles: the file specifications of an attach
//   file_list.cpp      the pick list of files and its cursor keys
//   request_files.cpp  RequestFiles, the request list, WriteSubjectMessage
//   compose_keys.cpp   the key tables of header entry, the attribute menu, the
//                      greetings editor and the two file lists
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "message/message.h"
#include "msgapi/msgapi.h"
#include "model/model.h"
#include "screen/screen.h"
#include "store/store.h"

// Pick lists of the user's names and addresses: the chosen index, or -1.
int PickName();
int PickAka();

// The editing screen of the per-area texts (AreaTexts in the store), saved
// to the area's files unless left with ESC.
void EditAreaGreetings(Area* area);

// Compose modes.
constexpr int MODE_NEW = 0;
constexpr int MODE_REPLY = 1;
constexpr int MODE_FOLLOWUP = 2;
constexpr int MODE_QUICKREPLY = 3;

// One text being written, from its exchange file to its store: made where
// the file is written, handed to the edit and to the read-back.
struct EditSession {
  // The exchange file: one of its own for each text (kelpo-XXXXXX.msg in the
  // program directory, else under $XDG_RUNTIME_DIR, $TMPDIR or /tmp), made
  // exclusively with mode 0600; "" when no directory took it.
  std::string path;
  bool kept = false;  // left for the user: nothing removes it then
  // The charset the file was written in: "" for the terminal's, "UTF-8" when
  // that could not hold the text (a C locale with Cyrillic mail).
  std::string charset;
  // After EditMessageText: how many characters of the text the local code
  // page lacks (they are '?' in the body), and the body as UTF-8 that holds
  // them ("" when there are none, or the editor's charset was 8-bit).
  int lost = 0;
  std::string utf8;
  // The user chose to store the text in UTF-8, keeping those characters.
  bool storeInUtf8 = false;
};
// A session with a new, empty exchange file. Discard removes the file once
// its text is stored or nothing was typed; Keep leaves it for the user.
EditSession NewExchangeFile();
void DiscardExchangeFile(EditSession& session);
void KeepExchangeFile(EditSession& session);

// Quoting and the exchange file. The texts are in the local code page; the
// file is written in the terminal's. The Write functions make *session the
// new text's; false when the file could not be written (the error was
// shown). `marks` are the control bytes a quote uses for characters the
// local code page lacks: they pass the cleaning, and stand for letters.
std::string QuoteInitials(const char* name, std::string_view marks = {});
std::string ExpandGreeting(const char* templ, const XMSG* header, std::string_view marks = {});
std::string QuoteText(const RunState& run, MessageText* original, Area* area, const char* note, int mode,
                      std::string_view marks = {});
std::string NewTemplateText(const RunState& run, XMSG* header, Area* area);
// The text of MESSAGE for a change; *kept (when given) gets the characters
// the local code page lacks, by their place in it.
std::string ChangeText(MessageText* message, std::vector<KeptChar>* kept = nullptr);
bool WriteQuoteFile(const RunState& run, MessageText* original, Area* area, const char* note, int mode,
                    EditSession* session);
bool WriteNewTemplate(const RunState& run, XMSG* header, Area* area, EditSession* session);
bool WriteChangeFile(MessageText* message, EditSession* session);

// The zonegate question, for ApplyZonegate (the message code asks nothing).
bool AskZonegate();

// The editor: EDITOR setting, else $VISUAL, else $EDITOR, else the first of
// sensible-editor, nano and vi found on PATH (vi when none is).
std::string EditorCommand();
// The exchange file's text (local code page, or UTF-8 when utf8; LF line
// ends) as a body.
std::string ReadBackText(const std::string& text, int width, bool utf8 = false);
// Trims, checks the origin line of echomail; false when too short.
bool FinishBody(std::string& body, bool echomail, const char* originText);
// Runs the editor on the session's file and reads the text back (the
// characters lost and the UTF-8 text go into the session); false when there
// is no message. The exchange file stays until the caller has stored the text.
bool EditMessageText(EditSession& session, bool echomail, const char* originText, std::string* body);
// The box that says how many characters were stored as '?' (none: nothing).
void SayCharsLost(const EditSession& session);
// The CHRS kludge (no 0x01) of the message being stored: the local code
// page's, or UTF-8 when the user chose to keep characters it lacks.
std::string StoredChrsKludge(const EditSession& session);

// Header entry's keys (help/page6.txt) as its fields hand them back (the
// field editor's results, FieldExitKey): Tab lists the user's names and
// addresses in the From and Address fields, elsewhere it moves on as Enter.
enum class HeaderKey { None, Next, Previous, Abandon, List, LookUp };
std::span<const KeyRow<HeaderKey>> HeaderKeys();
HeaderKey HeaderKeyOf(int fieldResult);
// The attribute menu's keys (help/page6.txt): a letter switches its
// attribute (the menu shows `label`), the others leave the menu with
// `result` or show the help page.
enum class AttributeKey { Toggle, Direct, Leave, Help };
struct AttributeAction {
  AttributeKey kind;
  EditResult result = EDIT_DONE;  // of a key that leaves
  dword bits = 0;        // of a letter
  const char* label = nullptr;
};
std::span<const KeyRow<AttributeAction>> AttributeKeys();
// The greetings editor's keys (help/page8.txt), from its fields' results.
enum class GreetingKey { Next, Previous, Leave };
std::span<const KeyRow<GreetingKey>> GreetingKeys();
// The attach file list (help/page4.txt) and the request list (no page).
enum class FileListKey { Select, SelectAll, SelectNone, Move, Accept, Cancel, Help, Add, PreviousMessage, NextMessage };
std::span<const KeyRow<FileListKey>> AttachListKeys();
std::span<const KeyRow<FileListKey>> RequestListKeys();

// How header entry ended.
enum class HeaderResult { Complete, Abandoned };
HeaderResult EnterHeader(MSGA* handle, XMSG* header, bool netmail, int akaIndex);
// EDIT_DONE (Enter), EDIT_ESC, EDIT_SHIFT_TAB or EDIT_UP.
EditResult EditAttributes(XMSG* header);
bool MatchAka(XMSG* header);  // true when it replaced orig
int LookupMacro(XMSG* header);  // 0 none or name only, 1 address, 2 address and subject
bool LookupAndPickNode(XMSG* header, int akaIndex, bool alwaysList);

// A new message or a reply (original given for every mode but MODE_NEW):
// 0 when the header entry was abandoned, else the area's refreshed count.
int32_t ComposeMessage(RunState& run, MessageText* original, Area* area, MSGA* handle, int mode,
                       UMSGID originalUid, const char* note);
// A new header owned by the caller (delete), or none when abandoned.
std::unique_ptr<XMSG> BuildHeader(const RunState& run, MSGA* handle, MessageText* original, int mode, Area* area,
                                  UMSGID originalUid);
// The message must be loaded with its lines; it is found again by its id.
void ChangeMessage(const RunState& run, MessageText* message, Area* area, MSGA* handle, bool withText);
// A reply to original placed in the picked area (the caller lets the user
// pick it); nothing when it is the current area.
void ReplyInOtherArea(RunState& run, MessageText* original, Area* current, Area* picked);
// Tells the user where the text that could not be stored is, and keeps it.
void ShowTextKept(EditSession& session);

// Carbon copies: one netmail copy per recipient of the CC: lines at the top
// of body, each written under the area lock taken for it alone. Giving up
// the lock ends the copies; those written stay.
// `chrs` is the CHRS kludge of the message (no 0x01), which the copies carry too.
void CarbonCopies(Area* area, MSGA* handle, XMSG* header, const std::string& body, const std::string& chrs);
// The text after "CC:" of each line of the CC: block at the top of body.
std::vector<std::string> CarbonCopyLines(const std::string& body);

// File attaches: the subject's file specifications (shell wildcards) made
// into the chosen paths. 1 to let the header entry finish (extra attach
// messages written), 0 when cancelled.
int AttachFiles(XMSG* header, MSGA* handle);
// One entry of a file pattern's matches.
struct AttachFile {
  std::string name;       // the whole file name
  std::string directory;  // as typed in the pattern, with its '/'
  uint64_t size = 0;
  bool selected = false;
};
// The regular files in the directory of filespec whose names match its last
// part (fnmatch: case-sensitive, a leading dot matched only by a dot), sorted
// by name. False when the directory cannot be read.
bool FindAttachFiles(const std::string& filespec, std::vector<AttachFile>* found);
// The subject pieces ("path ") of the selected entries spread over subjects
// of at most `room` characters.
std::vector<std::string> SubjectChunks(const std::vector<std::string>& pieces, size_t room);

// A message with that header and subject and no body, as a tosser routes
// netmail; the header's attr is kept. False after "Error writing message!".
bool WriteSubjectMessage(XMSG* header, MSGA* handle, const char* subject);

// The file-name pick lists: the keys that move the cursor through `count`
// entries of which `visible` show from `top`. False for any other key.
bool MoveListCursor(int key, int count, int visible, int* cursor, int* top);
// The files of one pattern: true when accepted with Ctrl-Enter.
bool PickAttachFiles(std::vector<AttachFile>& files);

// How the file request list was left: the request written, left with ESC,
// or the previous / next message asked for with the list kept.
enum class RequestResult { Written, Left, Previous, Next };
// File requests from the message on screen. pickArea is the area list in
// selection mode.
RequestResult RequestFiles(RunState& run, MessageText* message, Area* area, MSGA* handle,
                           const std::function<Area*()>& pickArea);
// The names a message offers for a request, in text order.
std::vector<std::string> FindRequestNames(MessageText* message);
// Drops the request list kept between two Ctrl-F.
void ForgetRequestList(RunState& run);
