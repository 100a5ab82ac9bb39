/*
 * Checks the terminal that lives in memory: a test opens it, queues keys, lets code read, beep or
 * sleep, and then asks for the cells and counters. This state is shared by the whole process, so
 * opening again has to wipe it. An empty queue gives Esc, and too long a run of empty reads aborts
 * the process.
 */
#include <gtest/gtest.h>

#include "screen/screen.h"
#include "support/test_support.h"

namespace {

TEST(Headless, OpenResetsBufferKeysAndCounters) {
  TermOpenHeadless(30, 100);
  CellAt(3, 4) = Cell{'x', 0x1F};
  HeadlessPushText("abc");
  TermBeep();
  SleepMs(70);
  TermSetCursorShape(0);
  TermOpenHeadless(25, 80);
  EXPECT_EQ(screenRows, 25);
  EXPECT_EQ(screenCols, 80);
  for (int r = 0; r < 25; r++) {
    ASSERT_EQ(ScreenRowText(r), std::string(80, ' '));
    for (int c = 0; c < 80; c++) ASSERT_EQ(ScreenAttrAt(r, c), 7);
  }
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
  EXPECT_EQ(HeadlessBeeps(), 0);
  EXPECT_EQ(HeadlessSleptMs(), 0);
  // 25 rows of 80 cells with 24 line ends between them: 2024 characters.
  EXPECT_EQ(ScreenText().size(), 25u * 81 - 1);
}

TEST(Headless, KeysComeInOrderThenEsc) {
  TermOpenHeadless(25, 80);
  HeadlessPushKey(K_F1);
  HeadlessPushText("h\xe9");
  EXPECT_TRUE(TermKeyWaiting());
  EXPECT_EQ(HeadlessKeysLeft(), 3u);
  EXPECT_EQ(TermReadKey(), K_F1);
  EXPECT_EQ(TermReadKey(), 'h');
  // The byte comes back as 233, not sign-extended to a negative key code.
  EXPECT_EQ(TermReadKey(), 0xE9);
  EXPECT_FALSE(TermKeyWaiting());
  EXPECT_EQ(TermReadKey(), K_ESC);
}

TEST(Headless, CountsSleepAndBeepsAndKeepsTheCursor) {
  TermOpenHeadless(25, 80);
  SleepMs(1000);
  SleepMs(250);
  // A negative time adds nothing: the sum stays 1000 + 250.
  SleepMs(-5);
  TermBeep();
  TermBeep();
  TermSetCursorShape(1);
  TermSetCursorPos(7, 9);
  EXPECT_EQ(HeadlessSleptMs(), 1250);
  EXPECT_EQ(HeadlessBeeps(), 2);
  EXPECT_EQ(HeadlessCursorShape(), 1);
  EXPECT_EQ(HeadlessCursorRow(), 7);
  EXPECT_EQ(HeadlessCursorCol(), 9);
}

TEST(HeadlessDeathTest, AForgottenKeyQueueAbortsInsteadOfHanging) {
  EXPECT_DEATH(
      {
        TermOpenHeadless(25, 80);
        for (;;) TermReadKey();
      },
      "headless key queue exhausted");
}

TEST(Headless, TwoHundredEmptyReadsAreStillAllowed) {
  TermOpenHeadless(25, 80);
  // Without the reset by the real key, the two loops would add up to 399 empty reads.
  for (int i = 0; i < 199; i++) ASSERT_EQ(TermReadKey(), K_ESC);
  HeadlessPushKey('k');
  EXPECT_EQ(TermReadKey(), 'k');  // a real key resets the count
  for (int i = 0; i < 200; i++) ASSERT_EQ(TermReadKey(), K_ESC);
}

}  // namespace
