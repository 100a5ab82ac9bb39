// The two lines of a store or nodelist error: the text as it stands, then
// the path, the cause and the system's error text, fitted to the screen.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "screen/screen.h"
#include "support/test_support.h"

namespace {

TEST(ShowFault, TextThenPathCauseAndReason) {
  ResetHeadless();
  // 10 + 90 + 9 = 109 characters, more than a whole row, so the cause fits only if the path is
  // cut.
  const std::string longPath = "/srv/fido/" + std::string(90, 'd') + "/echo.sqd";
  // Spelled as the cause plus the system's text for EPERM. Its 39 characters and the three dots
  // leave 72 - 3 - 39 = 30 for the end of the path.
  const std::string readOnly = " is read-only (Operation not permitted)";
  const size_t room = 80 - 8;  // the box's room on an 80-column screen
  struct Case {
    const char* why;
    FileFault fault;
    std::string text, cause;
  };
  // A path used up by the text's %s isn't repeated on the second line, and with no cause given the
  // reason stands there without parentheses. Error number 0 adds no reason. The %s inside a path
  // must survive, which fails if the finished text is formatted again.
  const Case cases[] = {
      {"path in the text", {"Can't open %s!", "/a/b.sqt", EACCES, ""}, "Can't open /a/b.sqt!", "Permission denied"},
      {"path and cause on the second line", {"Can't lock area!", "/a/b.sqd", EROFS, "is read-only"},
       "Can't lock area!", "/a/b.sqd is read-only (Read-only file system)"},
      {"a cause alone", {"Error deleting message", "", 0, "The area is locked by another program: nothing was changed."},
       "Error deleting message", "The area is locked by another program: nothing was changed."},
      {"the text says all", {"Error reading nodelist!", "", 0, ""}, "Error reading nodelist!", ""},
      {"a path with a % sign", {"Can't lock area!", "/a/100%s.sqd", ENOENT, "is missing"}, "Can't lock area!",
       "/a/100%s.sqd is missing (No such file or directory)"},
      {"a long path loses its start, never the cause", {"Can't lock area!", longPath, EPERM, "is read-only"},
       "Can't lock area!", "..." + longPath.substr(longPath.size() - (room - 3 - readOnly.size())) + readOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(FaultText(c.fault), c.text);
    EXPECT_EQ(FaultCause(c.fault), c.cause);
    EXPECT_LE(FaultCause(c.fault).size(), room);
  }
}

TEST(ShowFault, TheBoxShowsBothLinesAndWaitsForAKey) {
  ResetHeadless();
  // Queued beforehand, because ShowFault doesn't return until it has read a key.
  HeadlessPushKey(' ');
  std::string rows;
  // The rows are copied at the moment of the key read, while the box is still on the screen.
  HeadlessOnKeyRead([&] { rows = ScreenRowText(13) + "|" + ScreenRowText(14); });
  ShowFault(FileFault{"Can't lock area!", "/a/b.sqd", EACCES, "is read-only"});
  // The hook refers to the local `rows`, so it is removed before the test ends.
  HeadlessOnKeyRead(nullptr);
  EXPECT_NE(rows.find("Can't lock area!"), std::string::npos) << rows;
  // Searching from the '|' on makes sure the path is on the second row.
  EXPECT_NE(rows.find("/a/b.sqd is read-only (Permission denied)", rows.find('|')), std::string::npos) << rows;
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
  EXPECT_EQ(ScreenRowText(13).find("Can't"), std::string::npos) << "the box is gone again";
}

}  // namespace
