// The shared data model: the one Settings record and the Area list that the
// configuration readers fill at start-up and every other folder reads, the
// state of the run, and the commands a screen hands on to the dispatcher.
//
//   parse_address.cpp  ParseAddress
//   area_list.cpp      AreaList: AddArea, FirstArea, HasAreaTag
//   settings.cpp       the Settings record, writable only through start-up
//   run_state.cpp      KludgesShown: the kludge view of the run
//   command.cpp        InstallDispatcher, Dispatch
//   report.cpp         Reporter: how the layers below the screens tell the user
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "msgapi/msgapi.h"

struct Area {
  std::string description;  // at most 59 characters
  std::string tag;
  std::string path;  // full length (below PATH_MAX), no trailing separator
  word baseType = MSGTYPE_SDM;
  word kind = 0;  // 0 echomail, 1 netmail, 2 local
  dword defaultAttr = MSGLOCAL;
  int32_t lastRead = -1;
  int32_t msgCount = 0;
  int32_t highMsg = -1;
  int32_t lowMsg = 0;
  uint8_t scanned = 0;
  uint8_t akaIndex = 0;
  uint8_t mailEntered = 0;
  // Neighbours in the area list, set by AddArea only.
  Area* next = nullptr;
  Area* prev = nullptr;
};

// The configured areas in configuration order. The list owns them, and its
// index of tags is kept by AddArea with the list itself, so that a reset of
// the record (`Settings{}`, or `areas = AreaList{}`) replaces both at once.
struct AreaList {
  std::vector<std::unique_ptr<Area>> all;
  std::unordered_set<std::string> tags;  // upper case
};
// Takes the area and links it after the last one; returns it.
Area* AddArea(AreaList& list, std::unique_ptr<Area> area);
// The first area, nullptr when there is none; the others follow by `next`.
Area* FirstArea(const AreaList& list);
// Whether an area with this tag is in the list (letters of any case).
bool HasAreaTag(const AreaList& list, const std::string& tag);

constexpr word AREA_ECHOMAIL = 0;
constexpr word AREA_NETMAIL = 1;
constexpr word AREA_LOCAL = 2;

struct NameEntry {
  std::string name;  // at most 39 characters; empty ends the list
  dword hash = 0;    // SquishHash of name
};

struct Macro {
  std::string name;    // at most 19 characters
  std::string toName;  // at most 35
  NETADDR address;     // node 0: the macro carries no address
  std::string subject; // at most 71; empty: none
};

struct ColorScheme {
  word asBar = 0x70;        // COLOR_ASBAR
  word asFrame = 7;         // COLOR_ASFRAME
  word asText = 7;          // COLOR_ASTEXT
  word asHigh = 0x70;       // COLOR_ASHIGH
  word asSpecial = 0x0E;    // COLOR_ASSPECIAL
  word msgHeader = 7;       // COLOR_MSGHEADER
  word msgLine = 7;         // COLOR_MSGLINE
  word msgText = 7;         // COLOR_MSGTEXT
  word msgQuote = 0x0E;     // COLOR_MSGQUOTE
  word msgOrigin = 0x0E;    // COLOR_MSGORIGIN
  word msgKludge = 0x0E;    // COLOR_MSGKLUDGE
  word msgBar = 0x70;       // COLOR_MSGBAR
  word msgSpecial = 0x70;   // COLOR_MSGSPECIAL
  word popFrame = 0x70;     // COLOR_POPFRAME
  word popText = 0x70;      // COLOR_POPTEXT
};

// Option bits of Settings::flags.
constexpr dword SHOWKLUDGES = 0x001;
constexpr dword CONFIRM_DELETE = 0x010;
constexpr dword CONFIRM_EXIT = 0x020;
constexpr dword PERSONAL_SKIP_RECEIVED = 0x040;
constexpr dword NETMAIL_TEARLINE = 0x080;
constexpr dword MOVE_NOTES = 0x100;
constexpr dword INTLFORCE = 0x200;
constexpr dword END_OF_AREA_MENU = 0x400;
constexpr dword DEFAULT_FLAGS = CONFIRM_DELETE | NETMAIL_TEARLINE | MOVE_NOTES | END_OF_AREA_MENU;

// An IGNORE line of kelpo.cfg: messages it matches are shown collapsed.
struct IgnoreRule {
  enum Kind : uint8_t { FROM, ADDRESS, SUBJECT } kind = FROM;
  // FROM: the sender's name, * and ? as wildcards, any case; ADDRESS: the
  // sender's address, * for a whole part (2:5020/*); SUBJECT: words that
  // must all be in the subject.
  std::string pattern;
  std::vector<std::string> areas;  // tags, * as wildcard; empty: every area
};

constexpr int MAX_NAMES = 10;
constexpr int MAX_AKAS = 10;

// Fields hold their defaults; ReadConfig resets the record (keeping homeDir)
// and then applies the defaults that depend on homeDir.
struct Settings {
  NameEntry names[MAX_NAMES];
  NETADDR akas[MAX_AKAS];
  std::string nodelistDir;
  std::string fdNodelistDir;
  std::string fidoUserFile;
  std::string origin;  // at most 65
  std::string signoff; // at most 200
  std::string echologPath;
  std::string editor;
  // AREA_CODEPAGE: the charset an area's mail is written in, believed over
  // its kludges (tag in upper case: iconv name).
  std::map<std::string, std::string> areaCodepages;
  dword flags = DEFAULT_FLAGS;
  uint8_t killOriginal = 0;  // 0 no, 1 yes, 2 ask
  uint8_t zonegate = 0;      // 0 no, 1 yes, 2 ask
  uint8_t akaMatching = 0;
  uint8_t arcmailAttach = 0;
  std::string lastreadName = "lastread";  // at most 19
  word squishOffset = 0;
  std::string repHello;     // at most 200
  std::string hello;        // at most 200
  std::string followHello;  // at most 200
  uint8_t swapOnEdit = 0;
  uint8_t swapOnShell = 0;
  std::string writeName;         // default homeDir + "/kelpo.prn"
  std::string printer = "PRN";   // a device, a file or "|command"
  // Commands of the maintenance menu (empty: Kelpo does the work itself).
  std::string packCommand;      // PACK_COMMAND
  std::string reindexCommand;   // REINDEX_COMMAND
  std::string fixCommand;       // FIX_COMMAND
  std::string inspectCommand;   // INSPECT_COMMAND
  std::string renumberCommand;  // RENUMBER_COMMAND (*.MSG areas)
  AreaList areas;
  std::vector<Macro> macros;  // in configuration order
  std::vector<IgnoreRule> ignoreRules;
  ColorScheme colors;
  std::string homeDir;
  std::string squishCfgPath;
  std::string areasBbsPath;
  bool fidoConfig = false;     // FIDOCONFIG: areas from the husky tossers' file
  std::string fidoConfigPath;  // empty: found through $FIDOCONFIG or the usual places
};

// The settings of the run, read-only: start-up fills the record behind it
// (StartUpSettings in startup.h) before any screen runs.
extern const Settings& settings;

// Fills target from "zone:net/node.point" (every part optional); missing
// parts come from akas[akaIndex], or keep target's value with index -1.
void ParseAddress(const char* text, NETADDR* target, int akaIndex);

// A visit that a screen asked for (a search hit in another area): the area
// and the message to show first, as after Goto. The next visit of that area
// takes it.
struct VisitRequest {
  Area* area = nullptr;
  UMSGID uid = 0;
};

// The reading position saved around a command that may change the area
// (SavePosition, RestorePosition): the shown message's key, and its uid and
// number for when it is gone.
struct SavedPosition {
  UMSGID uid = 0;
  dword epoch = 0;
  dword opening = 0;
  dword number = 0;
  MSGKEY key;
  bool keySaved = false;
};

// Where the area list stood when it was left: it opens there again.
struct AreaListPlace {
  int cursor = 0;
  int top = 0;
};

// A file name of the request list, and whether it is picked.
struct RequestedFile {
  std::string name;
  bool selected = false;
};

// A line of the text search's table: a text and where to look for it.
struct SearchLine {
  std::string text;
  bool from = false, to = false, subject = false, body = false;
};
// The search table, kept for the whole run (an area's saved search replaces
// it when the search opens there).
constexpr int SEARCH_LINES = 10;
struct SearchState {
  SearchLine lines[SEARCH_LINES];
  bool allAreas = false;
  bool allMessages = false;
};

// The state of the run that outlives single screens, in one record. The
// dispatcher owns it (start-up); the screens get it through their entry
// points, from the main loop and from the dispatcher as it runs a command.
struct RunState {
  // The name and address that new messages are written with.
  int currentNameIndex = 0;
  int currentAkaIndex = 0;
  // Cleared by Alt-L in the area list so that the next visit opens in list
  // mode.
  bool startInListMode = true;
  VisitRequest visitRequest;
  // Ignored messages shown in full (toggled by Ctrl-O in the reader and in
  // list mode) for the rest of the run.
  bool showIgnored = false;
  // Messages opened from their collapsed line, shown in full for the rest of
  // the run.
  std::set<std::pair<const Area*, UMSGID>> expandedIgnored;
  // The reader's K turned the configured SHOWKLUDGES over.
  bool kludgesToggled = false;
  // The file name last accepted at the write-to-file prompt; empty: none
  // yet, the prompt offers the configured WRITENAME.
  std::string acceptedWriteName;
  AreaListPlace areaList;
  // The last query of the index search, offered again.
  std::string lastIndexQuery;
  // One slot for the whole run.
  SavedPosition saved;
  SearchState search;
  // Where move and copy filed mail last: their area list starts there
  // (filing mail usually goes to the same place).
  Area* lastMoveTarget = nullptr;
  // The file request list, from one Ctrl-F to the next while the user moves
  // on with it; empty (no value) when none is open.
  std::optional<std::vector<RequestedFile>> requestList;
};
// Whether kludge lines are shown (and quoted): SHOWKLUDGES, turned over by K.
bool KludgesShown(const RunState& run);

// What a screen asks for next. The reader returns the movements and the
// commands that belong to other subsystems; the area visit runs the
// movements itself and hands the rest to the dispatcher at the top.
enum class Command {
  None,                  // nothing asked: an area that could not be used
  ShowAgain,             // load the shown message again
  KeepReading,           // back into the reader on the same message and view
  Unhandled,             // no subsystem runs this command (yet): a beep
  ShowNumber,            // show message `target`
  NextMessage,
  PreviousMessage,
  FirstMessage,
  LastMessage,
  LeaveArea,             // back to the area list
  NextAreaWithMail,
  PreviousAreaWithMail,
  Quit,                  // leave the program
  AreaClosed,            // a command closed the visit's area: the visit ends
  // Reader keys that start another subsystem.
  NewMessage,            // E, Insert
  Reply,                 // R, r, q
  FollowUp,              // O
  QuickReply,            // T
  ReplyOtherArea,        // N
  Change,                // C: header and body
  ChangeHeader,          // Backspace: header only
  ListMode,              // L
  ListModeSecondForm,    // B
  Search,                // F
  MoveCopyForward,       // M
  Print,                 // P
  WriteToFile,           // W
  Maintenance,           // U
  Shell,                 // J
  Greetings,             // H
  FileRequest,           // Ctrl-F
  IndexSearch,           // G, Alt-G (also Alt-G in the area list)
  Thread,                // Ctrl-T
  PickAka,               // Ctrl-A
  PickName,              // Ctrl-N
  // Screens that show messages without the reader folder.
  ShowPersonal,          // show message `uid` in the reader's personal form
  VisitArea,             // leave this area for visitRequest's
};

// The reader keys that start another subsystem.
inline bool StartsSubsystem(Command command) {
  return command >= Command::NewMessage && command <= Command::PickName;
}

struct MessageText;

// What a command needs. The screen that hands a command on fills it; the
// dispatcher reads it and may set `target`.
struct CommandRecord {
  Command command = Command::None;
  Area* area = nullptr;
  // The open area, lent by its owner (the visit). A command that reopens
  // it (maintenance) replaces it through `owner` and leaves the new one in
  // `handle` too; without an owner the handle is only lent.
  MSGA* handle = nullptr;
  AreaHandle* owner = nullptr;
  MessageText* message = nullptr;   // the message shown, if any
  dword shown = 0;                  // its number
  dword target = 0;                 // ShowNumber: the message to show
  UMSGID uid = 0;                   // ShowPersonal: the message to show
  UMSGID lastread = 0;              // the visit's lastread pointer
  bool personal = false;            // the reader runs in its personal form
  int top = 0;                      // the reader's first visible line
};

using CommandDispatcher = Command (*)(CommandRecord& record);
// Start-up installs the dispatcher; nullptr removes it.
void InstallDispatcher(CommandDispatcher dispatcher);
// Runs record.command through the installed dispatcher; Command::Unhandled
// when none is installed.
Command Dispatch(CommandRecord& record);

// An error of the layers below the screens, as the user is to read it.
// `text` is the message; a "%s" in it stands for `path`, which the screen
// shortens to fit. `cause` says what happened ("is read-only"), after the
// path where the text does not show it; `error` is the errno behind it (its
// text is shown too), 0 when there is none.
struct FileFault {
  std::string text;
  std::string path;
  int error = 0;
  std::string cause;
};

// Where the store and the nodelists send an error the user must see before
// going on. The screens install theirs at start-up; with none installed (the
// tests of those layers) a report goes nowhere.
struct Reporter {
  virtual ~Reporter() = default;
  virtual void Report(const FileFault& fault) = 0;
};
// nullptr removes it; returns the one installed before.
Reporter* InstallReporter(Reporter* reporter);
void Report(const FileFault& fault);
