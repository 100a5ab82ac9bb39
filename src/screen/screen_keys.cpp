// The key tables of the field editor (its help page is help/page5.txt) and
// of the two lists, which show their callers' pages.
//
// Adding a key: one row; the editor (edit_line.cpp) or the list
// (pick_list.cpp, list_screen.cpp) handles its action. The field page's test
// fails until page and table agree.
#include <vector>

#include "screen/screen.h"

namespace {

const KeyRow<FieldAction> kFieldKeys[] = {
    {EDIT_DONE, "Enter", "accept what the field holds"},
    {EDIT_ESC, "ESC", "cancel"},
    {FieldEdit::Left, "Left", ""},
    {FieldEdit::Right, "Right", "move the cursor"},
    {FieldEdit::Home, "Home", ""},
    {FieldEdit::End, "End", "start, end"},
    {FieldEdit::WordLeft, "Ctrl-Left", "one word left"},
    {FieldEdit::WordRight, "Ctrl-Right", "one word right"},
    {FieldEdit::DeleteBefore, "Backspace", "delete the character before the cursor"},
    {FieldEdit::DeleteUnder, "Del", "delete the character under the cursor"},
    {FieldEdit::DeleteToEnd, "Ctrl-End", "delete to the end of the field"},
    {FieldEdit::Clear, "Ctrl-Y", "clear the whole field"},
    {FieldEdit::Insert, "Ins", "insert or overwrite (a block cursor is insert)"},
    // With a help page F1 shows it and editing goes on.
    {EDIT_F1, "F1", "this page", nullptr, FIELD_EXIT},
    {EDIT_UP, "Up", nullptr, nullptr, FIELD_EXIT},
    {EDIT_DOWN, "Down", nullptr, nullptr, FIELD_EXIT},
    {EDIT_TAB, "Tab", nullptr, nullptr, FIELD_EXIT},
    {EDIT_SHIFT_TAB, "Shift-Tab", nullptr, nullptr, FIELD_EXIT},
    {EDIT_ALT_R, "Alt-R", nullptr, nullptr, FIELD_EXIT},
    {EDIT_CTRL_ENTER, "Ctrl-Enter", nullptr, nullptr, FIELD_EXIT},
    {EDIT_F2, "F2", nullptr, nullptr, FIELD_EXIT},
    {EDIT_ALT_S, "Alt-S", nullptr, nullptr, FIELD_EXIT},
};

const KeyRow<ListMove> kPickListKeys[] = {
    {ListMove::Choose, "Enter", nullptr},   {ListMove::Back, "ESC", nullptr},
    {ListMove::Up, "Up", nullptr},          {ListMove::Down, "Down", nullptr},
    {ListMove::PageUp, "PgUp", nullptr},    {ListMove::PageDown, "PgDn", nullptr},
    {ListMove::First, "Home", nullptr},     {ListMove::Last, "End", nullptr},
    {ListMove::Help, "F1", nullptr},
};

const KeyRow<ListMove> kListScreenKeys[] = {
    {ListMove::Choose, "Enter", nullptr, "Right"}, {ListMove::Back, "ESC", nullptr, "Left"},
    {ListMove::Up, "Up", nullptr},                 {ListMove::Down, "Down", nullptr},
    {ListMove::PageUp, "PgUp", nullptr},           {ListMove::PageDown, "PgDn", nullptr},
    {ListMove::First, "Home", nullptr},            {ListMove::Last, "End", nullptr},
    {ListMove::Help, "F1", nullptr},
};

}  // namespace

std::span<const KeyRow<FieldAction>> FieldKeys() { return kFieldKeys; }
std::span<const KeyRow<ListMove>> PickListKeys() { return kPickListKeys; }
std::span<const KeyRow<ListMove>> ListScreenKeys() { return kListScreenKeys; }

int FieldExitKey(int result) {
  for (const KeyRow<FieldAction>& row : kFieldKeys) {
    if (row.action.edit != FieldEdit::Ends || row.action.result != result) continue;
    std::vector<int> codes;
    KeyCodes(row.keys, &codes);
    return codes.empty() ? 0 : codes.front();
  }
  return 0;
}
