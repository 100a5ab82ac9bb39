// Loads one stored message into a MessageText: header, body and control
// information, the addressed-to-user test, and the display lines with their
// kludges parsed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "platform/platform.h"
#include "message/message.h"

namespace {

constexpr int32_t MAX_BODY = 64000;
constexpr int32_t MAX_CONTROL = 1000;
constexpr size_t EMPTY_BODY_SIZE = 80;

bool AddressedToUser(const XMSG& header, const Area* area) {
  for (const NETADDR& aka : settings.akas) {
    if (aka.zone == 0) break;
    if (area->kind != AREA_NETMAIL || header.dest == aka) return true;
  }
  return false;
}

void TestAddressee(MessageText* message, const Area* area) {
  for (const NameEntry& entry : settings.names) {
    if (entry.name.empty()) break;
    if (CompareFolded(entry.name.c_str(), message->header.to) != 0) continue;
    if (!AddressedToUser(message->header, area)) continue;
    message->textFlags |= TEXT_TOUSER;
    return;
  }
}

// Drops an empty last line that follows other lines.
Line* DropEmptyLast(Line* first) {
  Line* last = first;
  while (last->next) last = last->next;
  if (last != first && last->text[0] == '\0') {
    last->prev->next = nullptr;
    Line* before = last->prev;
    std::free(last);
    return before;
  }
  return last;
}

// The kept characters follow their '?' when line feeds are taken out of TEXT.
void MoveKept(const char* text, std::vector<KeptChar>& kept) {
  size_t k = 0, removed = 0;
  for (size_t i = 0; text[i] && k < kept.size(); i++) {
    while (k < kept.size() && kept[k].at == i) kept[k++].at -= (uint32_t)removed;
    if (text[i] == '\n') removed++;
  }
  kept.resize(k);
}

void RemoveLineFeeds(char* body, bool softCrsGone) {
  // Most bodies hold neither; finding that out is one fast library scan.
  const char* drop = softCrsGone ? "\n" : "\n\x8d";
  char* out = body + std::strcspn(body, drop);
  for (char* in = out; *in; ++in)
    if (*in != '\n' && (softCrsGone || *in != '\x8d')) *out++ = *in;
  *out = '\0';
}

// The texts that the lines are cut from, kept unformatted as well, so that
// the lines can be made again at another width.
void PrepareTexts(MessageText* message) {
  if (message->bodyLength != 0 && message->body[0] != '\0') {
    if (!message->kept.body.empty()) MoveKept(message->body, message->kept.body);
    RemoveLineFeeds(message->body, (message->textFlags & TEXT_LOCAL) != 0);
    message->bodySource = XStrdup(message->body);
  } else {
    std::free(message->body);
    message->body = static_cast<char*>(XCalloc(EMPTY_BODY_SIZE, 1));
  }
  if (!message->control || message->controlLength == 0 || message->control[0] == '\0') return;
  message->kludgeText = CvtCtrlToKludge(message->control, message->controlLength);
  if (message->kludgeText[0] != '\0') message->kludgeSource = XStrdup(message->kludgeText);
}

}  // namespace

std::string OversizedText() { return "Extra large msg detected!!!"; }

std::string LoadFailureText(const LoadReport& report, dword msgn) {
  char text[64];
  if (report.status == LoadStatus::CannotOpen)
    std::snprintf(text, sizeof text, "Can't open message (%d)!", (int)msgn);
  else if (report.status == LoadStatus::CannotRead)
    std::snprintf(text, sizeof text, "Error reading msg no %d!", (int)msgn);
  else
    text[0] = '\0';
  return text;
}

MessagePtr LoadMessage(dword msgn, MSGA* handle, bool withLines, Area* area, int width, LoadReport* report,
                       FormatProgress progress) {
  LoadReport own;
  if (!report) report = &own;
  *report = LoadReport{};
  MSGH* msg = MsgOpenMsg(handle, MOPEN_READ, msgn);
  if (!msg) {
    report->status = LoadStatus::CannotOpen;
    return nullptr;
  }
  auto owned = std::make_unique<MessageText>();
  MessageText* message = owned.get();

  int32_t bodyLength = MsgGetTextLen(msg);
  if (bodyLength < 0) bodyLength = 0;
  if (bodyLength > MAX_BODY) {
    report->oversized = true;
    bodyLength = 0;
  }
  int32_t controlLength = MsgGetCtrlLen(msg);
  if (controlLength < 0 || controlLength > MAX_CONTROL) controlLength = 0;
  message->bodyLength = (dword)bodyLength;
  message->controlLength = (dword)controlLength;

  // Zero-filled and one byte longer than asked, so that a short read still
  // leaves terminated text.
  if (bodyLength) message->body = static_cast<char*>(XCalloc((size_t)bodyLength + 1, 1));
  if (controlLength) message->control = static_cast<char*>(XCalloc((size_t)controlLength + 1, 1));

  int32_t read = MsgReadMsg(msg, &message->header, 0, message->bodyLength, message->body,
                            message->controlLength, message->control);
  int closed = MsgCloseMsg(msg);
  if (read == -1 || closed == -1) {
    report->status = LoadStatus::CannotRead;
    return nullptr;
  }
  XMSG& header = message->header;
  header.from[sizeof header.from - 1] = '\0';
  header.to[sizeof header.to - 1] = '\0';
  header.subj[sizeof header.subj - 1] = '\0';

  if (bodyLength) message->body[bodyLength - 1] = '\0';
  // The key is made from the stored bytes, before the copy is converted.
  MsgMakeKey(handle, handle->cur_msg, &header, message->control, message->controlLength,
             &message->key);
  message->uid = message->key.uid;
  ConvertMessageText(message, area);

  if (area) TestAddressee(message, area);

  if (withLines) {
    PrepareTexts(message);
    FormatMessageLines(message, width, progress);
    if (area) ParseKludges(message, area);
  }
  return owned;
}

void FormatMessageLines(MessageText* message, int width, FormatProgress progress) {
  LineList old(message->lines);
  message->lines = nullptr;
  if (message->bodySource) {
    // Formatting cuts the text in place; each layout starts from the copy.
    std::strcpy(message->body, message->bodySource);
    message->lines = FormatLines(message->body, width, progress).release();
  } else {
    message->body[0] = '\r';
    message->body[1] = '\0';
    message->lines = FormatLines(message->body, width, progress).release();
    // A lone carriage return would give a second, empty line.
    DropEmptyLast(message->lines);
  }
  if (message->kludgeSource) {
    std::strcpy(message->kludgeText, message->kludgeSource);
    Line* kludges = FormatLines(message->kludgeText, width, progress).release();
    Line* last = DropEmptyLast(kludges);
    last->next = message->lines;
    message->lines = kludges;
  }
}

MessageText::~MessageText() {
  std::free(control);
  std::free(kludgeText);
  std::free(kludgeSource);
  std::free(body);
  std::free(bodySource);
  FreeLineChain()(lines);
}
