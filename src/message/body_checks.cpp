// Checks on a finished body: the routing lines a tosser left at its end, the
// origin line of echomail, and disarming an old tear and origin line.
#include <cstring>
#include <string>

#include "message/message.h"

namespace {

bool IsTrailingSpace(char c) { return c == ' ' || c == '\r' || c == '\t' || c == '\n'; }

void StripTrailing(std::string& body) {
  size_t end = body.size();
  while (end > 0 && IsTrailingSpace(body[end - 1])) --end;
  body.resize(end);
}

// Start of the line that ends at `end`: after the last CR before it, with
// line feeds and soft CRs at its front passed over. *cr is that CR's
// position, or npos for the first line.
size_t LineStart(const std::string& body, size_t end, size_t* cr) {
  size_t pos = end == 0 ? std::string::npos : body.rfind('\r', end - 1);
  *cr = pos;
  size_t start = pos == std::string::npos ? 0 : pos + 1;
  while (start < end && (body[start] == '\n' || (unsigned char)body[start] == 0x8D)) ++start;
  return start;
}

bool IsTransportLine(const char* p, size_t length) {
  if (length == 0) return true;
  if (length >= 7 && strncmp(p, "SEEN-BY", 7) == 0) return true;
  if (p[0] != '\x01') return false;
  return (length >= 4 && strncasecmp(p + 1, "via", 3) == 0) || (length >= 5 && strncmp(p + 1, "PATH", 4) == 0);
}

}  // namespace

size_t TrimTransportLines(std::string& body) {
  if (body.empty()) return 0;
  StripTrailing(body);
  size_t end = body.size();
  for (;;) {
    size_t cr;
    size_t start = LineStart(body, end, &cr);
    if (cr == std::string::npos) break;  // the first line always stays
    if (!IsTransportLine(body.data() + start, end - start)) break;
    end = cr;
  }
  body.resize(end);
  StripTrailing(body);
  body += '\r';
  return body.size();
}

bool CheckOriginLine(std::string& body, bool* tooLong) {
  if (tooLong) *tooLong = false;
  if (body.empty()) return true;
  if (body.size() >= 2 && body[body.size() - 2] == ')' && body.back() == '\r') return false;
  StripTrailing(body);
  size_t cr = body.rfind('\r');
  size_t start = cr == std::string::npos ? 0 : cr + 1;
  if (body.compare(start, 11, " * Origin: ") != 0) return true;
  size_t open = body.rfind('(');
  if (open == std::string::npos || open < start) return true;
  size_t close = body.find(')', open);
  if (close == std::string::npos) return true;
  body.resize(close + 1);
  body += '\r';
  if (tooLong) *tooLong = body.size() - start > 80;
  return false;
}

void DisableTearAndOrigin(std::string& body) {
  size_t end = body.size();
  while (end > 0 && IsTrailingSpace(body[end - 1])) --end;
  size_t cr;
  size_t start = LineStart(body, end, &cr);
  if (body.compare(start, 11, " * Origin: ") == 0 && start < end) {
    body[start + 1] = '-';
    if (cr == std::string::npos) return;
    // The line before the origin line: the tear line, when there is one.
    end = cr;
    while (end > 0 && IsTrailingSpace(body[end - 1]) && body[end - 1] != '\r') --end;
    start = LineStart(body, end, &cr);
  }
  if (end - start >= 3 && body.compare(start, 3, "---") == 0) body.replace(start, 3, "___");
}
