// The reader's key table: every key of the reader, what it does and its text
// on the reader's help page (help/page1.txt).
//
// Adding a key: one row. A key that starts another subsystem returns its
// Command (give the command a value in model/model.h and a case in the
// dispatcher); a key the reader runs itself names a ReaderOwn value handled
// in show_message.cpp. Write the help text as the page shows it (or nullptr
// when the page leaves the key out); the help page test fails until page
// and table agree.
#include <iterator>

#include "reader/reader.h"

namespace {

constexpr int SEQ = KEY_LEAVES_SEQUENCE;

const KeyRow<ReaderAction> kReaderKeys[] = {
    {ReaderOwn::Scroll, "Up/Down PgUp/PgDn Home/End", "scroll the message"},
    {ReaderOwn::Help, "F1", "this page"},
    {ReaderOwn::Next, "Enter, Right", "next message (at the last one: the end-of-area box)"},
    {Command::PreviousMessage, "Left", "previous message"},
    {Command::FirstMessage, "Ctrl-Home", "", nullptr, SEQ},
    {Command::LastMessage, "Ctrl-End", "first/last", nullptr, SEQ},
    {ReaderOwn::GotoNumber, "1-9", "go to a message number", nullptr, SEQ},
    {Command::NextAreaWithMail, "+", "", nullptr, SEQ},
    {Command::PreviousAreaWithMail, "-", "next/previous area with mail", nullptr, SEQ},
    {ReaderOwn::ReplyBack, "Ctrl-Left", "the message this one answers", nullptr, SEQ},
    {ReaderOwn::RepliesForward, "Ctrl-Right", "its replies", nullptr, SEQ},
    {Command::NewMessage, "E, Ins, Alt-E", "write a new message", nullptr, SEQ},
    {Command::Reply, "R, q, Alt-R, Alt-Q", "reply, quoted"},
    {Command::FollowUp, "O, Alt-O", "follow-up: reply to its addressee"},
    {Command::QuickReply, "T, Alt-T", "quick reply"},
    {Command::ReplyOtherArea, "N, Alt-N", "reply in another area"},
    {Command::Change, "C, Alt-C", "change the message"},
    {Command::ChangeHeader, "Backspace", "change its header only"},
    {ReaderOwn::Delete, "D, Del", "delete the message", "Alt-D"},
    {ReaderOwn::MarkUnreceived, "Ctrl-U", "mark it as not received"},
    {ReaderOwn::ToggleKludges, "K, V", "show or hide kludge lines", "Alt-K, Alt-V"},
    {ReaderOwn::Info, "I", "message information", "Alt-I"},
    {Command::Greetings, "H", "edit this area's greetings", "Alt-H", SEQ},
    {Command::ListMode, "L", "", "Alt-L", SEQ},
    {Command::ListModeSecondForm, "B", "list mode (B: no to-name)", "Alt-B", SEQ},
    {Command::Search, "F, Alt-F", "search for text", nullptr, SEQ},
    {Command::IndexSearch, "G, Alt-G", "search all areas", nullptr, SEQ},
    {Command::Thread, "Ctrl-T", "its thread", nullptr, SEQ},
    {ReaderOwn::ShowIgnored, "Ctrl-O", "ignored in full"},
    {Command::MoveCopyForward, "M, Alt-M", "move, copy or forward it"},
    {Command::Print, "P", "print", "Alt-P"},
    {Command::WriteToFile, "W", "write to a file", "Alt-W"},
    {Command::Maintenance, "U, Alt-U", "pack, re-index, fix or inspect; renumber a *.MSG area", nullptr, SEQ},
    {Command::Shell, "J, Alt-J", "a shell (exit comes back)"},
    {Command::PickAka, "Ctrl-A", ""},
    {Command::PickName, "Ctrl-N", "address, name"},
    {Command::FileRequest, "Ctrl-F", nullptr},
    {Command::LeaveArea, "ESC", ""},
    {Command::LeaveArea, "a", "back to the area list", "Alt-A", SEQ},
    {ReaderOwn::Exit, "Alt-X", "leave Kelpo", nullptr, SEQ},
};

}  // namespace

std::span<const KeyRow<ReaderAction>> ReaderKeys() { return kReaderKeys; }
