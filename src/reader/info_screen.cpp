// The information screen of the reader (key I): message and area facts, the
// Squish limits editor and the heap listing.
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>

#include "reader/reader.h"
#include "screen/screen.h"

namespace {

constexpr int LIMITS_LINE = 14;
constexpr int FIELD_COLUMNS[3] = {20, 30, 40};  // inside that line
constexpr int FIELD_WIDTH = 4;

// An inside line never runs over the window's right frame.
void InsideLine(Window* w, int line, int col, const std::string& text) {
  int room = w->right - w->left - 1 - col;
  if (room <= 0) return;
  WindowPrint(w, line, col, text.substr(0, (size_t)room).c_str());
}

void PaintLimits(Window* w, MSGA* handle) {
  InsideLine(w, LIMITS_LINE, 1,
             Format("Base : Squish (Max=%lu Skip=%lu Days=%u) Hit 'C' to change.",
                    (unsigned long)handle->max_msg, (unsigned long)handle->skip_msg,
                    (unsigned)handle->keep_days));
}

void StoreLimit(MSGA* handle, int field, const char* text) {
  unsigned long value = std::strtoul(text, nullptr, 10);
  if (field == 0) handle->max_msg = (dword)value;
  if (field == 1) handle->skip_msg = (dword)value;
  if (field == 2) handle->keep_days = (word)value;
}

unsigned long LimitValue(MSGA* handle, int field) {
  if (field == 0) return handle->max_msg;
  if (field == 1) return handle->skip_msg;
  return handle->keep_days;
}

// The limits line with a field of its own width for each value.
void PaintLimitFields(Window* w, MSGA* handle) {
  InsideLine(w, LIMITS_LINE, FIELD_COLUMNS[0],
             Format("%-4lu Skip=%-4lu Days=%-4u)                 ", (unsigned long)handle->max_msg,
                    (unsigned long)handle->skip_msg, (unsigned)handle->keep_days));
}

// How many messages the next addition removes under these limits: the
// oldest past the skipped ones go until there is room for the new one
// within the maximum.
dword RemovedAtNextWrite(dword count, dword max, dword skip) {
  if (max == 0 || count < max || count <= skip) return 0;
  dword keep = max - 1 > skip ? max - 1 : skip;
  return count - keep;
}

// Edits maximum, skip and days in turn; every value is stored as soon as its
// field is left. Limits that would delete more messages at the next write
// than before are asked about first, and put back unless confirmed.
void EditLimits(Window* w, MSGA* handle, bool* editing) {
  const dword oldMax = handle->max_msg, oldSkip = handle->skip_msg;
  const word oldDays = handle->keep_days;
  *editing = true;
  PaintLimitFields(w, handle);
  int field = 0;
  while (field >= 0 && field < 3) {
    char text[16];
    std::snprintf(text, sizeof text, "%lu", LimitValue(handle, field));
    // The window may have moved with a resize since the last field.
    int code = EditLine(w->top + 1 + LIMITS_LINE, w->left + 1 + FIELD_COLUMNS[field], text, FIELD_WIDTH,
                        ALLOW_NUMBER, HELP_INFO);
    StoreLimit(handle, field, text);
    const KeyRow<LimitKey>* row = FindKey(LimitKeys(), FieldExitKey(code));
    if (!row) continue;  // the same field again
    if (row->action == LimitKey::Next)
      ++field;
    else if (row->action == LimitKey::Stop)
      field = -1;
    else if (field > 0)
      --field;
  }
  *editing = false;
  SetCursorShape(0);
  dword before = RemovedAtNextWrite(handle->num_msg, oldMax, oldSkip);
  dword after = RemovedAtNextWrite(handle->num_msg, handle->max_msg, handle->skip_msg);
  if (after > before &&
      !AskYesNo(Format("The next write deletes %lu old messages! Keep the limits? (y/N)",
                       (unsigned long)after)
                    .c_str())) {
    handle->max_msg = oldMax;
    handle->skip_msg = oldSkip;
    handle->keep_days = oldDays;
  }
}

// What the message says its charset is and how it is shown.
std::string CharsetLine(const MessageText* message) {
  std::string shown = LocalCodepageSet() ? LocalCodepage() : "CP437";
  std::string text = "Charset      : ";
  if (!message->charsetLabel[0]) return text + "not given, shown as " + shown;
  text += message->charsetLabel;
  if (!message->charset[0]) return text + " (not known, shown as " + shown + ")";
  if (!LocalCodepageSet()) return text + " (no CODEPAGE, shown as stored)";
  // A label in other words than iconv's ("+7_FIDO 1", "LATIN-1 2") gets the
  // charset it stands for.
  std::string word(message->charsetLabel, strcspn(message->charsetLabel, " "));
  if (strcasecmp(word.c_str(), message->charset) != 0) text += std::string(" (") + message->charset + ")";
  return text;
}

// The window's inside from the message, the area and the current limits,
// wherever the window stands.
void PaintInfo(Window* w, MessageText* message, Area* area, MSGA* handle, bool editing) {
  FillRect(w->top + 1, w->left + 1, w->bottom - 1, w->right - 1, w->textAttr, ' ');
  XMSG& header = message->header;
  InsideLine(w, 0, 1, "Message info:");
  InsideLine(w, 2, 1, Format("Message date : %s", DateText(&header.date_written)));
  InsideLine(w, 3, 1, Format("Arrival date : %s", DateText(&header.date_arrived)));
  InsideLine(w, 4, 1,
             Format("Message size : %lu (body: %lu  controlinfo: %lu)",
                    (unsigned long)message->bodyLength + message->controlLength,
                    (unsigned long)message->bodyLength, (unsigned long)message->controlLength));
  InsideLine(w, 5, 1, Format("Message UID  : %-5ld", (long)message->uid));
  InsideLine(w, 6, 1, CharsetLine(message));
  InsideLine(w, 7, 1, "Area info:");
  InsideLine(w, 9, 1, Format("Desc : %-50.50s", area->description.c_str()));
  InsideLine(w, 10, 1, Format("Tag  : %s", area->tag.c_str()));
  const char* type = area->kind == AREA_ECHOMAIL   ? "Type : Echomail"
                     : area->kind == AREA_NETMAIL ? "Type : Netmail"
                                                  : "Type : Local";
  InsideLine(w, 11, 1, type);
  InsideLine(w, 12, 1, Format("Attr : %s", AttributeText(area->defaultAttr)));
  InsideLine(w, 13, 1, Format("Path : %-50.50s", area->path.c_str()));
  const bool squish = (area->baseType & MSGTYPE_SQUISH) != 0;
  if (squish)
    PaintLimits(w, handle);
  if (squish && editing)
    PaintLimitFields(w, handle);
  else if (!squish)
    InsideLine(w, LIMITS_LINE, 1, (area->baseType & MSGTYPE_JAM) ? "Base : JAM" : "Base : *.MSG");
  const NETADDR& aka = settings.akas[area->akaIndex < MAX_AKAS ? area->akaIndex : 0];
  InsideLine(w, 15, 1, Format("AKA  : %d:%d/%d.%d", aka.zone, aka.net, aka.node, aka.point));
}

}  // namespace

void InfoScreen(MessageText* message, Area* area, MSGA* handle) {
  const ColorScheme& colors = settings.colors;
  Window* w = WindowCreate(0, 7, 17, 73, colors.popFrame, colors.popText, 3, 0, ' ');
  WindowOpen(w);
  // A resize centres the window again, then its inside is painted anew.
  bool editing = false;
  PaintLayer layer(w, [&] { PaintInfo(w, message, area, handle, editing); });
  PaintInfo(w, message, area, handle, editing);
  const bool squish = (area->baseType & MSGTYPE_SQUISH) != 0;

  const KeyRow<InfoKey>* row;
  for (;;) {
    row = FindKey(InfoKeys(), GetKey());
    if (row && row->action == InfoKey::Help) {
      ShowHelp(HELP_INFO);
    } else if (row && row->action == InfoKey::Limits && squish) {
      EditLimits(w, handle, &editing);
      PaintLimits(w, handle);
    } else {
      break;
    }
  }
  WindowClose(w);
  if (row && row->action == InfoKey::HeapListing) WriteHeapListing("chain.txt");
}
