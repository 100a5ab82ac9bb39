// Leaving the program: the echolog for the mail processor, a plain screen
// with the sign-off line, and the exit code that tells which mail was written.
#include <cstdio>
#include <string>

#include "screen/screen.h"
#include "startup/startup.h"

namespace {

constexpr int kNetmailWritten = 1;
constexpr int kEchomailWritten = 2;
constexpr int kLocalWritten = 4;

}  // namespace

int WriteEcholog() {
  if (settings.echologPath.empty()) return 0;
  FILE* file = fopen(settings.echologPath.c_str(), "a");
  if (!file) {
    Notice(FitFileMessage("Can't open %s!", settings.echologPath).c_str());
    return 0;
  }
  int result = 0;
  bool writeFailed = false;
  for (Area* area = FirstArea(settings.areas); area; area = area->next) {
    if (!area->mailEntered) continue;
    switch (area->kind) {
      case AREA_ECHOMAIL:
        // CR LF is the line end that echolog readers of the node's tools
        // expect, whatever the system's own convention.
        if (fprintf(file, "%s\r\n", area->tag.c_str()) < 0) writeFailed = true;
        result |= kEchomailWritten;
        break;
      case AREA_NETMAIL:
        result |= kNetmailWritten;
        break;
      case AREA_LOCAL:
        result |= kLocalWritten;
        break;
      default:
        break;
    }
  }
  if (fclose(file) != 0) writeFailed = true;
  // The mail is in the bases either way, so the exit code still tells the
  // mail processor about it; the user learns that the echolog is incomplete.
  if (writeFailed) Notice(FitFileMessage("Error writing %s!", settings.echologPath).c_str());
  return result;
}

const char* SignOffText() { return KELPO_PROGRAM " - thank you for reading FidoNet with Kelpo."; }

int Shutdown() {
  int exitCode = WriteEcholog();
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
