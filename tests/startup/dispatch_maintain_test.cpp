// The maintenance menu through the visit and the installed dispatcher: a
// tool that renumbers the area while it is closed, and the reader after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "reader/reader.h"
#include "screen/screen.h"
#include "support/load_support.h"
#include "support/squish_packer.h"
#include "startup/startup.h"
#include "support/test_support.h"

namespace {

TEST(DispatchMaintainTest, AfterARenumberingToolTheReaderShowsAndStoresTheSameMessage) {
  // The echo fixture with uid 11 (from "ABCDEFGHIJ...") shown. The
  // configured pack command runs while the area is closed; the packer
  // purges as given and renumbers the rest 1, 2, 3 ...
  struct Case {
    std::vector<UMSGID> purged;
    const char* shownAfter;  // on the screen after the tool
    const char* status;
    UMSGID lastread;  // stored on leaving
  } cases[] = {
      // uid 11 becomes 7 of 8: its old uid names no message at all
      {{2, 4, 5, 6}, "ABCDEFGHIJ", "Current:     7, high:     8", 7},
      // uid 11 becomes 9 of 10: its old uid names another message
      {{2, 4}, "ABCDEFGHIJ", "Current:     9, high:    10", 9},
      // The shown message itself is gone: the reader stays inside the area
      // and never stores a place past its end.
      {{2, 4, 8, 9, 10, 11, 12}, "Eve Plain", "Current:     5, high:     5", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shownAfter);
    ResetHeadless();
    InstallDispatcher(DispatchCommand);
    MINF minf;
    MsgOpenApi(&minf);
    startInListMode = true;
    TempDir dir;
    Area area = MakeArea(CopySquishFixture(dir, "echo"), MSGTYPE_SQUISH, AREA_ECHOMAIL);
    WriteFile(area.path + ".sql", std::string("\x0b\0\0\0", 4));
    settings.packCommand = "true";
    bool packed = false;
    int reads = 0;
    std::string screen, status;
    std::string path = area.path;
    std::vector<UMSGID> purged = c.purged;
    HeadlessOnKeyRead([&] {
      // The second read is the menu's: the tool runs after it.
      if (++reads == 2)
        packed = PackSquishBaseWithout(path, purged);
      if (reads == 3) {
        screen = ScreenText();
        status = ScreenRowText(24);
      }
    });
    HeadlessPushKey('u');
    HeadlessPushKey(K_ENTER);  // pack
    HeadlessPushKey(K_ESC);
    EXPECT_EQ(RunAreaVisit(&area), Command::LeaveArea);
    EXPECT_TRUE(packed);
    EXPECT_NE(screen.find(c.shownAfter), std::string::npos) << screen;
    EXPECT_NE(status.find(c.status), std::string::npos) << status;
    EXPECT_EQ(SquishLastreadSlot(area.path), c.lastread);
    EXPECT_EQ(HeadlessKeysLeft(), 0u);
    settings.packCommand.clear();
  }
}

}  // namespace
