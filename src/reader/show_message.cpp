// The reader: one message on the screen, its scrolling and the key table.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "compose/compose.h"
#include "reader/reader.h"
#include "screen/screen.h"
#include "store/store.h"

namespace {

constexpr int CTRL_A = 1;
constexpr int CTRL_N = 14;
constexpr int CTRL_U = 21;

// A command on a message that is no longer in the area (killed, or purged by
// a packer that renumbered it) changes nothing.
constexpr char kMessageGone[] = "Message not found: it was removed from the area!";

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

void PaintBody(const std::vector<Line*>& visible, int top) {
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

// Makes the shown message the library's current one again: probes of goto
// and reply links move the current number.
void ReselectShown(MSGA* handle, dword shown) {
  MSGH* msg = MsgOpenMsg(handle, MOPEN_READ, shown);
  if (msg) MsgCloseMsg(msg);
}

int DeleteShown(MessageText* message, Area* area, MSGA* handle, dword shown) {
  // Another program may have renumbered the area since the message was shown.
  dword now = MsgFindKey(handle, &message->key);
  ReselectShown(handle, now != 0 ? now : shown);
  SavePosition(handle);
  if (!(settings.flags & CONFIRM_DELETE) || AskYesNo("Really delete this work of art? (y/N)")) {
    if (MsgKillKey(handle, &message->key) != 0)
      ErrorBox(msgapierr == MERR_NOENT ? kMessageGone : "Error deleting message", -1, 0, 0);
  }
  dword restored = RestorePosition(handle);
  RefreshAreaCounts(area, handle);
  if (restored == 0 || handle->num_msg == 0) return -3;
  return (int)restored;
}

// Only the received bit is written, into the header as stored now: the one
// shown carries addresses taken from kludges.
void MarkUnreceived(MessageText* message, Area* area, MSGA* handle) {
  MSGEDIT edit;
  edit.clear_attr = MSGREAD;
  if (MsgEditKey(handle, &message->key, &edit) != 0)
    ErrorBox(msgapierr == MERR_NOENT ? kMessageGone : "Error writing Message", -1, 0, 0);
  else
    message->header.attr &= ~MSGREAD;
  PaintHeader(message, area->kind == AREA_NETMAIL, (message->textFlags & TEXT_TOUSER) != 0);
  PaintStatusLine(message, area, handle);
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

}  // namespace

int ShowMessage(MessageText* message, Area* area, MSGA* handle, bool personal) {
  const dword shown = handle->cur_msg;
  int page = screenRows - 6;
  std::vector<Line*> visible;
  int count = 0;
  int top = 0;
  // After a resize: the lines are made again for the new width, and the line
  // that was at the top stays there.
  PaintLayer layer([&] {
    long first = top < count ? PlaceOf(message, visible[(size_t)top]) : 0;
    FormatMessageLines(message, screenCols);
    visible = VisibleLines(message);
    count = (int)visible.size();
    page = screenRows - 6;
    top = LineAt(message, visible, first);
    ClearScreen();
    PaintHeader(message, area->kind == AREA_NETMAIL, (message->textFlags & TEXT_TOUSER) != 0);
    PaintStatusLine(message, area, handle);
    PaintBody(visible, top);
  });
  PaintHeader(message, area->kind == AREA_NETMAIL, (message->textFlags & TEXT_TOUSER) != 0);
  PaintStatusLine(message, area, handle);

  for (;;) {  // step 2: after the kludge toggle the view starts again
    visible = VisibleLines(message);
    count = (int)visible.size();
    top = 0;
    bool restart = false;
    while (!restart) {
      PaintBody(visible, top);
      int key = GetKey();
      if (personal && LeavesSequence(key)) continue;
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
          if (personal || shown < handle->high_msg) return -1;
          if (settings.flags & END_OF_AREA_MENU) {
            int code = EndOfAreaBox();
            if (code != 0) return code;
          } else {
            Beep();
          }
          break;
        case K_LEFT:
          return -2;
        case K_ESC:
          return -3;
        case 'a':
        case K_ALT_A:
          return -3;
        case K_LEAVE:
          // Asked to leave the program: a sequence of personal mail ends as
          // Esc ends it, and the program then leaves from the area list.
          return personal ? -3 : -23;
        case K_ALT_X:
          if (!(settings.flags & CONFIRM_EXIT) || AskYesNo("Do you really want to exit Kelpo? (y/N)")) return -23;
          break;
        case '+':
          return -28;
        case '-':
          return -29;
        case K_CTRL_HOME:
          return -12;
        case K_CTRL_END:
          return -13;
        case K_CTRL_LEFT:
          if (int n = FollowReplyBack(message, handle); n > 0) return n;
          break;
        case K_CTRL_RIGHT:
          if (int n = FollowRepliesForward(message, handle); n > 0) return n;
          break;
        case 'H':
        case 'h':
        case K_ALT_H:
          return -24;
        case 'D':
        case 'd':
        case K_ALT_D:
        case K_DEL:
          return DeleteShown(message, area, handle, shown);
        case CTRL_U:
          MarkUnreceived(message, area, handle);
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
          ShowHelp(1);
          break;
        case CTRL_A:
          if (int i = PickAka(); i >= 0) currentAkaIndex = i;
          break;
        case CTRL_N:
          if (int i = PickName(); i >= 0) currentNameIndex = i;
          break;
        default:
          if (key >= '1' && key <= '9') {
            if (int n = GotoBox(key, handle); n > 0) return n;
            break;
          }
          Beep();
          break;
      }
    }
  }
}
