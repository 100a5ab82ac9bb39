// The reader: one message on the screen, its scrolling and what its keys do
// (the keys themselves: reader_keys.cpp).
#include <algorithm>
#include <cstring>
#include <vector>

#include "finder/finder.h"
#include "reader/reader.h"
#include "screen/screen.h"
#include "store/store.h"

namespace {

int KindColor(uint8_t flags) {
  const ColorScheme& c = settings.colors;
  if (flags & LINE_FOUND) return c.msgSpecial;
  if (flags & LINE_QUOTE) return c.msgQuote;
  if (flags & (LINE_ORIGIN | LINE_TEAR)) return c.msgOrigin;
  if (flags & LINE_KLUDGE) return c.msgKludge;
  return c.msgText;
}

std::vector<Line*> VisibleLines(const RunState& run, MessageText* message) {
  std::vector<Line*> visible;
  bool showKludges = KludgesShown(run);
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

// An ignored message as its one line: sender, subject, "ignored".
void PaintCollapsed(MessageText* message, Area* area, MSGA* handle) {
  const ColorScheme& c = settings.colors;
  FillRect(0, 0, screenRows - 2, screenCols - 1, c.msgText, ' ');
  PaintStatusLine(message, area, handle);
  FillRect(0, 0, 0, screenCols - 1, c.msgText, ' ');
  std::string line = Format(" %s  %s  ignored", message->header.from, message->header.subj);
  if ((int)line.size() > screenCols) line.resize((size_t)screenCols);
  PrintLine(2, 0, c.msgHeader, line.c_str());
  PrintAt(4, 1, c.msgText, "Enter shows it, Ctrl-O every ignored message; Right goes on.");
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

Command DeleteShown(RunState& run, MessageText* message, Area* area, MSGA* handle, dword shown,
                    CommandRecord* record) {
  // Another program may have renumbered the area since the message was shown.
  dword now = MsgFindKey(handle, &message->key);
  ReselectShown(handle, now != 0 ? now : shown);
  SavePosition(run.saved, handle);
  if (!(settings.flags & CONFIRM_DELETE) || AskYesNo("Really delete this work of art? (y/N)")) {
    if (MsgKillKey(handle, &message->key) != 0) {
      if (msgapierr == MERR_NOENT)
        Notice(kMessageGone);
      else
        ShowFault(AreaFault("Error deleting message", handle));
    }
  }
  dword restored = RestorePosition(run.saved, handle);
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

// The new first line after a scrolling key.
int Scrolled(int key, int top, int count, int page) {
  switch (key) {
    case K_UP:
      return top > 0 ? top - 1 : top;
    case K_DOWN:
      return count - top > page ? top + 1 : top;
    case K_HOME:
      return 0;
    case K_END:
      return count > page ? count - page : top;
    case K_PGUP:
      return std::max(0, top - page);
    case K_PGDN:
      return count - top > page ? top + page - 1 : top;
    default:
      return top;
  }
}

}  // namespace

void RelayReader(const RunState& run, MessageText* message, Area* area, MSGA* handle, int* top) {
  std::vector<Line*> visible = VisibleLines(run, message);
  long first = *top < (int)visible.size() ? PlaceOf(message, visible[(size_t)*top]) : 0;
  FormatMessageLines(message, screenCols);
  visible = VisibleLines(run, message);
  *top = LineAt(message, visible, first);
  ClearScreen();
  PaintReader(message, area, handle, visible, *top);
}

Command ShowMessage(RunState& run, MessageText* message, Area* area, MSGA* handle, bool personal,
                    CommandRecord* record) {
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
  // An ignored message comes collapsed (never in the personal form).
  bool collapsed = !personal && ShowCollapsed(run, message, area);
  auto paint = [&] {
    if (collapsed) PaintCollapsed(message, area, handle);
    else PaintReader(message, area, handle, visible, top);
  };
  PaintLayer layer([&] {
    RelayReader(run, message, area, handle, &top);
    visible = VisibleLines(run, message);
    count = (int)visible.size();
    page = screenRows - 6;
    if (collapsed) PaintCollapsed(message, area, handle);
  });

  for (;;) {  // step 2: after the kludge toggle the view starts again
    visible = VisibleLines(run, message);
    count = (int)visible.size();
    // A command that comes back to this message finds the view it left.
    top = std::clamp(record->top, 0, std::max(0, count - 1));
    record->top = 0;
    bool restart = false;
    bool fresh = true;
    while (!restart) {
      // Between keys only the body moves.
      if (fresh || collapsed)
        paint();
      else
        PaintBody(message, visible, top);
      fresh = false;
      int key = GetKey();
      if (key == K_LEAVE)
        // Asked to leave the program: a sequence of personal mail ends as
        // Esc ends it, and the program then leaves from the area list.
        return personal ? Command::LeaveArea : Command::Quit;
      const KeyRow<ReaderAction>* row = FindKey(ReaderKeys(), key);
      if (!row) {
        Beep();
        continue;
      }
      if (personal && (row->flags & KEY_LEAVES_SEQUENCE)) continue;
      if (Command command = row->action.command; command != Command::None) {
        if (StartsSubsystem(command)) record->top = top;
        return command;
      }
      switch (row->action.own) {
        case ReaderOwn::Scroll:
          top = Scrolled(key, top, count, page);
          break;
        case ReaderOwn::Next:
          if (collapsed && key == K_ENTER) {
            // Enter on a collapsed ignored message shows it in full.
            ExpandIgnored(run, area, message->uid);
            collapsed = false;
            restart = true;
            break;
          }
          if (personal || shown < handle->high_msg) return Command::NextMessage;
          if (settings.flags & END_OF_AREA_MENU) {
            Command command = EndOfAreaBox();
            if (command != Command::None) return command;
          } else {
            Beep();
          }
          break;
        case ReaderOwn::Exit:
          if (!(settings.flags & CONFIRM_EXIT) || AskYesNo("Do you really want to exit Kelpo? (y/N)")) return Command::Quit;
          break;
        case ReaderOwn::ReplyBack:
          if (int n = FollowReplyBack(message, handle); n > 0) return ShowNumber(record, (dword)n);
          break;
        case ReaderOwn::RepliesForward:
          if (int n = FollowRepliesForward(message, handle); n > 0) return ShowNumber(record, (dword)n);
          break;
        case ReaderOwn::Delete:
          return DeleteShown(run, message, area, handle, shown, record);
        case ReaderOwn::MarkUnreceived:
          MarkUnreceived(message, handle);
          fresh = true;  // the header shows the attribute
          break;
        case ReaderOwn::ToggleKludges:
          run.kludgesToggled = !run.kludgesToggled;
          restart = true;
          break;
        case ReaderOwn::Info:
          InfoScreen(message, area, handle);
          break;
        case ReaderOwn::ShowIgnored:
          run.showIgnored = !run.showIgnored;
          collapsed = !personal && ShowCollapsed(run, message, area);
          restart = true;
          break;
        case ReaderOwn::Help:
          ShowHelp(HELP_READER);
          break;
        case ReaderOwn::GotoNumber:
          if (int n = GotoBox(key, handle); n > 0) return ShowNumber(record, (dword)n);
          break;
        case ReaderOwn::None:
          Beep();
          break;
      }
    }
  }
}
