// The dispatcher: runs the commands that screens hand on, in the subsystem
// each belongs to. It is the one place where the screens meet.
#include "compose/compose.h"
#include "reader/reader.h"
#include "startup/startup.h"

namespace {

// A pick list whose choice becomes the current entry; the reader then goes
// on where it was.
Command Pick(int (*pick)(), int* current) {
  if (int i = pick(); i >= 0) *current = i;
  return Command::KeepReading;
}

}  // namespace

Command DispatchCommand(CommandRecord& record) {
  switch (record.command) {
    case Command::Greetings:
      EditAreaGreetings(record.area);
      return Command::ShowAgain;
    case Command::PickAka:
      return Pick(PickAka, &currentAkaIndex);
    case Command::PickName:
      return Pick(PickName, &currentNameIndex);
    case Command::ShowPersonal:
      return ShowPersonal(record.handle, record.area, record.uid);
    default:
      return RunToolCommand(record);
  }
}
