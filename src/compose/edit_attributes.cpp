// The attribute menu of header entry and of file requests.
#include <cctype>

#include "compose/compose.h"
#include "screen/screen.h"

int EditAttributes(XMSG* header) {
  struct Entry {
    char key;
    const char* text;
    dword bits;
  };
  static const Entry menu[] = {
      {'P', " [P]rivate", MSGPRIVATE},    {'C', " [C]rash", MSGCRASH},        {'A', " [A]ttach file", MSGFILE},
      {'R', " [R]equest file", MSGFRQ},   {'K', " [K]ill/sent", MSGKILL},     {'L', " [L]ocal", MSGLOCAL},
      {'H', " [H]old", MSGHOLD},          {'N', " sca[N]ned", MSGSCANNED},    {'F', " [F]orward", MSGFWD},
      {'S', " [S]ent", MSGSENT},          {'V', " recei[V]ed", MSGREAD},      {'D', " [D]irect", MSGCRASH | MSGHOLD},
      {'U', " [U]pdate req.", MSGURQ},    {'O', " [O]rphan", MSGORPHAN},
  };
  const ColorScheme& colors = settings.colors;
  auto paint = [&] {
    // Drawn and left standing: the window keeps no background.
    WindowCreate(7, 0, 22, 17, colors.msgLine, 3, 0, 1, ' ').Close();
    PrintAt(6, 1, 0x70, " Attributes:");
    for (int i = 0; i < 14; ++i) PrintAt(8 + i, 1, colors.msgText, menu[i].text);
    PrintAt(0, 39, colors.msgText, Format("%40.40s", AttributeText(header->attr).c_str()).c_str());
  };
  // A resize paints the screens below again; the menu comes back over them.
  PaintLayer layer([&] {
    paint();
    ShowHintAgain();
  });
  paint();
  ShowHint("Press letter to toggle attributes, <ENTER> to continue..");
  for (;;) {
    PrintAt(0, 39, colors.msgText, Format("%40.40s", AttributeText(header->attr).c_str()).c_str());
    int key = GetKey();
    int result = 1;
    if (key == K_ENTER) result = 0;
    else if (key == K_SHIFT_TAB) result = EDIT_SHIFT_TAB;
    else if (key == K_UP) result = EDIT_UP;
    else if (key == K_ESC || key == K_LEAVE) return EDIT_ESC;
    else if (key == K_F1) ShowHelp(HELP_HEADER);
    if (result != 1) {
      PrintAt(6, 1, colors.msgText, " Attributes:");
      return result;
    }
    if (key <= 0 || key > 255) continue;
    int upper = toupper(key);
    for (const Entry& e : menu) {
      if (e.key != upper) continue;
      if (e.key == 'D')
        header->attr = (header->attr & MSGCRASH) && (header->attr & MSGHOLD) ? header->attr & ~e.bits
                                                                             : header->attr | e.bits;
      else
        header->attr ^= e.bits;
    }
  }
}
