#include <gtest/gtest.h>

#include <type_traits>

#include "model/model.h"
#include "support/test_support.h"

// Every folder reads the settings through a reference it cannot write
// through; the record behind it is start-up's.
static_assert(std::is_const_v<std::remove_reference_t<decltype(settings)>>);

TEST(SettingsTest, StartUpFillsWhatEveryoneReadsAndTheKludgeToggleLeavesItAlone) {
  ResetSettings();
  RunState run;
  EXPECT_FALSE(KludgesShown(run));
  run.kludgesToggled = true;
  EXPECT_TRUE(KludgesShown(run));
  StartUpSettings().flags |= SHOWKLUDGES;
  EXPECT_TRUE(settings.flags & SHOWKLUDGES);
  EXPECT_FALSE(KludgesShown(run));  // the toggle turns the configured value over
  ResetSettings();
  EXPECT_FALSE(settings.flags & SHOWKLUDGES);
  EXPECT_TRUE(KludgesShown(run));  // the toggle is the run's, not a setting
}
