// The area list's key table: every key of the list, what it does and its
// text on the area list's help page (help/page0.txt).
//
// Adding a key: one row with an AreaListKey value handled in area_list.cpp
// (AreaListScreen), the keys named as the page names them and the page's
// text for them (nullptr when the page leaves the key out); the help page
// test fails until page and table agree.
#include "areas/areas.h"

namespace {

const KeyRow<AreaListKey> kAreaListKeys[] = {
    {AreaListKey::Move, "Up, Down", "move the bar (wraps at the ends)"},
    {AreaListKey::Move, "PgUp, PgDn", "one page up or down"},
    {AreaListKey::Move, "Home, End", "first or last area"},
    {AreaListKey::Read, "Enter, Right", "read the highlighted area from its lastread message"},
    // Every other printable character joins the search too (the "..."):
    // AreaListScreen hands it on as AreaListKey::TagSearch.
    {AreaListKey::TagSearch, "a-z, 0-9",
     "... type the start of an area tag to jump to it; Backspace takes back a character, Ctrl-L searches again",
     "Backspace, Ctrl-L"},
    {AreaListKey::ScanAll, "Alt-S", "scan all areas: count their messages"},
    {AreaListKey::PersonalScan, "Alt-P", "personal scan: new messages to you one by one; ESC ends it"},
    {AreaListKey::Shell, "Alt-J", "a shell (exit comes back)"},
    {AreaListKey::IndexSearch, "Alt-G", "search every area at once (the search index, F1 there)"},
    {AreaListKey::Maintain, "Alt-U", "maintenance of the highlighted area, also of a damaged one"},
    {AreaListKey::Exit, "Alt-X", "leave Kelpo"},
    {AreaListKey::Help, "F1", "help"},
    {AreaListKey::Back, "ESC", nullptr},
    {AreaListKey::ReadWithoutListMode, "Alt-L", nullptr},
};

}  // namespace

std::span<const KeyRow<AreaListKey>> AreaListKeys() { return kAreaListKeys; }
