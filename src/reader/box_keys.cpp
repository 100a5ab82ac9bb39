// The key tables of the reader's boxes: the information screen and its
// limits editor (help/page7.txt), the end-of-area box and the screen of an
// area without messages (whose keys they show themselves).
//
// Adding a key: one row, handled in info_screen.cpp, end_of_area.cpp or
// area_visit.cpp; the information page's test fails until page and table
// agree.
#include "reader/reader.h"

namespace {

const KeyRow<InfoKey> kInfoKeys[] = {
    // Squish areas only; elsewhere, and as a capital, c closes the screen as
    // any other key.
    {InfoKey::Limits, "c",
     "change the limits: Enter or Tab to the next field, ESC to stop; a limit that would remove messages at the next "
     "write says how many and asks first"},
    {InfoKey::HeapListing, "~", "write a listing of the memory in use to chain.txt"},
    {InfoKey::Help, "F1", "this page"},
};

const KeyRow<LimitKey> kLimitKeys[] = {
    {LimitKey::Next, "Enter", ""},
    {LimitKey::Next, "Tab", ""},
    {LimitKey::Previous, "Shift-Tab", nullptr},
    {LimitKey::Stop, "ESC", ""},
};

const KeyRow<Command> kEndOfAreaKeys[] = {
    {Command::NextAreaWithMail, "Right, Enter, +", nullptr},
    {Command::LeaveArea, "ESC", nullptr},
};

const KeyRow<Command> kEmptyAreaKeys[] = {
    {Command::NewMessage, "E, Alt-E, Ins", nullptr},
    {Command::LeaveArea, "ESC", nullptr},
};

}  // namespace

std::span<const KeyRow<InfoKey>> InfoKeys() { return kInfoKeys; }
std::span<const KeyRow<LimitKey>> LimitKeys() { return kLimitKeys; }
std::span<const KeyRow<Command>> EndOfAreaKeys() { return kEndOfAreaKeys; }
std::span<const KeyRow<Command>> EmptyAreaKeys() { return kEmptyAreaKeys; }
