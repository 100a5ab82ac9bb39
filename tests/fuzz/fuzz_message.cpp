// Hostile messages through the reader core: the input becomes a message's
// header fields, control information and body; the pieces are formatted and
// parsed directly, and the whole message is written to a private Squish or
// *.MSG area and loaded, shown and freed as the reader does.
//
// Input: byte 0 width (80 + byte % 121), byte 1 flags (bit 0 netmail area,
// bit 1 addressed to the configured user, bit 2 *.MSG area, bit 3 already
// received, bits 4-6 the local code page: none, CP866, KOI8-R, ISO-8859-1,
// CP1251, CP437, UTF-8 mail read into CP866 twice), bytes 2-3 control length (little-endian), then 36 bytes of
// `from`, 36 of `to`, 72 of `subj` (each cut to its field), the control
// information, and the rest as the body.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "msgapi/msgapi.h"
#include "reader/reader.h"
#include "screen/screen.h"
#include "store/store.h"
#include "support/test_support.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  std::string Take(size_t n) {
    if (n > size - pos) n = size - pos;
    std::string out(reinterpret_cast<const char*>(data + pos), n);
    pos += n;
    return out;
  }
};

void CopyField(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), text.size() < size - 1 ? text.size() : size - 1);
}

void Walk(Line* first) {
  for (Line* l = first; l; l = l->next) {
    volatile size_t length = std::strlen(l->text);
    (void)length;
    (void)IsQuoteLine(l->text);
  }
}

// The break rules character by character, without the formatter's shortcut
// for short lines: where each line ends and whether a CR ended it.
std::vector<std::pair<std::string, bool>> ReferenceBreaks(std::string text, int width) {
  std::vector<std::pair<std::string, bool>> lines;
  size_t start = 0, breakAt = std::string::npos;
  int column = 0;
  bool hardEnd = false;
  text = text.substr(0, std::strlen(text.c_str()));
  for (size_t p = 0; p < text.size(); ++p) {
    char c = text[p];
    if (c == ' ') breakAt = p;
    if (c == '\r') {
      breakAt = p;
      hardEnd = true;
      column = width;
    }
    if (c == '\t') {
      column += 2;
      breakAt = p;
    }
    if (++column <= width) continue;
    if (breakAt == std::string::npos) breakAt = start + width - 2;
    lines.emplace_back(text.substr(start, breakAt - start), hardEnd);
    column = int(p - breakAt);
    start = breakAt + 1;
    breakAt = std::string::npos;
    hardEnd = false;
  }
  lines.emplace_back(text.substr(start), hardEnd);
  return lines;
}

void CompareWithReference(const std::string& body, Line* first, int width) {
  auto expected = ReferenceBreaks(body, width);
  size_t i = 0;
  bool afterOrigin = false;
  for (Line* l = first; l; l = l->next, ++i) {
    if (i >= expected.size() || expected[i].first != l->text) std::abort();
    // Tear, origin and SEEN-BY lines lose their line-end mark.
    afterOrigin = afterOrigin || (l->lineFlags & LINE_ORIGIN);
    bool marked = (l->lineFlags & (LINE_ORIGIN | LINE_TEAR)) ||
                  (afterOrigin && (l->lineFlags & LINE_KLUDGE));
    if (!marked && expected[i].second != ((l->lineFlags & LINE_HARDEND) != 0)) std::abort();
  }
  // Only an empty last line after an origin line may be missing.
  if (i != expected.size() && !(i + 1 == expected.size() && expected.back().first.empty()))
    std::abort();
}

// The pieces alone, as LoadMessage puts them together.
void Direct(const std::string& control, const std::string& body, int width, Area* area) {
  std::vector<char> text(body.begin(), body.end());
  text.push_back('\0');
  MessageText message;
  message.lines = FormatLines(text.data(), width).release();
  CompareWithReference(body, message.lines, width < 3 ? 3 : width);
  char* kludges = CvtCtrlToKludge(control.data(), (dword)control.size());
  LineList kludgeLines = FormatLines(kludges, width);
  Walk(kludgeLines.get());
  ParseKludges(&message, area);
  Walk(message.lines);
  std::free(kludges);
}

void ThroughTheLibrary(const XMSG& header, const std::string& control, const std::string& body, int width,
                       Area* area) {
  EmptyDir(ScratchDir());
  MSGA* handle = MsgOpenArea(area->path.c_str(), MSGAREA_CRIFNEC, area->baseType);
  if (!handle) return;
  MSGH* msg = MsgOpenMsg(handle, MOPEN_CREATE, 0);
  if (msg) {
    XMSG copy = header;
    MsgWriteMsg(msg, 0, &copy, body.data(), (dword)body.size(), (dword)body.size(),
                (dword)control.size(), control.empty() ? nullptr : control.data());
    MsgCloseMsg(msg);
  }
  HeadlessPushKey('x');  // for a box that waits
  HeadlessPushKey('x');
  dword first = handle->num_msg ? MsgListNumbers(handle).front() : 1;
  LoadReport report;
  MessagePtr message = LoadMessage(first, handle, true, area, width, &report);
  if (!message && report.status == LoadStatus::Loaded) std::abort();
  if (message && (message->textFlags & TEXT_TOUSER)) MarkReceived(handle, &message->key, message->header);
  if (message) {
    Walk(message->lines);
    PaintHeader(message.get(), area->kind == AREA_NETMAIL, message->textFlags & TEXT_TOUSER);
    PaintStatusLine(message.get(), area, handle);
  }
  MsgCloseArea(handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  Reader in{data, size};
  int width = 80 + uint8_t(in.Take(1)[0]) % 121;
  uint8_t flags = static_cast<uint8_t>(in.Take(1)[0]);
  std::string lengthBytes = in.Take(2);
  size_t controlLength = uint8_t(lengthBytes[0]) | (size_t(uint8_t(lengthBytes[1])) << 8);

  XMSG header;
  CopyField(header.from, sizeof header.from, in.Take(36));
  CopyField(header.to, sizeof header.to, in.Take(36));
  CopyField(header.subj, sizeof header.subj, in.Take(72));
  if (flags & 0x02) std::strcpy(header.to, "Sysop Name");
  if (flags & 0x08) header.attr |= MSGREAD;
  header.dest = NETADDR{2, 5020, 1, 0};
  std::string control = in.Take(controlLength);
  std::string body = in.Take(size);

  ResetHeadless(25, width);
  StartUpSettings().names[0].name = "Sysop Name";
  StartUpSettings().akas[0] = NETADDR{2, 5020, 1, 0};
  Area area;
  area.kind = (flags & 0x01) ? AREA_NETMAIL : AREA_ECHOMAIL;
  if (flags & 0x04) {
    area.baseType = MSGTYPE_SDM;
    area.path = ScratchDir();
  } else {
    area.baseType = MSGTYPE_SQUISH;
    area.path = ScratchDir() + "/base";
  }

  static const char* const kCodepages[8] = {nullptr, "CP866", "KOI8-R", "ISO-8859-1",
                                            "CP1251", "CP437", "CP866", "CP866"};
  if (const char* codepage = kCodepages[(flags >> 4) & 7]) SetLocalCodepage(codepage);
  Direct(control, body, width, &area);
  ThroughTheLibrary(header, control, body, width, &area);
  ResetLocalCodepage();
  return 0;
}
