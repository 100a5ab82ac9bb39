#include <gtest/gtest.h>

#include "screen/screen.h"
#include "support/help_page_check.h"
#include "tools/tools.h"

namespace {

TEST(ToolKeys, SearchPageMatchesTheDialog) {
  // Right goes on from a hit in the reader, whose page names its keys.
  HelpPageCheck(HELP_SEARCH)
      .Rows(SearchChoiceKeys())
      .Rows(SearchTextKeys())
      .Rows(SearchFieldKeys())
      .Beneath(FieldKeys())
      .NamesOnlyBoundKeys("Right");
}

TEST(ToolKeys, MoveAndUpkeepPageMatchesTheMenus) {
  // Alt-M and Alt-U are the reader's keys that open the menus.
  HelpPageCheck(HELP_MOVE_UPKEEP).Rows(MoveMenuKeys()).Beneath(PickListKeys()).NamesOnlyBoundKeys("Alt-M, Alt-U");
}

TEST(ToolKeys, IndexSearchPageMatchesTheQueryAndItsHits) {
  // Alt-G and G open the search from the area list and the reader.
  HelpPageCheck(HELP_INDEX_SEARCH)
      .Rows(QueryKeys())
      .Rows(ListScreenKeys())
      .Beneath(FieldKeys())
      .NamesOnlyBoundKeys("Alt-G");
}

TEST(ToolKeys, TheAppendQuestionBindsEachKeyOnce) { HelpPageCheck::ExpectEachKeyOnce(AppendKeys()); }

}  // namespace
