// The charset of a loaded message and its text in the local code page. The
// charset is the one a CHRS kludge names (CHARSET and the older CODEPAGE
// kludge too); without one, or with a name not known, the message is taken
// as written in the local code page. Only the copy in memory is converted.
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <utility>

#include "message/message.h"
#include "platform/platform.h"

namespace {

// TEXT (SIZE bytes of room, NUL-terminated) replaced by its conversion;
// a longer result is cut to fit.
void ConvertField(char* text, size_t size, const std::string& from, std::vector<KeptChar>* kept = nullptr) {
  std::string local = ConvertToLocalKeeping(std::string_view(text, strnlen(text, size)), from, kept);
  if (local.size() > size - 1) local.resize(size - 1);
  std::memcpy(text, local.c_str(), local.size() + 1);
}

}  // namespace

// Kludges start with 0x01 and end at the next 0x01, a line end or a NUL.
std::string CharsetKludge(const char* text, size_t length) {
  static const char* const kNames[] = {"CHRS", "CHARSET", "CODEPAGE"};
  const char* end = text + length;
  for (const char* p = text; p && p < end; p = (const char*)std::memchr(p + 1, '\x01', (size_t)(end - p - 1))) {
    if (*p != '\x01') continue;
    const char* kludge = p + 1;
    // Every name starts with C: most kludges are passed at their first letter.
    if (kludge >= end || (*kludge | 0x20) != 'c') continue;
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

std::string SourceCharset(const std::string& label, const Area* area) {
  if (area && !settings.areaCodepages.empty()) {
    std::string tag = area->tag;
    for (char& c : tag) c = (char)toupper((unsigned char)c);
    auto it = settings.areaCodepages.find(tag);
    if (it != settings.areaCodepages.end()) return it->second;
  }
  std::string from = CharsetFromKludge(label.c_str());
  return from.empty() ? UnlabelledCharset() : from;
}

std::string StoredCharset(const char* control, size_t controlLength, const char* body, const Area* area) {
  std::string label;
  if (control) label = CharsetKludge(control, controlLength);
  if (label.empty() && body && std::strchr(body, '\x01')) label = CharsetKludge(body, std::strlen(body));
  return SourceCharset(label, area);
}

namespace {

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

// A buffer of at least ROOM + 1 zeroed bytes holding TEXT converted.
char* ConvertBuffer(char* text, size_t room, const std::string& from, std::vector<KeptChar>* kept = nullptr) {
  if (!text) return text;
  std::string local = ConvertToLocalKeeping(text, from, kept);
  size_t size = (local.size() > room ? local.size() : room) + 1;
  char* out = static_cast<char*>(XCalloc(size, 1));
  std::memcpy(out, local.data(), local.size());
  std::free(text);
  return out;
}

}  // namespace

void HeaderToLocal(XMSG* header, const char* control, size_t controlLength, const Area* area) {
  if (!LocalCodepageSet()) return;
  std::string from = SourceCharset(control ? CharsetKludge(control, controlLength) : "", area);
  HeaderFromCharset(header, from);
}

void HeaderFromCharset(XMSG* header, const std::string& from) {
  if (from.empty()) return;
  ConvertField(header->from, sizeof header->from, from);
  ConvertField(header->to, sizeof header->to, from);
  ConvertField(header->subj, sizeof header->subj, from);
}

void ConvertMessageText(MessageText* message, const Area* area) {
  std::string label;
  if (message->control) label = CharsetKludge(message->control, message->controlLength);
  if (label.empty() && message->body && std::strstr(message->body, "\x01"))
    label = CharsetKludge(message->body, std::strlen(message->body));
  std::string from = SourceCharset(label, area);
  std::snprintf(message->charsetLabel, sizeof message->charsetLabel, "%s", label.c_str());
  std::snprintf(message->charset, sizeof message->charset, "%s", from.c_str());
  if (!LocalCodepageSet()) return;

  std::string source = from.empty() ? LocalCodepage() : from;
  const bool eightBit = CharsetCharacter(source, 'A') == 'A';
  if (message->body && eightBit && !SoftCrIsLetter(source)) DropSoftCrs(message->body);
  message->textFlags |= TEXT_LOCAL;
  if (from.empty()) return;

  XMSG& header = message->header;
  KeptChars& kept = message->kept;
  ConvertField(header.from, sizeof header.from, from, &kept.from);
  ConvertField(header.to, sizeof header.to, from, &kept.to);
  ConvertField(header.subj, sizeof header.subj, from, &kept.subject);
  message->body = ConvertBuffer(message->body, message->bodyLength, from, &kept.body);
  message->control = ConvertBuffer(message->control, message->controlLength, from);
}

void HeaderToUtf8(XMSG* header) {
  for (auto [text, size] : {std::pair<char*, size_t>{header->from, sizeof header->from},
                            {header->to, sizeof header->to}, {header->subj, sizeof header->subj}}) {
    std::string out;
    ConvertFromLocal(std::string_view(text, strnlen(text, size)), "UTF-8", &out);
    // A longer form is cut at a character, never inside one.
    size_t keep = out.size() < size ? out.size() : size - 1;
    while (keep > 0 && keep < out.size() && ((unsigned char)out[keep] & 0xC0) == 0x80) keep--;
    std::memcpy(text, out.data(), keep);
    std::memset(text + keep, 0, size - keep);
  }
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
