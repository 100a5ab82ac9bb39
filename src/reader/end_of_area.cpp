// The box shown when the user moves on from the last message of an area.
#include "reader/reader.h"
#include "screen/screen.h"

Command EndOfAreaBox() {
  const ColorScheme& c = settings.colors;
  Window* w = WindowCreate(11, 12, 17, 68, c.popFrame, c.popText, 0, 0, ' ');
  WindowOpen(w);
  WindowPrint(w, 0, 1, "           End of messages in this area!");
  Beep();
  SleepMs(1000);
  WindowPrint(w, 2, 1, "<right>, <enter> or '+' : next area with new mail");
  WindowPrint(w, 3, 1, "<ESC>                   : exit area");
  WindowPrint(w, 4, 1, "Other keys              : remove this text");
  // Keys typed while the box was appearing were meant for the message, not
  // for the box.
  DiscardWaitingKeys();
  int key = GetKey();
  WindowClose(w);
  if (key == K_LEAVE) return Command::Quit;
  const KeyRow<Command>* row = FindKey(EndOfAreaKeys(), key);
  return row ? row->action : Command::None;
}
