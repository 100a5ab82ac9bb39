// The key tables of the tools' dialogs: the text search (help/page3.txt),
// the move, copy and forward menu (help/page9.txt), the query line of the
// indexed search (help/page10.txt) and the question when an output file
// exists (its keys stand in its box).
//
// Adding a key: one row, handled in text_search.cpp, copy_message.cpp,
// index_search.cpp or print_output.cpp. The text line and the query line
// take their fields' results: a key the field editor hands back
// (screen/screen_keys.cpp) is theirs to bind. The help page tests fail until
// pages and tables agree.
#include "screen/screen.h"
#include "tools/tools.h"

namespace {

const KeyRow<SearchKey> kSearchChoiceKeys[] = {
    {SearchKey::Switch, "Enter", ""},
    {SearchKey::Switch, "Up/Down", ""},
    {SearchKey::NextGroup, "Tab", ""},
    {SearchKey::PreviousGroup, "Shift-Tab", "the Areas and Messages choices (Enter or Up/Down switch)"},
    {SearchKey::Start, "Ctrl-Enter", "start the search (Ctrl-J where the terminal has none)"},
    {SearchKey::Close, "ESC", "close the dialog"},
    {SearchKey::Save, "Alt-S", "save this search for the area"},
    {SearchKey::Help, "F1", "this page"},
};

const KeyRow<SearchKey> kSearchTextKeys[] = {
    {SearchKey::Forward, "Enter, Down", "from a text to its fields, from the fields to the next text"},
    {SearchKey::Back, "Up", "back one step"},
    // Tab to the Areas choice, Shift-Tab to the Messages choice.
    {SearchKey::NextGroup, "Tab", ""},
    {SearchKey::PreviousGroup, "Shift-Tab", ""},
    {SearchKey::Start, "Ctrl-Enter", ""},
    {SearchKey::Close, "ESC", ""},
    {SearchKey::Clear, "Alt-R", "clear all texts"},
    {SearchKey::Save, "Alt-S", ""},
    {SearchKey::Help, "F1", ""},
};

const KeyRow<SearchKey> kSearchFieldKeys[] = {
    {SearchKey::From, "F", ""},
    {SearchKey::To, "T", ""},
    {SearchKey::Subject, "S", ""},
    {SearchKey::Body, "B", "switch a field on or off"},
    {SearchKey::Forward, "Enter, Down", ""},
    {SearchKey::Back, "Up", ""},
    {SearchKey::NextGroup, "Tab", ""},
    {SearchKey::PreviousGroup, "Shift-Tab", ""},
    {SearchKey::Start, "Ctrl-Enter", ""},
    {SearchKey::Close, "ESC", ""},
    {SearchKey::Clear, "Alt-R", ""},
    {SearchKey::Save, "Alt-S", ""},
    {SearchKey::Help, "F1", ""},
};

const KeyRow<MoveKey> kMoveMenuKeys[] = {
    {MoveKey::Move, "M", "move the message to another area (it leaves this one)"},
    {MoveKey::Copy, "C", "copy it to another area"},
    {MoveKey::Forward, "F", "forward it: a new message from you, to a name and address you give, with the original text"},
    {MoveKey::Cancel, "ESC", "back to the message"},
    {MoveKey::Help, "F1", "this page"},
};

const KeyRow<QueryKey> kQueryKeys[] = {
    {QueryKey::Run, "Enter", ""},
    {QueryKey::Close, "Esc", ""},
};

const KeyRow<AppendKey> kAppendKeys[] = {
    {AppendKey::Append, "Y, Enter", nullptr},
    {AppendKey::Overwrite, "N", nullptr},
    {AppendKey::Cancel, "ESC", nullptr},
};

}  // namespace

std::span<const KeyRow<SearchKey>> SearchChoiceKeys() { return kSearchChoiceKeys; }
std::span<const KeyRow<SearchKey>> SearchTextKeys() { return kSearchTextKeys; }
std::span<const KeyRow<SearchKey>> SearchFieldKeys() { return kSearchFieldKeys; }
std::span<const KeyRow<MoveKey>> MoveMenuKeys() { return kMoveMenuKeys; }
std::span<const KeyRow<QueryKey>> QueryKeys() { return kQueryKeys; }
std::span<const KeyRow<AppendKey>> AppendKeys() { return kAppendKeys; }
