// The attribute menu of header entry and of file requests.
#include "compose/compose.h"
#include "screen/screen.h"

EditResult EditAttributes(XMSG* header) {
  const ColorScheme& colors = settings.colors;
  auto paint = [&] {
    // Drawn and left standing: the window keeps no background.
    WindowClose(WindowCreate(7, 0, 22, 17, colors.msgLine, 3, 0, 1, ' '));
    PrintAt(6, 1, 0x70, " Attributes:");
    int line = 8;
    for (const KeyRow<AttributeAction>& row : AttributeKeys())
      if (row.action.label) PrintAt(line++, 1, colors.msgText, row.action.label);
    PrintAt(0, 39, colors.msgText, Format("%40.40s", AttributeText(header->attr)).c_str());
  };
  // A resize paints the screens below again; the menu comes back over them.
  PaintLayer layer([&] {
    paint();
    ShowHintAgain();
  });
  paint();
  ShowHint("Press letter to toggle attributes, <ENTER> to continue..");
  for (;;) {
    PrintAt(0, 39, colors.msgText, Format("%40.40s", AttributeText(header->attr)).c_str());
    int key = GetKey();
    if (key == K_LEAVE) return EDIT_ESC;
    const KeyRow<AttributeAction>* row = FindKey(AttributeKeys(), key);
    if (!row) continue;
    const AttributeAction& a = row->action;
    switch (a.kind) {
      case AttributeKey::Leave:
        if (a.result == EDIT_ESC) return EDIT_ESC;
        PrintAt(6, 1, colors.msgText, " Attributes:");
        return a.result;
      case AttributeKey::Help:
        ShowHelp(HELP_HEADER);
        break;
      case AttributeKey::Direct:
        // Direct is crash and hold together: off when both are on.
        header->attr = (header->attr & MSGCRASH) && (header->attr & MSGHOLD) ? header->attr & ~a.bits
                                                                             : header->attr | a.bits;
        break;
      case AttributeKey::Toggle:
        header->attr ^= a.bits;
        break;
    }
  }
}
