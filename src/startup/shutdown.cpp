// Leaving the program: the echolog for the mail processor, a plain screen
// with the sign-off line, and the exit code that tells which mail was written.
#include <cstdio>
#include <string>

#include "finder/finder.h"
#include "screen/screen.h"
#include "startup/startup.h"

namespace {

constexpr int kNetmailWritten = 1;
constexpr int kEchomailWritten = 2;
constexpr int kLocalWritten = 4;

}  // namespace

int WriteEcholog() {
  if (settings.echologPath.empty()) return 0;
  // The tags first: the file is opened only when it has a line to hold. A
  // mail processor that finds the file scans only the areas it lists (an
  // empty one: none), so an empty file would hide mail from it.
  int result = 0;
  std::string lines;
  for (Area* area = FirstArea(settings.areas); area; area = area->next) {
    if (!area->mailEntered) continue;
    switch (area->kind) {
      case AREA_ECHOMAIL:
        result |= kEchomailWritten;
        break;
      case AREA_NETMAIL:
        // Listed as well: the tosser then scans (and packs) the netmail
        // area too, even when the file came from an earlier run.
        result |= kNetmailWritten;
        break;
      case AREA_LOCAL:
        result |= kLocalWritten;
        continue;
      default:
        continue;
    }
    // CR LF is the line end that echolog readers of the node's tools
    // expect, whatever the system's own convention.
    lines += area->tag + "\r\n";
  }
  if (lines.empty()) return result;
  FILE* file = fopen(settings.echologPath.c_str(), "a");
  if (!file) {
    Notice(FitFileMessage("Can't open %s!", settings.echologPath).c_str());
    return 0;
  }
  bool writeFailed = fwrite(lines.data(), 1, lines.size(), file) != lines.size();
  if (fclose(file) != 0) writeFailed = true;
  // The mail is in the bases either way, so the exit code still tells the
  // mail processor about it; the user learns that the echolog is incomplete.
  if (writeFailed) Notice(FitFileMessage("Error writing %s!", settings.echologPath).c_str());
  return result;
}

const char* SignOffText() { return KELPO_PROGRAM " - thank you for reading FidoNet with Kelpo."; }

int Shutdown() {
  int exitCode = WriteEcholog();
  // The indexing of the last second is committed, not done again next time.
  IndexClose();
  MsgCloseApi();
  ClearScreen();
  SetCursorShape(2);
  PrintAt(1, 0, 7, SignOffText());
  SetCursorPos(3, 0);
  TermPresent();
  TermClose();
  // Curses takes its screen with it when it ends; the line is printed again
  // on the normal terminal so the user sees it.
  if (!TermIsHeadless()) {
    fputs(SignOffText(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
  }
  return exitCode;
}
