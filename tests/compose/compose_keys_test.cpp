/*
 * Checks the help pages of the compose screens against the key tables, so that a key changed in
 * one place alone fails here. It also pins which header move follows from the results of the field
 * editor.
 */
#include <gtest/gtest.h>

#include "compose/compose.h"
#include "support/help_page_check.h"

namespace {

TEST(ComposeKeys, AttachListPageMatchesItsTable) {
  ExpectPageMatchesTable(HELP_FILE_LIST, AttachListKeys(), "");
  HelpPageCheck::ExpectEachKeyOnce(RequestListKeys());
}

TEST(ComposeKeys, HeaderPageMatchesHeaderEntryAndTheAttributeMenu) {
  // The fields' own keys (Ctrl-Y, F1) are the field editor's.
  HelpPageCheck(HELP_HEADER).Rows(HeaderKeys()).Rows(AttributeKeys()).Beneath(FieldKeys()).NamesOnlyBoundKeys("");
}

TEST(ComposeKeys, GreetingsPageMatchesTheEditor) {
  HelpPageCheck(HELP_GREETINGS).Rows(GreetingKeys()).Beneath(FieldKeys()).NamesOnlyBoundKeys("");
}

// Alt-R and Ctrl-Enter must give None: the field editor can return them, but they make no move
// between the header's fields.
TEST(ComposeKeys, FieldResultsGiveTheHeaderMoves) {
  struct Case {
    int result;
    HeaderKey key;
  } cases[] = {
      {EDIT_DONE, HeaderKey::Next},     {EDIT_DOWN, HeaderKey::Next},     {EDIT_TAB, HeaderKey::List},
      {EDIT_UP, HeaderKey::Previous},   {EDIT_SHIFT_TAB, HeaderKey::Previous}, {EDIT_ESC, HeaderKey::Abandon},
      {EDIT_F2, HeaderKey::LookUp},     {EDIT_ALT_R, HeaderKey::None},    {EDIT_CTRL_ENTER, HeaderKey::None},
  };
  for (const Case& c : cases) EXPECT_EQ(HeaderKeyOf(c.result), c.key) << c.result;
}

}  // namespace
