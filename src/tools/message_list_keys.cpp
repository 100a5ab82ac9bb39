// List mode's key table: every key of the message list, what it does and
// its text on the list's help page (help/page2.txt).
//
// Adding a key: one row with a ListKey value handled in message_list.cpp
// (MessageList), the keys named as the page names them and the page's text
// for them (nullptr when the page leaves the key out); the help page test
// fails until page and table agree.
#include "screen/screen.h"
#include "tools/tools.h"

namespace {

const KeyRow<ListKey> kListKeys[] = {
    {ListKey::Up, "Up", ""},
    {ListKey::Down, "Down", ""},
    {ListKey::PageUp, "PgUp", ""},
    {ListKey::PageDown, "PgDn", ""},
    {ListKey::First, "Home", ""},
    {ListKey::Last, "End", "move the bar"},
    {ListKey::Help, "F1", "this page"},
    {ListKey::Read, "Enter, Right", "read the highlighted message"},
    {ListKey::Back, "ESC", "back to the message"},
    {ListKey::Tag, "Space", "tag or untag it and move down"},
    {ListKey::ShortForm, "S", "with or without To", "Alt-S"},
    {ListKey::TagRange, "+, -", "tag or untag a range of message numbers"},
    {ListKey::TagAll, "Grey +, Alt-=", "tag all"},
    {ListKey::UntagAll, "Grey -, Alt-minus", "untag all"},
    {ListKey::Delete, "D, Del, Alt-D", "delete (asks first when CONFIRM_DELETE is on)"},
    {ListKey::Move, "M, Alt-M", "move to an area chosen from the area list"},
    {ListKey::Copy, "C, Alt-C", "copy to an area chosen from the area list"},
    {ListKey::Print, "P, Alt-P",
     "print on PRINTER (PRN: lpr; LPTn, COMn: /dev/lp, /dev/ttyS; \"|command\" pipes each page into a command)"},
    {ListKey::Write, "W, Alt-W", "write to a file (asks to append or overwrite)"},
    {ListKey::Shell, "J, Alt-J", "a shell; type exit to come back"},
    {ListKey::ShowIgnored, "Ctrl-O", nullptr},
};

}  // namespace

std::span<const KeyRow<ListKey>> ListKeys() { return kListKeys; }
