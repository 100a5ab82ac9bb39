/*
 * Compares the key tables of the information screen and two message boxes with the help page, and
 * checks that no key is bound twice.
 */
#include <gtest/gtest.h>

#include "reader/reader.h"
#include "support/help_page_check.h"

namespace {

TEST(BoxKeys, InformationPageMatchesTheScreenAndItsLimitsEditor) {
  HelpPageCheck(HELP_INFO).Rows(InfoKeys()).Rows(LimitKeys()).Beneath(FieldKeys()).NamesOnlyBoundKeys("");
}

TEST(BoxKeys, TheBoxesBindEachKeyOnce) {
  HelpPageCheck::ExpectEachKeyOnce(EndOfAreaKeys());
  HelpPageCheck::ExpectEachKeyOnce(EmptyAreaKeys());
  EXPECT_EQ(FindKey(EndOfAreaKeys(), '+')->action, Command::NextAreaWithMail);
  // A key that the table does not bind gives a null pointer.
  EXPECT_EQ(FindKey(EndOfAreaKeys(), '-'), nullptr);
  EXPECT_EQ(FindKey(EmptyAreaKeys(), K_ALT_E)->action, Command::NewMessage);
}

}  // namespace
