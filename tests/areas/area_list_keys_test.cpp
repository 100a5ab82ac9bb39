#include <gtest/gtest.h>

#include "areas/areas.h"
#include "support/help_page_check.h"

namespace {

TEST(AreaListKeys, HelpPageMatchesTheTable) {
  // The terminal notes speak of Ctrl-J for Ctrl-Enter, which the list does
  // not use.
  ExpectPageMatchesTable(HELP_AREA_LIST, AreaListKeys(), "Ctrl-J, Ctrl-Enter");
}

}  // namespace
