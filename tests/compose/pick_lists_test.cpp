// The pick lists of the user's names and addresses.
#include <gtest/gtest.h>

#include "compose/compose.h"
#include "screen/screen.h"
#include "support/test_support.h"

namespace {

TEST(PickLists, OfferTheConfiguredEntriesOnly) {
  ResetHeadless();
  settings.names[0].name = "Sysop Name";
  settings.akas[0] = {2, 250, 100, 0};
  settings.akas[1] = {2, 250, 100, 1};
  HeadlessPushKey(K_ESC);
  EXPECT_EQ(PickAka(), -1);
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(PickName(), 0);
  HeadlessPushKey(K_DOWN);
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(PickAka(), 1);
  settings.akas[0] = NETADDR{};
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(PickAka(), -1);  // no addresses: nothing to choose
  EXPECT_EQ(HeadlessKeysLeft(), 1u);
}

}  // namespace
