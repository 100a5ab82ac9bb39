// ShowHint on the status line.
#include <gtest/gtest.h>

#include "model/model.h"
#include "screen/screen.h"
#include "support/test_support.h"

namespace {

class ShowHintTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetHeadless(); }
};

TEST_F(ShowHintTest, WritesTheStatusLine) {
  StartUpSettings().colors.msgBar = 0x1E;
  // A row full of 'o' shows any cell the hint fails to clear: 33 characters of text, then 47
  // blanks.
  PrintAt(24, 0, 7, std::string(80, 'o').c_str());
  ShowHint("Give the subject of the message..");
  std::string row = ScreenRowText(24);
  EXPECT_EQ(row.substr(0, 33), "Give the subject of the message..");
  EXPECT_EQ(row.substr(33), std::string(47, ' ')) << "the rest of the line is cleared";
  EXPECT_EQ(ScreenAttrAt(24, 0), 0x1E);
  EXPECT_EQ(ScreenAttrAt(24, 79), 0x1E);
  // On 30 rows the status line is row 29, and the 0x1E set above must not outlive the reset.
  ResetHeadless(30, 100);
  ShowHint("tall");
  EXPECT_EQ(ScreenRowText(29).substr(0, 4), "tall");
  EXPECT_EQ(ScreenAttrAt(29, 0), 0x70);
}
}  // namespace
