// + and - in the reader: the nearest area after or before the current one
// whose highest message lies beyond its lastread message.
#include "areas/areas.h"
#include "screen/screen.h"

Area* NextAreaWithMail(Area* current, Command direction) {
  if (!current) return nullptr;
  const bool back = direction == Command::PreviousAreaWithMail;
  for (Area* a = back ? current->prev : current->next; a; a = back ? a->prev : a->next) {
    if (EscPressed()) return nullptr;
    ShowHint(Format("Scanning area: %s", a->description.c_str()).c_str());
    if (!a->scanned) {
      if (a->baseType & (MSGTYPE_SQUISH | MSGTYPE_JAM)) {
        if (a->baseType & MSGTYPE_JAM)
          CountJamIndex(a);
        else
          CountSquishArea(a, false);
        // The index may hold records the library no longer counts; the
        // library has the last word on an area that looks like it has mail.
        if (a->highMsg > a->lastRead) ScanArea(a);
      } else {
        ScanArea(a);
      }
    }
    if (a->highMsg > a->lastRead) return a;
  }
  return nullptr;
}
