// The charset of a loaded message and its text in the local code page. The
// charset is the one a CHRS kludge names (CHARSET and the older CODEPAGE
// kludge too); without one, or with a name not known, the message is taken
// as written in the local code page. Only the copy in memory is converted.
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "message/message.h"
#include "platform/platform.h"

namespace {

// The value of the first charset kludge in TEXT (kludges start with 0x01 and
// end at the next 0x01, a line end or a NUL), or "".
std::string CharsetKludge(const char* text, size_t length) {
  static const char* const kNames[] = {"CHRS", "CHARSET", "CODEPAGE"};
  const char* end = text + length;
  for (const char* p = text; p && p < end; p = (const char*)std::memchr(p + 1, '\x01', (size_t)(end - p - 1))) {
    if (*p != '\x01') continue;
    const char* kludge = p + 1;
    for (const char* name : kNames) {
      size_t n = std::strlen(name);
      if ((size_t)(end - kludge) <= n || strncasecmp(kludge, name, n) != 0) continue;
      const char* value = kludge + n;
      if (*value != ':' && *value != ' ') continue;
      if (*value == ':') value++;
      while (value < end && *value == ' ') value++;
      size_t len = 0;
      while (value + len < end && value[len] && value[len] != '\x01' && value[len] != '\r' && value[len] != '\n') len++;
      while (len > 0 && value[len - 1] == ' ') len--;
      return std::string(value, len);
    }
  }
  return "";
}

// 0x8D is a soft line end in FidoNet text except in the Cyrillic DOS code
// pages, where it is the capital letter EN and far too common to drop.
bool SoftCrIsLetter(const std::string& charset) {
  uint32_t cp = CharsetCharacter(charset, 0x8D);
  return cp >= 0x0400 && cp <= 0x04FF;
}

void DropSoftCrs(char* text) {
  char* out = text;
  for (char* in = text; *in; ++in)
    if (*in != '\x8d') *out++ = *in;
  *out = '\0';
}

// TEXT (SIZE bytes of room, NUL-terminated) replaced by its conversion;
// a longer result is cut to fit.
void ConvertField(char* text, size_t size, const std::string& from) {
  int lost = 0;
  std::string local = ConvertToLocal(std::string_view(text, strnlen(text, size)), from, &lost);
  if (local.size() > size - 1) local.resize(size - 1);
  std::memcpy(text, local.c_str(), local.size() + 1);
}

// A buffer of at least ROOM + 1 zeroed bytes holding TEXT converted.
char* ConvertBuffer(char* text, size_t room, const std::string& from) {
  if (!text) return text;
  int lost = 0;
  std::string local = ConvertToLocal(text, from, &lost);
  size_t size = (local.size() > room ? local.size() : room) + 1;
  char* out = static_cast<char*>(XCalloc(size, 1));
  std::memcpy(out, local.data(), local.size());
  std::free(text);
  return out;
}

}  // namespace

void HeaderToLocal(XMSG* header, const char* control, size_t controlLength) {
  if (!LocalCodepageSet() || !control) return;
  std::string from = CharsetFromKludge(CharsetKludge(control, controlLength).c_str());
  if (from.empty()) return;
  ConvertField(header->from, sizeof header->from, from);
  ConvertField(header->to, sizeof header->to, from);
  ConvertField(header->subj, sizeof header->subj, from);
}

void ConvertMessageText(MessageText* message) {
  std::string label;
  if (message->control) label = CharsetKludge(message->control, message->controlLength);
  if (label.empty() && message->body && std::strstr(message->body, "\x01"))
    label = CharsetKludge(message->body, std::strlen(message->body));
  std::string from = CharsetFromKludge(label.c_str());
  std::snprintf(message->charsetLabel, sizeof message->charsetLabel, "%s", label.c_str());
  std::snprintf(message->charset, sizeof message->charset, "%s", from.c_str());
  if (!LocalCodepageSet()) return;

  std::string source = from.empty() ? LocalCodepage() : from;
  const bool eightBit = CharsetCharacter(source, 'A') == 'A';
  if (message->body && eightBit && !SoftCrIsLetter(source)) DropSoftCrs(message->body);
  message->textFlags |= TEXT_LOCAL;
  if (from.empty()) return;

  XMSG& header = message->header;
  ConvertField(header.from, sizeof header.from, from);
  ConvertField(header.to, sizeof header.to, from);
  ConvertField(header.subj, sizeof header.subj, from);
  message->body = ConvertBuffer(message->body, message->bodyLength, from);
  message->control = ConvertBuffer(message->control, message->controlLength, from);
}

bool ConvertBackToMessageCharset(const MessageText* message, const XMSG* storedHeader, XMSG* header,
                                 std::string* body) {
  if (!(message->textFlags & TEXT_LOCAL) || !message->charset[0]) return true;
  const std::string to = message->charset;
  XMSG converted = *header;
  struct Field {
    char* text;
    const char* stored;
    size_t size;
  } fields[] = {{converted.from, storedHeader ? storedHeader->from : nullptr, sizeof converted.from},
                {converted.to, storedHeader ? storedHeader->to : nullptr, sizeof converted.to},
                {converted.subj, storedHeader ? storedHeader->subj : nullptr, sizeof converted.subj}};
  for (const Field& f : fields) {
    std::string_view local(f.text, strnlen(f.text, f.size));
    if (f.stored) {
      // A field the user left as it was keeps its stored bytes, also the
      // characters that the local code page showed as '?'.
      std::string_view raw(f.stored, strnlen(f.stored, f.size));
      int lost = 0;
      if (ConvertToLocal(raw, to, &lost) == local) {
        std::memcpy(f.text, raw.data(), raw.size());
        std::memset(f.text + raw.size(), 0, f.size - raw.size());
        continue;
      }
    }
    std::string out;
    if (!ConvertFromLocal(local, to, &out)) return false;
    // A longer form (UTF-8) is cut at a character, never inside one.
    size_t keep = out.size() < f.size ? out.size() : f.size - 1;
    while (keep > 0 && keep < out.size() && ((unsigned char)out[keep] & 0xC0) == 0x80) keep--;
    std::memcpy(f.text, out.data(), keep);
    std::memset(f.text + keep, 0, f.size - keep);
  }
  std::string text;
  if (body && !ConvertFromLocal(*body, to, &text)) return false;
  *header = converted;
  if (body) *body = text;
  return true;
}
