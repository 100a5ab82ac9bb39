// Shutdown on the headless screen: a plain screen with the sign-off line,
// the cursor where the calling shell goes on, and the echolog's exit code.
#include <gtest/gtest.h>

#include <signal.h>

#include <memory>

#include "screen/screen.h"
#include "startup/startup.h"
#include "support/test_support.h"

TEST(Shutdown, PlainScreenSignOffCursorAndExitCode) {
  for (int cols : {80, 132}) {
    ResetHeadless(25, cols);
    TempDir dir;
    auto made = std::make_unique<Area>();
    made->tag = "LOCAL.NOTES";
    made->kind = AREA_LOCAL;
    made->mailEntered = 1;
    AddArea(StartUpSettings().areas, std::move(made));
    StartUpSettings().echologPath = dir / "echotoss.log";
    // Something left over on the screen that the plain screen must not keep.
    for (int r = 0; r < 25; r++) CellAt(r, cols - 1) = Cell{(uint8_t)'X', 0x1F};
    EXPECT_EQ(Shutdown(), 4);

    std::string signOff = SignOffText();
    EXPECT_EQ(signOff.rfind(KELPO_PROGRAM, 0), 0u);
    for (int r = 0; r < 25; r++) {
      std::string want(cols, ' ');
      if (r == 1) want.replace(0, signOff.size(), signOff);
      EXPECT_EQ(ScreenRowText(r), want) << "row " << r;
      for (int c = 0; c < cols; c++) ASSERT_EQ(ScreenAttrAt(r, c), 7) << r << "," << c;
    }
    EXPECT_EQ(HeadlessCursorShape(), 2);
    EXPECT_EQ(HeadlessCursorRow(), 3);
    EXPECT_EQ(HeadlessCursorCol(), 0);
    EXPECT_EQ(ReadFile(settings.echologPath), "");
  }
}

TEST(Shutdown, ALeaveRequestEndsTheMainLoopAndTheEchologIsStillWritten) {
  ResetHeadless();
  TempDir dir;
  auto area = std::make_unique<Area>();
  area->tag = "FIDO.GENERAL";
  area->kind = AREA_ECHOMAIL;
  area->path = dir / "general";
  area->mailEntered = 1;
  AddArea(StartUpSettings().areas, std::move(area));
  StartUpSettings().echologPath = dir / "echotoss.log";
  RequestLeave(SIGTERM);
  HeadlessPushKey(K_ENTER);  // never read: the area list leaves at once
  RunMainLoop();
  EXPECT_EQ(HeadlessKeysLeft(), 1u);
  EXPECT_EQ(Shutdown(), 2);
  EXPECT_EQ(ReadFile(settings.echologPath), "FIDO.GENERAL\r\n");
  EXPECT_EQ(LeaveSignal(), SIGTERM);
  ResetHeadless();
}
