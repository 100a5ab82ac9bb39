// Allocation that never returns null. When memory runs out the program cannot
// go on safely, so it tells the user and ends with exit code 254.
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/files.h"
#include "platform/memory.h"
#include "platform/terminal.h"
#include "platform/platform_internal.h"

namespace {

const char kMessage[] = "Out of memory! Press a key twice to abort..";

void WriteAll(int fd, const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, text, length);
    if (n <= 0) return;
    text += n;
    length -= (size_t)n;
  }
}

// Two key codes straight from the keyboard. An extended key sends more than
// one byte on a terminal just as it gave two codes on the console, so two
// bytes are what "two codes" means here. Nothing here may allocate.
void ReadTwoKeys() {
  if (!isatty(0)) return;
  termios saved;
  bool raw = tcgetattr(0, &saved) == 0;
  if (raw) {
    termios t = saved;
    t.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &t);
  }
  for (int i = 0; i < 2; i++) {
    char c;
    if (read(0, &c, 1) <= 0) break;
  }
  if (raw) tcsetattr(0, TCSANOW, &saved);
}

void NewHandler() { OutOfMemory(false); }

}  // namespace

[[noreturn]] void OutOfMemory(bool leadingNewline) {
  bool headless = TermIsHeadless();
  Cell* cells = ScreenBuffer();
  if (cells) {
    for (int i = 0; i < screenRows * screenCols; i++) cells[i] = Cell{};
  }
  if (!headless) {
    // Leave curses first: the message goes to the normal terminal, where the
    // user can read it. The fatal restore allocates nothing and calls no
    // curses function, which may be what ran out of memory.
    FatalRestoreTerminal();
    if (isatty(1)) {
      static const char kClear[] = "\033[H\033[2J";
      WriteAll(1, kClear, sizeof kClear - 1);
    }
  }
  if (leadingNewline) WriteAll(1, "\n", 1);
  WriteAll(1, kMessage, sizeof kMessage - 1);
  if (!headless) ReadTwoKeys();
  _exit(254);
}

void* XMalloc(size_t size) {
  if (size == 0) size = 2;
  void* block = malloc(size);
  if (!block) OutOfMemory(false);
  return block;
}

void* XCalloc(size_t count, size_t size) {
  if (size == 0) size = 2;
  void* block = calloc(count, size);
  // glibc gives a unique block for a count of 0; another allocator may not.
  if (!block && count == 0) block = calloc(1, size);
  if (!block) OutOfMemory(false);
  return block;
}

char* XStrdup(const char* text) {
  if (!text) text = "";
  size_t length = strlen(text) + 1;
  char* copy = (char*)malloc(length < 2 ? 2 : length);
  if (!copy) OutOfMemory(true);
  memcpy(copy, text, length);
  return copy;
}

void InstallNewHandler() { std::set_new_handler(NewHandler); }
