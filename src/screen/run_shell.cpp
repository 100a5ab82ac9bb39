// The shell: the command interpreter on the handed-over terminal, and the
// screen exactly as it was afterwards. Every screen offers it (J, Alt-J).
#include "screen/screen.h"

int RunShell() {
  PushScreen();
  SetCursorShape(2);
  FillRect(0, 0, screenRows - 1, screenCols - 1, 7, ' ');
  PrintAt(1, 0, 7, "Kelpo - the FidoNet message reader for Linux terminals");
  PrintAt(3, 0, 7, "Shell - type exit to return to Kelpo..");
  SetCursorPos(4, 0);
  int status = RunInterpreter();
  if (status < 0) Notice(FitFileMessage("Can't start the shell %s!", InterpreterPath(), 60).c_str());
  SetCursorShape(0);
  PopScreen();
  return status;
}
