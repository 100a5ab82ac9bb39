// Reads the kludges that later commands need (MSGID, REPLYTO, REPLYADDR,
// FLAGS) and the origin address out of a loaded message's lines.
#include <cctype>
#include <cstring>
#include <strings.h>

#include "model/model.h"
#include "message/message.h"

namespace {

// Stops looking for the origin address once it is known this many lines in.
constexpr int ENOUGH_LINES = 22;

// Reads one "%d" the way sscanf does (leading white space, a sign, digits),
// without its undefined behaviour on numbers that do not fit: they wrap.
bool ScanNumber(const char*& p, int* value) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  unsigned number = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) number = number * 10u + unsigned(*p++ - '0');
  *value = static_cast<int>(negative ? 0u - number : number);
  return true;
}

// The pattern "%d:%d/%d.%d": parts that do not match stay 0.
NETADDR ScanAddress(const char* text) {
  static const char separators[] = {':', '/', '.'};
  int parts[4] = {0, 0, 0, 0};
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (*p != separators[i - 1]) break;
      ++p;
    }
    if (!ScanNumber(p, &parts[i])) break;
  }
  NETADDR address;
  address.zone = static_cast<word>(parts[0]);
  address.net = static_cast<word>(parts[1]);
  address.node = static_cast<word>(parts[2]);
  address.point = static_cast<word>(parts[3]);
  return address;
}

// The text from position `offset` on, or "" when the line is shorter.
const char* From(const char* text, size_t offset) {
  return std::strlen(text) >= offset ? text + offset : "";
}

const char* SkipBlanks(const char* text) {
  while (*text == ' ') ++text;
  return text;
}

void CopyField(char* field, size_t size, const char* text, size_t length) {
  if (length > size - 1) length = size - 1;
  std::memcpy(field, text, length);
  field[length] = '\0';
}

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The address between the last parentheses of an origin line.
bool OriginAddress(const char* text, NETADDR* address) {
  const char* open = std::strrchr(text, '(');
  const char* close = std::strrchr(text, ')');
  if (!open || !close || close < open) return false;
  const char* start = open;
  const char* end = close;
  while (start < end && !IsDigit(*start)) ++start;
  while (end > start && !IsDigit(*end)) --end;
  char buffer[80];
  CopyField(buffer, sizeof buffer, start, static_cast<size_t>(end - start) + 1);
  *address = NETADDR{};
  ParseAddress(buffer, address, -1);
  return true;
}

}  // namespace

void ParseKludges(MessageText* message, Area* area) {
  XMSG& header = message->header;
  const bool netmail = area && area->kind == AREA_NETMAIL;
  bool origKnown = netmail;
  if (!netmail) header.orig = NETADDR{};

  int processed = 0;
  for (Line* line = message->lines; line; line = line->next) {
    const char* text = line->text;
    if ((line->lineFlags & LINE_KLUDGE) && text[0] == '\x01') {
      if (std::strncmp(text, "\x01MSGID:", 7) == 0) {
        const char* id = From(text, 8);
        CopyField(message->msgid, sizeof message->msgid, id, std::strlen(id));
        if (!netmail) {
          const char* p = id;
          while (*p && !IsDigit(*p)) ++p;
          NETADDR address = ScanAddress(p);
          if (address.zone != 0 && address.net != 0) {
            header.orig = address;
            origKnown = true;
          }
        }
      } else if (strncasecmp(text, "\x01REPLYTO", 8) == 0) {
        const char* rest = SkipBlanks(From(text, 9));
        message->replyToAddr = ScanAddress(rest);
        const char* name = rest + std::strcspn(rest, " \t\n\r");
        name = SkipBlanks(name);
        CopyField(message->replyToName, sizeof message->replyToName, name,
                  std::strcspn(name, "\n\r"));
      } else if (strncasecmp(text, "\x01REPLYADDR", 10) == 0) {
        const char* addr = SkipBlanks(From(text, 11));
        CopyField(message->replyAddr, sizeof message->replyAddr, addr, std::strlen(addr));
      } else if (strncasecmp(text, "\x01" "FLAGS", 6) == 0) {
        if (std::strstr(From(text, 7), "DIR")) header.attr |= MSGCRASH | MSGHOLD;
      }
      if (message->replyToAddr.zone != 0 && message->replyToName[0] && message->replyAddr[0])
        message->textFlags |= TEXT_GATEDREPLY;
    } else if ((line->lineFlags & LINE_ORIGIN) && !origKnown) {
      NETADDR address;
      if (OriginAddress(text, &address) && !netmail) {
        header.orig = address;
        origKnown = true;
      }
    }
    if (++processed >= ENOUGH_LINES && origKnown) break;
  }
}
