// The reader: one message on the screen, its scrolling and the key table.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "reader/reader.h"
#include "screen/screen.h"
#include "store/store.h"

namespace {

constexpr int CTRL_A = 1;
constexpr int CTRL_F = 6;
constexpr int CTRL_N = 14;
constexpr int CTRL_U = 21;


int KindColor(uint8_t flags) {
  const ColorScheme& c = settings.colors;
  if (flags & LINE_FOUND) return c.msgSpecial;
  if (flags & LINE_QUOTE) return c.msgQuote;
  if (flags & (LINE_ORIGIN | LINE_TEAR)) return c.msgOrigin;
  if (flags & LINE_KLUDGE) return c.msgKludge;
  return c.msgText;
}

std::vector<Line*> VisibleLines(MessageText* message) {
  std::vector<Line*> visible;
  bool showKludges = (settings.flags & SHOWKLUDGES) != 0;
  for (Line* l = message->lines; l; l = l->next)
    if (showKludges || !(l->lineFlags & LINE_KLUDGE)) visible.push_back(l);
  return visible;
}

void PaintBody(const MessageText* message, const std::vector<Line*>& visible, int top) {
  const int page = screenRows - 6;
  const int count = (int)visible.size();
  int percent = 100;
  if (count > 0) percent = std::min(100, (top + page) * 100 / count);
  PrintAt(screenRows - 1, 45, settings.colors.msgBar, Format("%3d%%", percent).c_str());

  int row = 5;
  for (int i = top; i < count && row < 5 + page; ++i, ++row) {
    Line* l = visible[i];
    int attr = KindColor(l->lineFlags);
    if (l->lineFlags & LINE_HASTAB) {
      PrintExpanded(row, 0, attr, l->text, 3);
    } else {
      // A line never runs on into the next row, whatever its length.
      std::string text(l->text, strnlen(l->text, (size_t)screenCols));
      PrintLine(row, 0, attr, text.c_str());
    }
    ShowKeptLine(message, l, row, 3);
  }
  if (row < 5 + page) FillRect(row, 0, screenRows - 2, screenCols - 1, settings.colors.msgText, ' ');
}

// Where a line starts in the message's texts, kludges first and then the
// body: a place that survives formatting at another width.
long PlaceOf(const MessageText* message, const Line* line) {
  long kludges = message->kludgeSource ? (long)std::strlen(message->kludgeSource) : -1;
  if (kludges >= 0 && line->text >= message->kludgeText && line->text <= message->kludgeText + kludges)
    return line->text - message->kludgeText;
  return kludges + 1 + (line->text - message->body);
}

// The visible line that holds PLACE (the last one starting at or before it).
int LineAt(const MessageText* message, const std::vector<Line*>& visible, long place) {
  int found = 0;
  for (int i = 0; i < (int)visible.size() && PlaceOf(message, visible[(size_t)i]) <= place; ++i) found = i;
  return found;
}

void PaintReader(MessageText* message, Area* area, MSGA* handle, const std::vector<Line*>& visible, int top) {
  PaintHeader(message, area->kind == AREA_NETMAIL, (message->textFlags & TEXT_TOUSER) != 0);
  ShowKeptHeader(message, area->kind == AREA_NETMAIL);
  PaintStatusLine(message, area, handle);
  PaintBody(message, visible, top);
}

// Makes the shown message the library's current one again: probes of goto
// and reply links move the current number.
void ReselectShown(MSGA* handle, dword shown) {
  MSGH* msg = MsgOpenMsg(handle, MOPEN_READ, shown);
  if (msg) MsgCloseMsg(msg);
}

Command ShowNumber(CommandRecord* record, dword number) {
  record->target = number;
  return Command::ShowNumber;
}

Command DeleteShown(MessageText* message, Area* area, MSGA* handle, dword shown, CommandRecord* record) {
  // Another program may have renumbered the area since the message was shown.
  dword now = MsgFindKey(handle, &message->key);
  ReselectShown(handle, now != 0 ? now : shown);
  SavePosition(handle);
  if (!(settings.flags & CONFIRM_DELETE) || AskYesNo("Really delete this work of art? (y/N)")) {
    if (MsgKillKey(handle, &message->key) != 0) {
      if (msgapierr == MERR_NOENT)
        Notice(kMessageGone);
      else
        ShowFault(AreaFault("Error deleting message", handle));
    }
  }
  dword restored = RestorePosition(handle);
  RefreshAreaCounts(area, handle);
  if (restored == 0 || handle->num_msg == 0) return Command::LeaveArea;
  return ShowNumber(record, restored);
}

// Only the received bit is written, into the header as stored now: the one
// shown carries addresses taken from kludges.
void MarkUnreceived(MessageText* message, MSGA* handle) {
  MSGEDIT edit;
  edit.clear_attr = MSGREAD;
  if (MsgEditKey(handle, &message->key, &edit) != 0)
    Notice(msgapierr == MERR_NOENT ? kMessageGone : "Error writing Message");
  else
    message->header.attr &= ~MSGREAD;
}

bool IsAnyOf(int key, std::initializer_list<int> keys) { return std::find(keys.begin(), keys.end(), key) != keys.end(); }

// Keys that would leave the sequence of messages that a personal scan or a
// search shows: ignored there.
bool LeavesSequence(int key) {
  return IsAnyOf(key, {'a', K_ALT_A, K_ALT_X, '+', '-', K_CTRL_HOME, K_CTRL_END, K_CTRL_LEFT, K_CTRL_RIGHT, 'E',
                       'e', K_ALT_E, K_INS, 'L', 'l', K_ALT_L, 'B', 'b', K_ALT_B, 'F', 'f', K_ALT_F, 'H', 'h',
                       K_ALT_H, 'U', 'u', K_ALT_U}) ||
         (key >= '1' && key <= '9');
}

// The reader keys that start another subsystem, and their commands.
Command SubsystemCommand(int key) {
  switch (key) {
    case 'E': case 'e': case K_ALT_E: case K_INS: return Command::NewMessage;
    case 'R': case 'r': case 'q': case K_ALT_Q: case K_ALT_R: return Command::Reply;
    case 'O': case 'o': case K_ALT_O: return Command::FollowUp;
    case 'T': case 't': case K_ALT_T: return Command::QuickReply;
    case 'N': case 'n': case K_ALT_N: return Command::ReplyOtherArea;
    case 'C': case 'c': case K_ALT_C: return Command::Change;
    case K_BACKSPACE: return Command::ChangeHeader;
    case 'L': case 'l': case K_ALT_L: return Command::ListMode;
    case 'B': case 'b': case K_ALT_B: return Command::ListModeSecondForm;
    case 'F': case 'f': case K_ALT_F: return Command::Search;
    case 'M': case 'm': case K_ALT_M: return Command::MoveCopyForward;
    case 'P': case 'p': case K_ALT_P: return Command::Print;
    case 'W': case 'w': case K_ALT_W: return Command::WriteToFile;
    case 'U': case 'u': case K_ALT_U: return Command::Maintenance;
    case 'J': case 'j': case K_ALT_J: return Command::Shell;
    case 'H': case 'h': case K_ALT_H: return Command::Greetings;
    case CTRL_F: return Command::FileRequest;
    case CTRL_A: return Command::PickAka;
    case CTRL_N: return Command::PickName;
    default: return Command::None;
  }
}

}  // namespace

void RelayReader(MessageText* message, Area* area, MSGA* handle, int* top) {
  std::vector<Line*> visible = VisibleLines(message);
  long first = *top < (int)visible.size() ? PlaceOf(message, visible[(size_t)*top]) : 0;
  FormatMessageLines(message, screenCols);
  visible = VisibleLines(message);
  *top = LineAt(message, visible, first);
  ClearScreen();
  PaintReader(message, area, handle, visible, *top);
}

Command ShowMessage(MessageText* message, Area* area, MSGA* handle, bool personal, CommandRecord* record) {
  CommandRecord own;
  if (!record) record = &own;
  const dword shown = handle->cur_msg;
  record->area = area;
  record->handle = handle;
  record->message = message;
  record->shown = shown;
  record->personal = personal;
  int page = screenRows - 6;
  std::vector<Line*> visible;
  int count = 0;
  int top = 0;
  // The whole reader from its state: at entry (also on coming back from a
  // command, a child process among them), after the kludge toggle and, with
  // the lines made again, after a resize.
  auto paint = [&] { PaintReader(message, area, handle, visible, top); };
  PaintLayer layer([&] {
    RelayReader(message, area, handle, &top);
    visible = VisibleLines(message);
    count = (int)visible.size();
    page = screenRows - 6;
  });

  for (;;) {  // step 2: after the kludge toggle the view starts again
    visible = VisibleLines(message);
    count = (int)visible.size();
    // A command that comes back to this message finds the view it left.
    top = std::clamp(record->top, 0, std::max(0, count - 1));
    record->top = 0;
    bool restart = false;
    bool fresh = true;
    while (!restart) {
      // Between keys only the body moves.
      if (fresh)
        paint();
      else
        PaintBody(message, visible, top);
      fresh = false;
      int key = GetKey();
      if (personal && LeavesSequence(key)) continue;
      if (Command command = SubsystemCommand(key); command != Command::None) {
        record->top = top;
        return command;
      }
      switch (key) {
        case K_UP:
          if (top > 0) --top;
          break;
        case K_DOWN:
          if (count - top > page) ++top;
          break;
        case K_HOME:
          top = 0;
          break;
        case K_END:
          if (count > page) top = count - page;
          break;
        case K_PGUP:
          top = std::max(0, top - page);
          break;
        case K_PGDN:
          if (count - top > page) top += page - 1;
          break;
        case K_ENTER:
        case K_RIGHT:
          if (personal || shown < handle->high_msg) return Command::NextMessage;
          if (settings.flags & END_OF_AREA_MENU) {
            Command command = EndOfAreaBox();
            if (command != Command::None) return command;
          } else {
            Beep();
          }
          break;
        case K_LEFT:
          return Command::PreviousMessage;
        case K_ESC:
          return Command::LeaveArea;
        case 'a':
        case K_ALT_A:
          return Command::LeaveArea;
        case K_LEAVE:
          // Asked to leave the program: a sequence of personal mail ends as
          // Esc ends it, and the program then leaves from the area list.
          return personal ? Command::LeaveArea : Command::Quit;
        case K_ALT_X:
          if (!(settings.flags & CONFIRM_EXIT) || AskYesNo("Do you really want to exit Kelpo? (y/N)")) return Command::Quit;
          break;
        case '+':
          return Command::NextAreaWithMail;
        case '-':
          return Command::PreviousAreaWithMail;
        case K_CTRL_HOME:
          return Command::FirstMessage;
        case K_CTRL_END:
          return Command::LastMessage;
        case K_CTRL_LEFT:
          if (int n = FollowReplyBack(message, handle); n > 0) return ShowNumber(record, (dword)n);
          break;
        case K_CTRL_RIGHT:
          if (int n = FollowRepliesForward(message, handle); n > 0) return ShowNumber(record, (dword)n);
          break;
        case 'D':
        case 'd':
        case K_ALT_D:
        case K_DEL:
          return DeleteShown(message, area, handle, shown, record);
        case CTRL_U:
          MarkUnreceived(message, handle);
          fresh = true;  // the header shows the attribute
          break;
        case 'K':
        case 'k':
        case 'V':
        case 'v':
        case K_ALT_K:
        case K_ALT_V:
          settings.flags ^= SHOWKLUDGES;
          restart = true;
          break;
        case 'I':
        case 'i':
        case K_ALT_I:
          InfoScreen(message, area, handle);
          break;
        case K_F1:
          ShowHelp(HELP_READER);
          break;
        default:
          if (key >= '1' && key <= '9') {
            if (int n = GotoBox(key, handle); n > 0) return ShowNumber(record, (dword)n);
            break;
          }
          Beep();
          break;
      }
    }
  }
}
