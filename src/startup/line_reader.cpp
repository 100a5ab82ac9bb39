// LineReader: buffered reading of the configuration files, one line at a
// time, with LF or CR LF line ends. A line that does not fit the buffer comes
// in pieces, so memory stays bounded whatever the file holds.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/platform.h"
#include "startup/startup.h"

namespace {
constexpr size_t kBufferSize = 4096;
constexpr size_t kBlock = 512;
}  // namespace

struct LineReader {
  int fd = -1;
  size_t pos = 0;  // next unread byte
  size_t end = 0;  // end of the data in buf
  char buf[kBufferSize + 1];  // +1: room for the NUL of a line that fills it
};

namespace {

// Reads until `want` bytes came or the file ended; -1 on a read error.
ssize_t ReadFull(int fd, char* to, size_t want) {
  size_t got = 0;
  while (got < want) {
    ssize_t n = ReadSome(fd, to + got, want - got);
    if (n < 0) return -1;
    if (n == 0) break;
    got += (size_t)n;
  }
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

LineReader* LineReaderOpen(const char* fileName) {
  if (!fileName) return nullptr;
  int fd = open(fileName, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  LineReader* r = new LineReader;
  r->fd = fd;
  ssize_t n = ReadFull(fd, r->buf, kBufferSize);
  if (n < 0) {
    LineReaderClose(r);
    return nullptr;
  }
  r->end = (size_t)n;
  return r;
}

char* LineReaderNext(LineReader* r) {
  if (!r) return nullptr;
  if (char* lf = FindLf(r)) return TakeLine(r, lf);

  size_t rest = r->end - r->pos;
  memmove(r->buf, r->buf + r->pos, rest);
  r->pos = 0;
  r->end = rest;
  if (kBufferSize - rest < kBlock) {
    r->buf[rest] = '\0';
    r->pos = rest;
    return r->buf;
  }
  // The buffer holding no unread byte does not mean the file has ended: a
  // line that filled the whole buffer was just handed out as a piece.
  ssize_t n = ReadFull(r->fd, r->buf + rest, (kBufferSize - rest) / kBlock * kBlock);
  if (n < 0) return nullptr;
  r->end += (size_t)n;
  if (r->end == 0) return nullptr;
  if (char* lf = FindLf(r)) return TakeLine(r, lf);
  r->buf[r->end] = '\0';
  r->pos = r->end;
  return r->buf;
}

void LineReaderClose(LineReader* r) {
  if (!r) return;
  if (r->fd >= 0) close(r->fd);
  delete r;
}
