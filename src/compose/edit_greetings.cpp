// The editing screen of an area's greetings, signoff and origin (key H).
#include <cstdio>
#include <string>

#include "compose/compose.h"
#include "screen/screen.h"
#include "store/store.h"

void EditAreaGreetings(Area* area) {
  Window* w = WindowCreate(3, 0, 22, 79, 0x70, 3, 1, 0, ' ');
  WindowOpen(w);
  WindowPrint(w, 1, 2, "Edit 'rephello' and 'hello' strings:");
  WindowPrint(w, 3, 2, "Start replies with:");
  WindowPrint(w, 6, 2, "Start new messages with:");
  WindowPrint(w, 9, 2, "Start followup with:");
  WindowPrint(w, 12, 2, "End messages with:");
  WindowPrint(w, 15, 2, "Origin:");

  constexpr int FIELD_LEN = 76;
  std::string* fields[] = {&AreaTexts.repHello, &AreaTexts.hello, &AreaTexts.followHello, &AreaTexts.signoff,
                           &AreaTexts.origin};
  const int rows[] = {8, 11, 14, 17, 20};
  // Room for the longest stored text: one longer than the field is refused
  // by the line editor and kept whole rather than cut.
  char buffers[5][AREA_TEXT_MAX + 1];
  for (int i = 0; i < 5; ++i) {
    snprintf(buffers[i], sizeof buffers[i], "%s", fields[i]->c_str());
    PrintAt(rows[i], 3, 7, Format("%-76.76s", buffers[i]).c_str());
  }

  bool escaped = false;
  int field = 0;
  while (field < 5) {
    int code = EditLine(rows[field], 3, buffers[field], FIELD_LEN, "", HELP_GREETINGS);
    const KeyRow<GreetingKey>* row = FindKey(GreetingKeys(), FieldExitKey(code));
    if (!row) continue;  // the same field again
    if (row->action == GreetingKey::Next) {
      *fields[field] = buffers[field];
      ++field;
    } else if (row->action == GreetingKey::Previous) {
      if (field > 0) --field;
    } else {
      escaped = true;
      break;
    }
  }
  WindowClose(w);
  if (escaped) return;

  for (const FileFault& fault : SaveAreaTexts(area)) ShowFault(fault);
}
