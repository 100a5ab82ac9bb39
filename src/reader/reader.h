// Message reading: loading and formatting, the header and information
// screens, the area visit and the reader.
//
//   header_text.cpp    ReplyLinkText
//   paint_header.cpp   PaintStatusLine (the header itself: screen.h)
//   info_screen.cpp    InfoScreen and its Squish limits editor
//   heap_check.cpp     WriteHeapListing
//   load_for_reading.cpp  LoadMessageForReading
//   area_visit.cpp     RunAreaVisit
//   read_message.cpp   ReadMessage: the reader with the commands it starts
//   show_message.cpp   ShowMessage: the reader
//   reader_keys.cpp    ReaderKeys: the reader's key table, held against its help page
//   box_keys.cpp       the key tables of the information screen, its limits
//                      editor, the end-of-area box and the empty area's screen
//   show_personal.cpp  ShowPersonal: one message in the reader's personal form
//   kept_chars.cpp     ShowKeptHeader, ShowKeptLine: the characters the code
//                      page lacks, shown from the message's own charset
//   goto_box.cpp, reply_links.cpp, end_of_area.cpp   its boxes and links
//   thread_view.cpp    ThreadView: the conversation of the shown message
#pragma once

#include <cstdint>
#include <span>

#include "msgapi/msgapi.h"
#include "message/message.h"
#include "model/model.h"
#include "screen/screen.h"
#include "store/store.h"

const char* ReplyLinkText(MessageText* message, MSGA* handle);
inline void PaintHeader(MessageText* message, bool showDestination, bool highlightAddressee) {
  PaintHeader(message->header, showDestination, highlightAddressee);
}
void PaintStatusLine(MessageText* message, Area* area, MSGA* handle);
// Over a painted header or body line (at ROW, tabs TABWIDTH cells wide), the
// characters that the local code page lacks, from the message's own charset.
void ShowKeptHeader(const MessageText* message, bool showDestination);
void ShowKeptLine(const MessageText* message, const Line* line, int row, int tabWidth);
void InfoScreen(MessageText* message, Area* area, MSGA* handle);

// The allocator's view of the heap: WriteHeapListing writes the block listing
// of the information screen's "~" key to path and says where it went, or why
// not (a symbolic link at path is not followed). glibc checks its chunks
// itself on every allocation and release and ends the program on damage; the
// sanitizer builds of the tests catch the rest.
void WriteHeapListing(const char* path);

// LoadMessage at the screen's width for the reader: its problems shown in
// their boxes, a message to the user marked received in the base. A failed
// load's box stays a second on the screen; `quiet` leaves it out (a long run
// of unreadable messages is stepped past without a box for each).
MessageText* LoadMessageForReading(dword msgn, MSGA* handle, Area* area, bool quiet = false);

// The visit of one area: Command::None when the area could not be used or
// has no messages, else how the user left it (LeaveArea, Quit,
// NextAreaWithMail, PreviousAreaWithMail).
Command RunAreaVisit(Area* area);
// The reader on one message: returns what the user asks next. The commands
// of other subsystems come back too (StartsSubsystem); `record` is filled
// for them, keeps the view for a return to the same message (its `top`) and
// holds the number of Command::ShowNumber.
// What a reader key does: hand a command on (the movements and the commands
// of other subsystems), or the reader's own work.
enum class ReaderOwn {
  None,
  Scroll,          // the key says which way
  Next,            // the next message, or the end-of-area box at the last
  GotoNumber,      // the goto box, starting with the digit
  ReplyBack,
  RepliesForward,
  Delete,
  MarkUnreceived,
  ToggleKludges,
  Info,
  Help,
  Exit,            // leave the program (asks first with CONFIRM_EXIT)
  ShowIgnored,     // ignored messages in full, or collapsed again
};
struct ReaderAction {
  Command command = Command::None;
  ReaderOwn own = ReaderOwn::None;
  constexpr ReaderAction(Command c) : command(c) {}
  constexpr ReaderAction(ReaderOwn o) : own(o) {}
};
// A key that would leave the sequence of messages a personal scan shows:
// ignored there.
constexpr int KEY_LEAVES_SEQUENCE = 1;
std::span<const KeyRow<ReaderAction>> ReaderKeys();
// The information screen's keys (help/page7.txt; any other key closes it),
// and those of its limits editor, from the limit fields' results.
enum class InfoKey { Limits, HeapListing, Help };
std::span<const KeyRow<InfoKey>> InfoKeys();
enum class LimitKey { Next, Previous, Stop };
std::span<const KeyRow<LimitKey>> LimitKeys();
// The end-of-area box and the screen of an area without messages: the
// command each key gives (any other key stays). Their keys stand on the
// boxes themselves.
std::span<const KeyRow<Command>> EndOfAreaKeys();
std::span<const KeyRow<Command>> EmptyAreaKeys();

Command ShowMessage(MessageText* message, Area* area, MSGA* handle, bool personal,
                    CommandRecord* record = nullptr);
// The reader laid out anew for the screen's size, the line at the top (*top,
// updated) kept there: ShowMessage and the commands it hands on repaint the
// message under them with it after a resize.
void RelayReader(MessageText* message, Area* area, MSGA* handle, int* top);
// ShowMessage until it asks for a movement: the commands of other subsystems
// go to the dispatcher, whose answer is returned unless it goes back into
// the reader (Command::KeepReading; Command::Unhandled beeps first).
Command ReadMessage(MessageText* message, Area* area, MSGA* handle, bool personal, CommandRecord& record);
// Message `uid` of the open area in the personal form, again after each
// command that comes back to it: LeaveArea ends the personal scan,
// NextMessage and ShowNumber go on to the next one, None: no such message.
Command ShowPersonal(MSGA* handle, Area* area, UMSGID uid);

// Pieces of the reader's key commands. Each returns a message number to
// show, or 0 when the reader stays on its message.
int GotoBox(int firstDigit, MSGA* handle);
int FollowReplyBack(MessageText* message, MSGA* handle);
int FollowRepliesForward(MessageText* message, MSGA* handle);
// The thread of the shown message (Ctrl-T). True with the area and uid of
// the message chosen there; false after Esc. lastread: the visit's pointer,
// so that what it has shown counts as read.
bool ThreadView(MessageText* message, Area* area, MSGA* handle, UMSGID lastread, Area** pickedArea,
                UMSGID* pickedUid);
// The box at the end of an area: NextAreaWithMail, LeaveArea, or None to
// stay on the message.
Command EndOfAreaBox();
