// The key tables of header entry and its attribute menu (help/page6.txt),
// the greetings editor (help/page8.txt), the attach file list
// (help/page4.txt) and the request list (which has no page).
//
// Adding a key: one row, handled where the screen reads its table
// (enter_header.cpp, edit_attributes.cpp, edit_greetings.cpp, file_list.cpp,
// request_files.cpp). Header entry and the greetings take their fields'
// results: a key the field editor hands back (screen/screen_keys.cpp) is
// theirs to bind. The help page tests fail until pages and tables agree.
#include "compose/compose.h"

namespace {

const KeyRow<HeaderKey> kHeaderKeys[] = {
    {HeaderKey::Next, "Enter, Down", "the next field"},
    {HeaderKey::Previous, "Up, Shift-Tab", "the one before"},
    {HeaderKey::Abandon, "ESC", "abandon the message"},
    {HeaderKey::List, "Tab", ""},
    {HeaderKey::LookUp, "F2", "look the name up in the nodelists even so"},
};

// The letters in the order the menu shows them.
const KeyRow<AttributeAction> kAttributeKeys[] = {
    {{AttributeKey::Toggle, EDIT_DONE, MSGPRIVATE, " [P]rivate"}, "P", "private"},
    {{AttributeKey::Toggle, EDIT_DONE, MSGCRASH, " [C]rash"}, "C", "crash"},
    {{AttributeKey::Toggle, EDIT_DONE, MSGFILE, " [A]ttach file"}, "A", "attach file"},
    {{AttributeKey::Toggle, EDIT_DONE, MSGFRQ, " [R]equest file"}, "R", "request file"},
    {{AttributeKey::Toggle, EDIT_DONE, MSGKILL, " [K]ill/sent"}, "K", "kill/sent"},
    {{AttributeKey::Toggle, EDIT_DONE, MSGLOCAL, " [L]ocal"}, "L", "local"},
    {{AttributeKey::Toggle, EDIT_DONE, MSGHOLD, " [H]old"}, "H", "hold"},
    {{AttributeKey::Toggle, EDIT_DONE, MSGSCANNED, " sca[N]ned"}, "N", "scanned"},
    {{AttributeKey::Toggle, EDIT_DONE, MSGFWD, " [F]orward"}, "F", "forward"},
    {{AttributeKey::Toggle, EDIT_DONE, MSGSENT, " [S]ent"}, "S", "sent"},
    {{AttributeKey::Toggle, EDIT_DONE, MSGREAD, " recei[V]ed"}, "V", "received"},
    {{AttributeKey::Direct, EDIT_DONE, MSGCRASH | MSGHOLD, " [D]irect"}, "D", "direct (crash and hold)"},
    {{AttributeKey::Toggle, EDIT_DONE, MSGURQ, " [U]pdate req."}, "U", "update request"},
    {{AttributeKey::Toggle, EDIT_DONE, MSGORPHAN, " [O]rphan"}, "O", "orphan"},
    {{AttributeKey::Leave, EDIT_DONE}, "Enter", "goes on to the editor"},
    // Back to the subject, as from any field.
    {{AttributeKey::Leave, EDIT_SHIFT_TAB}, "Shift-Tab", nullptr},
    {{AttributeKey::Leave, EDIT_UP}, "Up", nullptr},
    {{AttributeKey::Leave, EDIT_ESC}, "ESC", nullptr},
    {{AttributeKey::Help}, "F1", nullptr},
};

const KeyRow<GreetingKey> kGreetingKeys[] = {
    {GreetingKey::Next, "Enter", "save the field and go to the next (after the last one the texts are stored for the area)"},
    {GreetingKey::Previous, "Up", ""},
    {GreetingKey::Previous, "Shift-Tab", "the field before"},
    {GreetingKey::Leave, "ESC", "leave without storing"},
};

const KeyRow<FileListKey> kAttachListKeys[] = {
    {FileListKey::Select, "Enter, Space", "select or unselect the file under the cursor"},
    {FileListKey::SelectAll, "+", "select all"},
    {FileListKey::SelectNone, "-", "select none"},
    {FileListKey::Move, "Up, Down, PgUp, PgDn, Home, End", "move through the list"},
    {FileListKey::Accept, "Ctrl-Enter", "take the selected files (Ctrl-J where the terminal has none)"},
    {FileListKey::Cancel, "ESC", "cancel the attach: back to the subject"},
    {FileListKey::Help, "F1", nullptr},
};

const KeyRow<FileListKey> kRequestListKeys[] = {
    {FileListKey::Select, "Enter, Space", nullptr},
    {FileListKey::SelectAll, "+", nullptr},
    {FileListKey::SelectNone, "-", nullptr},
    {FileListKey::Move, "Up, Down, PgUp, PgDn, Home, End", nullptr},
    {FileListKey::Accept, "Ctrl-Enter", nullptr},
    {FileListKey::Cancel, "ESC", nullptr},
    {FileListKey::Add, "Ins", nullptr},
    {FileListKey::PreviousMessage, "Ctrl-PgUp", nullptr},
    {FileListKey::NextMessage, "Ctrl-PgDn", nullptr},
};

}  // namespace

std::span<const KeyRow<HeaderKey>> HeaderKeys() { return kHeaderKeys; }
std::span<const KeyRow<AttributeAction>> AttributeKeys() { return kAttributeKeys; }
std::span<const KeyRow<GreetingKey>> GreetingKeys() { return kGreetingKeys; }
std::span<const KeyRow<FileListKey>> AttachListKeys() { return kAttachListKeys; }
std::span<const KeyRow<FileListKey>> RequestListKeys() { return kRequestListKeys; }

HeaderKey HeaderKeyOf(int fieldResult) {
  const KeyRow<HeaderKey>* row = FindKey(kHeaderKeys, FieldExitKey(fieldResult));
  return row ? row->action : HeaderKey::None;
}
