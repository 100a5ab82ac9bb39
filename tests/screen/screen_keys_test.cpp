/*
 * Checks that the key tables agree with the field help page, with the results the field editor
 * ends on, and with themselves, so that a key bound in one place and not in another fails here.
 */
#include <gtest/gtest.h>

#include "screen/screen.h"
#include "support/help_page_check.h"

namespace {

TEST(FieldKeys, HelpPageMatchesTheTable) { ExpectPageMatchesTable(HELP_FIELD, FieldKeys(), ""); }

TEST(FieldKeys, EachResultHasTheKeyThatGivesIt) {
  for (int result : {EDIT_DONE, EDIT_ESC, EDIT_UP, EDIT_DOWN, EDIT_TAB, EDIT_SHIFT_TAB, EDIT_ALT_R, EDIT_CTRL_ENTER,
                     EDIT_F1, EDIT_F2, EDIT_ALT_S}) {
    const KeyRow<FieldAction>* row = FindKey(FieldKeys(), FieldExitKey(result));
    ASSERT_NE(row, nullptr) << result;
    EXPECT_EQ(row->action.edit, FieldEdit::Ends) << result;
    EXPECT_EQ(row->action.result, result);
  }
  // A number that is no edit result must give 0, not some key.
  EXPECT_EQ(FieldExitKey(12345), 0);
}

TEST(ListKeys, TheListsBindEachKeyOnce) {
  HelpPageCheck::ExpectEachKeyOnce(PickListKeys());
  HelpPageCheck::ExpectEachKeyOnce(ListScreenKeys());
  EXPECT_EQ(FindKey(ListScreenKeys(), K_RIGHT)->action, ListMove::Choose);
  EXPECT_EQ(FindKey(PickListKeys(), K_RIGHT), nullptr);
}

}  // namespace
