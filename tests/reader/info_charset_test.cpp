// The charset line of the information screen: what the message says it is
// written in and how it is shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/headless.h"
#include "message/message.h"
#include "reader/reader.h"
#include "screen/screen.h"
#include "support/load_support.h"

namespace {

// Shows the information screen for a made-up message and returns the charset line, cut to its
// text. No base is opened, so the area's path need not exist.
std::string CharsetRow(const char* label, const char* charset) {
  ResetHeadless(25, 80);
  MessageText message;
  std::snprintf(message.charsetLabel, sizeof message.charsetLabel, "%s", label);
  std::snprintf(message.charset, sizeof message.charset, "%s", charset);
  Area area = MakeArea("/nowhere", MSGTYPE_SDM, AREA_ECHOMAIL);
  std::string row;
  HeadlessOnKeyRead([&row] {
    // Keeps the row as it stood at the first key read, before the x closes the screen.
    if (row.empty()) row = ScreenRowText(7);
  });
  HeadlessPushKey('x');
  InfoScreen(&message, &area, nullptr);
  HeadlessOnKeyRead(nullptr);
  // The search starts at column 72, left of the frame, and the text starts at column 9. A last
  // letter at column 30 gives 30 - 8 = 22 characters.
  size_t end = row.find_last_not_of(' ', 72);
  return row.substr(9, end - 8);
}

TEST(InfoCharset, LabelWhatItStandsForAndHowItIsShown) {
  ASSERT_TRUE(SetLocalCodepage("CP866"));
  EXPECT_EQ(CharsetRow("CP866 2", "CP866"), "Charset      : CP866 2");
  EXPECT_EQ(CharsetRow("+7_FIDO 1", "CP866"), "Charset      : +7_FIDO 1 (CP866)");
  EXPECT_EQ(CharsetRow("LATIN-1 2", "ISO-8859-1"), "Charset      : LATIN-1 2 (ISO-8859-1)");
  EXPECT_EQ(CharsetRow("UTF-8 4", "UTF-8"), "Charset      : UTF-8 4");
  EXPECT_EQ(CharsetRow("MARTIAN 2", ""), "Charset      : MARTIAN 2 (not known, shown as CP866)");
  EXPECT_EQ(CharsetRow("", ""), "Charset      : not given, shown as CP866");
  // Without a local codepage, a message that names no charset counts as CP437 instead of CP866.
  ResetLocalCodepage();
  EXPECT_EQ(CharsetRow("KOI8-R 2", "KOI8-R"), "Charset      : KOI8-R 2 (no CODEPAGE, shown as stored)");
  EXPECT_EQ(CharsetRow("", ""), "Charset      : not given, shown as CP437");
}

}  // namespace
