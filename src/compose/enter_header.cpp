// Header entry: the six fields of a new or changed header, with the address
// book, the nodelist lookups and the matching of the user's own address.
#include <cctype>
#include <cstring>
#include <string>

#include "compose/compose.h"
#include "nodelist/nodelist.h"
#include "screen/screen.h"

namespace {

constexpr int UNKNOWN_COL = 0;
constexpr int AKA_COL = 50;

void ShowStatus(int col, const char* text) { PrintAt(5, col, settings.colors.msgHeader, text); }
// The blanks match their messages in length, 15 for "Unknown address" and 11 for "AKA matched", so
// a longer status text needs longer blanks here.
void ClearUnknown() { ShowStatus(UNKNOWN_COL, "               "); }
void ClearAkaMatched() { ShowStatus(AKA_COL, "           "); }

// Cuts longer text at 35 characters and always ends it, so the target must have room for 36 bytes.
void CopyName(char* field, const char* text) {
  // The name fields of an XMSG hold 35 characters.
  size_t length = strnlen(text, 35);
  memcpy(field, text, length);
  field[length] = '\0';
}

void MatchAndShow(XMSG* header, bool netmail) {
  if (!MatchAka(header)) return;
  PaintHeader(*header, netmail, false);
  ShowStatus(AKA_COL, "AKA matched");
}

// The point is dropped before the search, so a point counts as known when its node is listed. The
// second nodelist is asked only when the first gives nothing.
bool NodelistKnows(const NETADDR& dest) {
  NETADDR node = dest;
  node.point = 0;
  NodeEntry* found = nullptr;
  if (!settings.nodelistDir.empty()) found = FindNodeV7(node);
  if (!found && !settings.fdNodelistDir.empty()) found = FindNodeFd(node);
  bool known = found != nullptr;
  FreeNodeEntries(found);
  return known;
}

// A field's hint, and after it, where the row has room, how to clear the
// default the field starts with and how to get help.
void FieldHint(const char* text) {
  // Only the first addition that fits is used. At 80 columns the 60-character sender hint has no
  // room for the 24-character one (84), so it gets the 15-character one (75).
  std::string hint = text;
  for (const char* more : {"  Ctrl-Y clears, F1 help", "  Ctrl-Y clears"}) {
    if ((int)(hint.size() + strlen(more)) <= screenCols) {
      hint += more;
      break;
    }
  }
  ShowHint(hint.c_str());
}

int SenderField(XMSG* header) {
  FieldHint("Type your name or alias, press <TAB> to get selection list..");
  int code = EditLine(1, 7, header->from, 35, "", HELP_HEADER);
  if (HeaderKeyOf(code) != HeaderKey::List) return code;
  int chosen = PickName();
  if (chosen < 0) return EDIT_ESC;
  CopyName(header->from, settings.names[chosen].name.c_str());
  return 0;
}

// The address is parsed before the exit key is looked at, so an edit counts however the field is
// left, while an emptied field keeps the old address. Typing or picking an address sets
// originTyped, which keeps SubjectField from matching over it.
int OriginField(XMSG* header, int akaIndex, bool* originTyped) {
  FieldHint("Type your address, press <TAB> to get selection list..");
  char text[30];
  snprintf(text, sizeof text, "%s", AddressText(header->orig));
  std::string before = text;
  int code = EditLine(1, 50, text, 29, ALLOW_ADDRESS, HELP_HEADER);
  if (before != text) *originTyped = true;
  if (text[0]) ParseAddress(text, &header->orig, akaIndex);
  if (HeaderKeyOf(code) != HeaderKey::List) return code;
  int chosen = PickAka();
  if (chosen < 0) return EDIT_ESC;
  header->orig = settings.akas[chosen];
  *originTyped = true;
  return 0;
}

// Moves on by raising *field itself, on top of the step EnterHeader adds for the key. A node found
// after a plain ENTER goes 3 to 4 to 5, past the destination. The lookup key adds no step, so
// there a find stops at the destination and a miss stays on this field.
int AddresseeField(XMSG* header, bool netmail, int akaIndex, int* field) {
  FieldHint(netmail ? "Type name or address to send to, F2 to force nodelist lookup"
                    : "Type name of the person to send this message to..");
  std::string before = header->to;
  int code = EditLine(2, 7, header->to, 35, "", HELP_HEADER);
  const HeaderKey key = HeaderKeyOf(code);
  if (code != EDIT_DONE && key != HeaderKey::LookUp) return code;
  if (code == EDIT_DONE) {
    int r = LookupMacro(header);
    if (r == 1 || r == 2) {
      // The next move adds one more: the destination (and with a subject,
      // the subject too) is skipped.
      *field += r;
      // With the subject filled in too, SubjectField is skipped along with its matching, so the
      // matching is done here.
      if (r == 2) MatchAndShow(header, netmail);
      return code;
    }
  }
  if (!netmail) return code;
  // An unchanged name with a destination already set is only checked against the nodelist.
  // Searching by name again could replace that address with another entry's.
  if (header->dest.zone != 0 && before == header->to && code == 0) {
    if (NodelistKnows(header->dest))
      ++*field;
    else
      ShowStatus(UNKNOWN_COL, "Unknown address");
  } else if (LookupAndPickNode(header, akaIndex, true)) {
    ++*field;
    ClearUnknown();
  } else {
    ShowStatus(UNKNOWN_COL, "Unknown address");
  }
  return code;
}

int DestinationField(XMSG* header, bool netmail, int akaIndex, int* field) {
  ClearAkaMatched();
  FieldHint("Type address to send to..");
  char text[30] = "";
  // An unset destination is shown as an empty field, not as an address of zeros.
  if (!(header->dest == NETADDR{})) snprintf(text, sizeof text, "%s", AddressText(header->dest));
  int code = EditLine(2, 50, text, 29, ALLOW_ADDRESS, HELP_HEADER);
  if (text[0]) ParseAddress(text, &header->dest, akaIndex);
  if (HeaderKeyOf(code) == HeaderKey::LookUp && netmail) {
    MatchAndShow(header, netmail);
    // EnterHeader takes no step for the lookup key, so the move to the subject is made here.
    ++*field;
  }
  return code;
}

int SubjectField(XMSG* header, bool netmail, bool originTyped) {
  // By now the destination is settled, whether it was typed, looked up or set by a macro, so the
  // sender's address can be matched to it.
  if (netmail && !originTyped) MatchAndShow(header, netmail);
  FieldHint("Give the subject of the message..");
  ClearUnknown();
  return EditLine(3, 7, header->subj, 71, "", HELP_HEADER);
}

int AttributeField(XMSG* header, bool netmail) {
  ClearAkaMatched();
  // A subject that starts with a drive letter names files to send.
  if (netmail && isalpha((unsigned char)header->subj[0]) && header->subj[1] == ':') header->attr |= MSGFILE;
  return EditAttributes(header);
}

}  // namespace

// Picks the user's address that suits the destination: the first in its zone, or, when several
// share the zone, the first that also shares the net. With own addresses in zone 2, nets 10 and
// 20, a destination in net 20 gets the second, and one in net 30 the first. Returns true only when
// header->orig changed.
bool MatchAka(XMSG* header) {
  if (!settings.akaMatching) return false;
  int usable = 0;
  while (usable < MAX_AKAS && settings.akas[usable].zone != 0) ++usable;
  // The list ends at the first entry with zone 0, and with a single address there is nothing to
  // choose.
  if (usable <= 1) return false;
  int chosen = -1;
  int zoneMatches = 0;
  for (int i = 0; i < usable; ++i) {
    if (settings.akas[i].zone != header->dest.zone) continue;
    if (zoneMatches++ == 0) chosen = i;
  }
  if (chosen < 0) return false;
  if (zoneMatches > 1) {
    for (int i = 0; i < usable; ++i) {
      if (settings.akas[i].zone == header->dest.zone && settings.akas[i].net == header->dest.net) {
        chosen = i;
        break;
      }
    }
  }
  if (settings.akas[chosen] == header->orig) return false;
  header->orig = settings.akas[chosen];
  return true;
}

// The first macro whose name matches, in any letter case, wins. The result tells AddresseeField
// how many fields to skip: 1 for the address, 2 for address and subject. A macro without a node
// number replaces the name only and gives 0, like no match, so netmail goes on to look up the new
// name.
int LookupMacro(XMSG* header) {
  for (const Macro& macro : settings.macros) {
    const Macro* m = &macro;
    if (strcasecmp(m->name.c_str(), header->to) != 0) continue;
    CopyName(header->to, m->toName.c_str());
    if (m->address.node == 0) return 0;
    header->dest = m->address;
    if (m->subject.empty()) return 1;
    snprintf(header->subj, sizeof header->subj, "%s", m->subject.c_str());
    return 2;
  }
  return 0;
}

bool LookupAndPickNode(XMSG* header, int akaIndex, bool alwaysList) {
  if (header->to[0] == '\0') return false;
  NodeEntry* found = nullptr;
  // A leading digit or dot means an address was typed in the name field; anything else is searched
  // as a name, in the user list first.
  if (isdigit((unsigned char)header->to[0]) || header->to[0] == '.') {
    NETADDR address;
    ParseAddress(header->to, &address, akaIndex);
    if (!settings.nodelistDir.empty()) found = FindNodeV7(address);
    if (!found && !settings.fdNodelistDir.empty()) found = FindNodeFd(address);
  } else {
    if (!settings.fidoUserFile.empty()) found = FindUserList(header->to);
    if (!found && !settings.fdNodelistDir.empty()) found = FindNameFd(header->to);
    if (!found && !settings.nodelistDir.empty()) found = FindSysopV7(header->to);
  }
  if (!found) return false;

  const NodeEntry* taken = found;
  if (alwaysList) {
    int count = 0;
    for (const NodeEntry* e = found; e; e = e->next) ++count;
    // PickList and FreePickList get no count, so the extra slot marks the end of the items.
    char** items = (char**)XCalloc((size_t)count + 1, sizeof(char*));
    int i = 0;
    for (const NodeEntry* e = found; e; e = e->next, ++i) {
      std::string text = Format("%-25.25s  %-30.30s  %u:%u/%u.%u", e->sysopName, e->systemName, e->address.zone,
                                e->address.net, e->address.node, e->address.point);
      items[i] = XStrdup(Format(" %-76.76s ", text.c_str()).c_str());
    }
    ShowHint("Use arrow keys to move, <ENTER> to select..");
    int chosen = PickList(items, 5, 0, screenRows - 2, 79);
    FreePickList(items);
    taken = nullptr;
    if (chosen >= 0) {
      taken = found;
      // The items were built in list order, so the chosen index is the number of links to follow.
      for (int k = 0; k < chosen && taken; ++k) taken = taken->next;
    }
  }
  if (taken) {
    // taken points into the found list, so its address and name must be copied out before the
    // entries are freed.
    header->dest = taken->address;
    CopyName(header->to, taken->sysopName);
  }
  FreeNodeEntries(found);
  return taken != nullptr;
}

HeaderResult EnterHeader(MSGA* handle, XMSG* header, bool netmail, int akaIndex) {
  // After a resize: the header being written over an empty body, as the
  // callers left it, and the hint of its field.
  PaintLayer layer([&] {
    FillRect(5, 0, screenRows - 2, screenCols - 1, settings.colors.msgText, ' ');
    PaintHeader(*header, netmail, false);
    ShowHintAgain();
  });
  PaintHeader(*header, netmail, false);
  // Entry starts at the addressee; the sender fields 1 and 2 are reached by going back.
  int field = 3;
  bool originTyped = false;
  while (field < 7) {
    int code = 0;
    switch (field) {
      case 1: code = SenderField(header); break;
      case 2: code = OriginField(header, akaIndex, &originTyped); break;
      case 3: code = AddresseeField(header, netmail, akaIndex, &field); break;
      case 4: code = DestinationField(header, netmail, akaIndex, &field); break;
      case 5: code = SubjectField(header, netmail, originTyped); break;
      default: code = AttributeField(header, netmail); break;
    }
    // A field may have changed more than its own text, through a macro, a lookup or a parsed
    // address, so the whole header is painted again.
    PaintHeader(*header, netmail, false);
    int step = 0;
    switch (HeaderKeyOf(code)) {
      case HeaderKey::Next:
      case HeaderKey::List:  // the From and Address fields took it for their lists
        step = 1;
        break;
      case HeaderKey::Previous: step = -1; break;
      case HeaderKey::Abandon: return HeaderResult::Abandoned;
      case HeaderKey::LookUp:
      case HeaderKey::None: break;  // the field again
    }
    field += step;
    if (field < 1) field = 1;
    // Outside netmail the two address fields are passed over in the direction of travel: 3 goes to
    // 5, 5 back to 3, and 3 back to 1.
    if (!netmail && step != 0 && (field == 2 || field == 4)) field += step;
    if (field < 1) field = 1;
    // A cancelled file selection goes back to the subject that named them.
    if (field > 6 && netmail && (header->attr & MSGFILE) && AttachFiles(header, handle) == 0) field = 5;
  }
  return HeaderResult::Complete;
}
