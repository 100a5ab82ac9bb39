/*
 * Holds the message list's help page against the key table ListKeys() returns.
 */
#include <gtest/gtest.h>

#include "screen/screen.h"
#include "support/help_page_check.h"
#include "tools/tools.h"

namespace {

TEST(ListKeys, HelpPageMatchesTheTable) { ExpectPageMatchesTable(HELP_MESSAGE_LIST, ListKeys(), ""); }

}  // namespace
