/*
 * Checks the reader's key table as data, without running the reader. FindKey looks a key up in
 * ReaderKeys(), and the row it finds carries an action and flags. In the rows tested the action is
 * either a Command or a ReaderOwn, with the other one None. The help page is compared with the
 * same table, so a changed key has to be changed in both.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "reader/reader.h"
#include "support/help_page_check.h"

namespace {

TEST(ReaderKeys, HelpPageMatchesTheTable) {
  // The page's closing notes speak of the line editor's Ctrl-Enter.
  ExpectPageMatchesTable(HELP_READER, ReaderKeys(), "Ctrl-J, Ctrl-Enter");
}

TEST(ReaderKeys, KeysFindTheirRow) {
  struct Case {
    int key;
    Command command;
    ReaderOwn own;
  } cases[] = {
      {'e', Command::NewMessage, ReaderOwn::None},    {K_INS, Command::NewMessage, ReaderOwn::None},
      {'q', Command::Reply, ReaderOwn::None},         {K_ALT_Q, Command::Reply, ReaderOwn::None},
      {'b', Command::ListModeSecondForm, ReaderOwn::None}, {6, Command::FileRequest, ReaderOwn::None},
      {K_ESC, Command::LeaveArea, ReaderOwn::None},   {K_ALT_A, Command::LeaveArea, ReaderOwn::None},
      {'-', Command::PreviousAreaWithMail, ReaderOwn::None}, {K_PGDN, Command::None, ReaderOwn::Scroll},
      {'7', Command::None, ReaderOwn::GotoNumber},    {K_ALT_V, Command::None, ReaderOwn::ToggleKludges},
      {K_ALT_D, Command::None, ReaderOwn::Delete},    {21, Command::None, ReaderOwn::MarkUnreceived},
  };
  for (const Case& c : cases) {
    const KeyRow<ReaderAction>* row = FindKey(ReaderKeys(), c.key);
    ASSERT_NE(row, nullptr) << c.key;
    EXPECT_EQ(row->action.command, c.command) << c.key;
    EXPECT_EQ(row->action.own, c.own) << c.key;
  }
  // Lookup tells upper from lower case: 'q' has a row above, 'Q' has none. A number may not start
  // with '0', though '7' finds GotoNumber.
  for (int key : std::initializer_list<int>{'Q', '0', 'x', K_F2, K_TAB}) EXPECT_EQ(FindKey(ReaderKeys(), key), nullptr) << key;
}

TEST(ReaderKeys, OnlyEscEndsAPersonalSequence) {
  // In a personal scan the keys that would leave its sequence are ignored,
  // Esc among the keys that go back to the area list is not.
  for (int key : std::initializer_list<int>{'a', K_ALT_A, K_ALT_X, '+', K_CTRL_HOME, 'E', K_INS, 'l', 'F', 'h', 'U', '1', '9'})
    EXPECT_TRUE(FindKey(ReaderKeys(), key)->flags & KEY_LEAVES_SEQUENCE) << key;
  // The flag belongs to the row, not to the command: Esc and Alt-A both give LeaveArea, yet Alt-A
  // alone has it.
  for (int key : std::initializer_list<int>{K_ESC, K_ENTER, K_LEFT, 'R', 'D', 'K', 'M', 'J', 6})
    EXPECT_FALSE(FindKey(ReaderKeys(), key)->flags & KEY_LEAVES_SEQUENCE) << key;
}

}  // namespace
