/*
 * Checks the two sources of keys: those put back with StuffKey, which GetKey hands out first, and
 * the keyboard, played here by HeadlessPushKey. ReadKeyboard, KeyWaiting and EscPressed look at
 * the keyboard alone.
 */
#include <gtest/gtest.h>

#include "screen/screen.h"
#include "support/test_support.h"

namespace {

TEST(StuffedKeys, LastStuffedComesFirstThenTheKeyboard) {
  ResetHeadless();
  HeadlessPushKey('k');
  StuffKey(K_ALT_S);
  StuffKey(K_ALT_P);
  EXPECT_EQ(GetKey(), K_ALT_P);
  EXPECT_EQ(GetKey(), K_ALT_S);
  EXPECT_EQ(GetKey(), 'k');
}

TEST(StuffedKeys, AnEleventhKeyIsLost) {
  ResetHeadless();
  // Ten keys fit. The eleventh, 0x10B, is itself dropped and pushes out no older key, so GetKey
  // returns 0x10A down to 0x101.
  for (int i = 1; i <= 11; i++) StuffKey(0x100 + i);
  HeadlessPushKey('z');
  for (int i = 10; i >= 1; i--) EXPECT_EQ(GetKey(), 0x100 + i);
  EXPECT_EQ(GetKey(), 'z');
}

TEST(StuffedKeys, ReadKeyboardAndKeyWaitingIgnoreThem) {
  ResetHeadless();
  StuffKey(K_F1);
  EXPECT_FALSE(KeyWaiting());
  HeadlessPushKey('a');
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKeyboard(), 'a');
  EXPECT_EQ(GetKey(), K_F1);
  ResetStuffedKeys();
  StuffKey(K_F2);
  // Without this the stuffed K_F2 would be returned ahead of the 'b'.
  ResetStuffedKeys();
  HeadlessPushKey('b');
  EXPECT_EQ(GetKey(), 'b');
}

TEST(EscPressed, OnlyAWaitingEscCounts) {
  ResetHeadless();
  EXPECT_FALSE(EscPressed());  // nothing waiting: at once, nothing read
  EXPECT_EQ(HeadlessKeysLeft(), 0u);

  HeadlessPushKey(K_DOWN);
  HeadlessPushKey('n');
  EXPECT_FALSE(EscPressed());  // the arrow is thrown away
  EXPECT_EQ(HeadlessKeysLeft(), 1u);
  EXPECT_FALSE(EscPressed());
  EXPECT_EQ(HeadlessKeysLeft(), 0u);

  StuffKey(K_ESC);  // stuffed keys are not the keyboard
  EXPECT_FALSE(EscPressed());
  HeadlessPushKey(K_ESC);
  EXPECT_TRUE(EscPressed());
  EXPECT_EQ(GetKey(), K_ESC);  // the stuffed one is still there
}

}  // namespace
