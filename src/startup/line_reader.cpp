// LineReader: buffered reading of the configuration files, one line at a
// time, with LF or CR LF line ends. A line that does not fit the buffer comes
// in pieces, or is skipped whole and counted, so memory stays bounded
// whatever the file holds. Only a regular file of at most 64 MiB is read: a
// device or a FIFO could block or never end.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/platform.h"
#include "startup/startup.h"

namespace {
constexpr size_t kBufferSize = 4096;
constexpr size_t kBlock = 512;
constexpr off_t kMaxBytes = 64L * 1024 * 1024;
}  // namespace

struct LineReader {
  int fd = -1;
  size_t pos = 0;  // next unread byte
  size_t end = 0;  // end of the data in buf
  off_t readBytes = 0;
  bool skipLong = false;
  bool inPiece = false;  // the last text handed out did not end its line
  long lineNo = 0;       // of the last text handed out
  long longLines = 0;
  long firstLong = 0;
  char buf[kBufferSize + 1];  // +1: room for the NUL of a line that fills it
};

namespace {

// Reads until `want` bytes came or the file ended; -1 on a read error.
ssize_t ReadFull(LineReader* r, char* to, size_t want) {
  // A file that grows while it is read stops at the cap too.
  if (r->readBytes >= kMaxBytes) return 0;
  if ((off_t)want > kMaxBytes - r->readBytes) want = (size_t)(kMaxBytes - r->readBytes);
  int fd = r->fd;
  size_t got = 0;
  while (got < want) {
    ssize_t n = ReadSome(fd, to + got, want - got);
    if (n < 0) return -1;
    if (n == 0) break;
    got += (size_t)n;
  }
  r->readBytes += (off_t)got;
  return (ssize_t)got;
}

// Ends the line at the LF at `lf` (dropping a CR before it) and moves on.
char* TakeLine(LineReader* r, char* lf) {
  char* line = r->buf + r->pos;
  *lf = '\0';
  if (lf > line && lf[-1] == '\r') lf[-1] = '\0';
  r->pos = (size_t)(lf - r->buf) + 1;
  return line;
}

char* FindLf(LineReader* r) {
  return (char*)memchr(r->buf + r->pos, '\n', r->end - r->pos);
}

}  // namespace

LineReader* LineReaderOpen(const char* fileName, std::string* why) {
  if (why) why->clear();
  if (!fileName) return nullptr;
  int fd = open(fileName, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (why) *why = std::string(fileName) + ": " + strerror(errno);
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    if (why) *why = std::string("not a regular file: ") + fileName;
    return nullptr;
  }
  if (st.st_size > kMaxBytes) {
    close(fd);
    if (why) *why = std::string(fileName) + " is larger than 64 MiB, the most a configuration file may hold";
    return nullptr;
  }
  LineReader* r = new LineReader;
  r->fd = fd;
  ssize_t n = ReadFull(r, r->buf, kBufferSize);
  if (n < 0) {
    if (why) *why = std::string(fileName) + ": " + strerror(errno);
    LineReaderClose(r);
    return nullptr;
  }
  r->end = (size_t)n;
  return r;
}

namespace {

char* NextText(LineReader* r) {
  if (char* lf = FindLf(r)) return TakeLine(r, lf);

  size_t rest = r->end - r->pos;
  memmove(r->buf, r->buf + r->pos, rest);
  r->pos = 0;
  r->end = rest;
  if (kBufferSize - rest < kBlock) {
    r->buf[rest] = '\0';
    r->pos = rest;
    r->inPiece = true;
    return r->buf;
  }
  // The buffer holding no unread byte does not mean the file has ended: a
  // line that filled the whole buffer was just handed out as a piece.
  size_t want = (kBufferSize - rest) / kBlock * kBlock;
  ssize_t n = ReadFull(r, r->buf + rest, want);
  if (n < 0) return nullptr;
  r->end += (size_t)n;
  if (r->end == 0) return nullptr;
  if (char* lf = FindLf(r)) return TakeLine(r, lf);
  r->buf[r->end] = '\0';
  r->pos = r->end;
  r->inPiece = (size_t)n == want;  // short: the file ended, the last line is whole
  return r->buf;
}

}  // namespace

char* LineReaderNext(LineReader* r) {
  if (!r) return nullptr;
  for (;;) {
    bool continues = r->inPiece;
    r->inPiece = false;
    char* text = NextText(r);
    if (!text) return nullptr;
    if (!continues) ++r->lineNo;
    bool piece = continues || r->inPiece;
    if (!r->skipLong || !piece) return text;
    if (!continues && r->longLines++ == 0) r->firstLong = r->lineNo;
  }
}

void LineReaderSkipLongLines(LineReader* r) {
  if (r) r->skipLong = true;
}

long LineReaderLineNumber(LineReader* r) { return r ? r->lineNo : 0; }

long LineReaderLongLines(LineReader* r, long* first) {
  if (!r) return 0;
  if (first) *first = r->firstLong;
  return r->longLines;
}

void LineReaderClose(LineReader* r) {
  if (!r) return;
  if (r->fd >= 0) close(r->fd);
  delete r;
}
