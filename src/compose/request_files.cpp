// File requests: the file names that the message on screen mentions, the
// request list (kept while the user moves to the next or previous message),
// and the request messages to "SysOp" at the message's origin address. The
// names found in a message are data: they are offered and written into a
// subject, never opened.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "screen/screen.h"
#include "store/store.h"

namespace {

// Request subjects are filled to 70 characters.
constexpr size_t REQUEST_ROOM = 70;
// A name typed with Ins: whole Linux names, as long as the field that fits
// an 80-column screen.
constexpr int TYPED_NAME_MAX = 55;

// One row of the request list. The mark is kept here and not in the window, so it survives when
// RunRequestList closes and opens again.
struct RequestFile {
  std::string name;
  bool selected = false;
};

// Lives from one Ctrl-F to the next when the user moves on with the list.
std::unique_ptr<std::vector<RequestFile>> requestList;

// Blanks, brackets, quotes, commas and colons stand around the file names a
// message mentions.
bool IsDelimiter(char c) { return c == '\0' || strchr(" \t()[]'`,\":", c) != nullptr; }

// A name that a Linux node serves and a request can carry: letters, digits
// and . _ + ~ -, starting with a letter or digit (never a dash, which a
// program would read as an option, nor a path), at least one dot inside and
// an extension of 2 to 8 letters and digits with a letter among them
// ("FILE.ZIP", "kelpo-0.1.tar.gz", "README.1ST"; not "1.5", "e.g." or
// "VERSION.123").
bool LooksLikeFileName(const std::string& name) {
  if (name.size() < 3 || name.size() > 64 || !isalnum((unsigned char)name[0])) return false;
  for (unsigned char c : name)
    if (!isalnum(c) && !strchr("._+~-", c)) return false;
  if (name.find("..") != std::string::npos) return false;
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = name.substr(dot + 1);
  if (extension.size() < 2 || extension.size() > 8) return false;
  bool letter = false;
  for (unsigned char c : extension) {
    if (!isalnum(c)) return false;
    letter = letter || isalpha(c);
  }
  return letter;
}

// The words of a line between delimiters; a sentence's full stop (and ! ? ;)
// after a word is not part of it.
void ScanLine(const char* line, std::vector<std::string>* names) {
  for (const char* p = line; *p;) {
    while (*p && IsDelimiter(*p)) ++p;
    const char* start = p;
    while (!IsDelimiter(*p)) ++p;
    std::string word(start, (size_t)(p - start));
    while (!word.empty() && strchr(".!?;", word.back())) word.pop_back();
    if (LooksLikeFileName(word) && std::find(names->begin(), names->end(), word) == names->end())
      names->push_back(word);
  }
}

// The caller owns the header. The request goes to the address the message came from, under the
// target area's address and the current user name; an index out of range falls back to the first
// entry.
XMSG* NewRequestHeader(MessageText* message, Area* target) {
  XMSG* header = new XMSG();
  header->attr = target->defaultAttr | MSGFRQ;
  int nameIndex = currentNameIndex >= 0 && currentNameIndex < MAX_NAMES ? currentNameIndex : 0;
  snprintf(header->from, sizeof header->from, "%s", settings.names[nameIndex].name.c_str());
  snprintf(header->to, sizeof header->to, "SysOp");
  header->orig = settings.akas[target->akaIndex < MAX_AKAS ? target->akaIndex : 0];
  header->dest = message->header.orig;
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  header->date_written = header->date_arrived = TmDate_to_DosDate(&local);
  return header;
}

void WriteRequest(MessageText* message, Area* current, MSGA* currentHandle, const std::function<Area*()>& pickArea) {
  PushScreen();
  ClearScreen();
  Area* target = pickArea ? pickArea() : nullptr;
  PopScreen();
  if (!target) return;
  std::unique_ptr<XMSG> header(NewRequestHeader(message, target));
  MSGA* handle = currentHandle;
  bool opened = false;
  if (target != current) {
    handle = MsgOpenArea(target->path.c_str(), MSGAREA_CRIFNEC, target->baseType);
    if (!handle) {
      Notice("Error opening area");
      return;
    }
    opened = true;
  }
  ClearScreen();
  PaintHeader(*header, true, false);
  EditResult result;
  do result = EditAttributes(header.get());
  while (result != EDIT_DONE && result != EDIT_ESC);
  if (result == EDIT_DONE) {
    std::vector<std::string> pieces;
    for (const RequestFile& f : *requestList)
      if (f.selected) pieces.push_back(f.name + " ");
    std::vector<std::string> chunks = SubjectChunks(pieces, REQUEST_ROOM);
    bool failed = false;
    StoreLocked(handle, [&] {
      for (const std::string& subject : chunks) {
        if (WriteSubjectMessage(header.get(), handle, subject.c_str()))
          target->mailEntered = 1;
        else
          failed = true;
      }
    });
    if (failed) {
      ShowFault(AreaFault("Error writing message!", handle));
    } else {
      const NETADDR& to = header->dest;
      std::string where = Format("%u:%u/%u", to.zone, to.net, to.node);
      if (to.point) where += Format(".%u", to.point);
      int files = (int)pieces.size();
      TimedNotice(Format("Request for %d file%s written to %s", files, files == 1 ? "" : "s", where.c_str()).c_str(), 6);
    }
  }
  RefreshAreaCounts(target, handle);
  if (opened) MsgCloseArea(handle);
}

// The list's own window: how it was left, or nothing to open it again
// after a name was added.
std::optional<RequestResult> RunRequestList() {
  std::vector<RequestFile>& list = *requestList;
  const ColorScheme& colors = settings.colors;
  const int count = (int)list.size();
  const int visible = std::min(count, screenRows - 8);
  size_t longest = 12;
  for (const RequestFile& f : list) longest = std::max(longest, f.name.size());
  const int width = (int)std::min(longest, (size_t)std::max(12, screenCols - 5));
  const int left = screenCols - width - 5;
  Window* w = WindowCreate(5, left, 6 + visible, screenCols - 1, colors.asFrame, colors.asText, 0, 0, ' ');
  WindowOpen(w);
  ShowHint("<enter> or <space> to select, ctrl-enter to accept, <ins> to add filenames");
  int cursor = 0, top = 0;
  std::optional<RequestResult> result;
  bool again = false;
  auto paint = [&] {
    for (int i = top; i < top + visible && i < count; ++i) {
      const RequestFile& f = list[(size_t)i];
      PrintAt(w->top + 1 + i - top, w->left + 1, i == cursor ? colors.asHigh : colors.asText,
              Format("%c %-*.*s ", f.selected ? '*' : ' ', width, width, f.name.c_str()).c_str());
    }
  };
  // After a resize the window comes back centred with its entries and hint.
  PaintLayer layer(w, [&] {
    paint();
    ShowHintAgain();
  });
  while (!result && !again) {
    paint();
    int key = GetKey();
    const KeyRow<FileListKey>* row = FindKey(RequestListKeys(), key == K_LEAVE ? K_ESC : key);
    if (!row) continue;
    const FileListKey action = row->action;
    if (action == FileListKey::Select) {
      list[(size_t)cursor].selected = !list[(size_t)cursor].selected;
      StuffKey(K_DOWN);
    } else if (action == FileListKey::SelectAll || action == FileListKey::SelectNone) {
      for (RequestFile& f : list) f.selected = action == FileListKey::SelectAll;
    } else if (action == FileListKey::Accept) {
      result = RequestResult::Written;
    } else if (action == FileListKey::Cancel) {
      result = RequestResult::Left;
    } else if (action == FileListKey::PreviousMessage) {
      result = RequestResult::Previous;
    } else if (action == FileListKey::NextMessage) {
      result = RequestResult::Next;
    } else if (action == FileListKey::Add) {
      Window* ask = WindowCreate(13, 2, 17, 77, colors.popFrame, colors.popText, 0, 0, ' ');
      WindowOpen(ask);
      PrintAt(15, 4, colors.popText, "Filename to add:");
      char name[TYPED_NAME_MAX + 1] = "";
      int code = PromptLine(15, 21, name, TYPED_NAME_MAX, ALLOW_FILENAME);
      WindowClose(ask);
      if (code == 0 && name[0]) {
        list.push_back({name, true});
        again = true;
      }
    } else if (action == FileListKey::Move) {
      MoveListCursor(key, count, visible, &cursor, &top);
    }
  }
  WindowClose(w);
  return result;
}

}  // namespace

// Writes a message without body text: the subject carries the file names. It counts as written
// only when both the write and the close succeed.
bool WriteSubjectMessage(XMSG* header, MSGA* handle, const char* subject) {
  // The same header serves several subjects, so attr is put back at the end; a change made to it
  // for one message must not reach the next.
  dword attr = header->attr;
  snprintf(header->subj, sizeof header->subj, "%s", subject);
  std::string control = BuildControlInfo(nullptr, header, true);
  ApplyDirectFlag(header, &control);
  AddRoutingKludges(header, &control);
  bool written = false;
  if (MSGH* msg = MsgOpenMsg(handle, MOPEN_CREATE, 0)) {
    // The length given for the control text includes its NUL.
    written = MsgWriteMsg(msg, 0, header, nullptr, 0, 0, (dword)control.size() + 1, control.c_str()) == 0;
    if (MsgCloseMsg(msg) != 0) written = false;
  }
  header->attr = attr;
  return written;
}

// Returns the names in the order of the text, and one mentioned twice comes back twice. Quoted
// lines are searched too.
std::vector<std::string> FindRequestNames(MessageText* message) {
  std::vector<std::string> names;
  for (Line* l = message->lines; l; l = l->next) {
    if (l->lineFlags & (LINE_KLUDGE | LINE_TEAR)) continue;
    if (!l->text || !l->text[0]) continue;
    ScanLine(l->text, &names);
  }
  return names;
}

void ForgetRequestList() { requestList.reset(); }

RequestResult RequestFiles(MessageText* message, Area* area, MSGA* handle, const std::function<Area*()>& pickArea) {
  if (!requestList) {
    requestList = std::make_unique<std::vector<RequestFile>>();
    for (const std::string& name : FindRequestNames(message)) requestList->push_back({name, false});
  }
  if (requestList->empty()) requestList->push_back({"FILES", false});
  PushScreen();
  std::optional<RequestResult> result;
  while (!(result = RunRequestList())) {
  }
  if (*result == RequestResult::Written) WriteRequest(message, area, handle, pickArea);
  if (*result == RequestResult::Written || *result == RequestResult::Left) ForgetRequestList();
  PopScreen();
  return *result;
}
