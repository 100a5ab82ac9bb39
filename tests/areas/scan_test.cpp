// Scanning all areas, one area, and the next area with new mail.
#include <gtest/gtest.h>

#include "areas/area_fixture.h"
#include "areas/areas.h"
#include "screen/screen.h"
#include "support/test_support.h"

namespace {

std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = (char)(v >> (8 * i));
  return s;
}

class Scan : public ::testing::Test {
 protected:
  void SetUp() override { ResetHeadless(); }

  // A copy of a fixture Squish base under dir; `lastread` < 0: no .sql.
  std::string SquishBase(const std::string& name, int64_t lastread) {
    CopyTestData("fixtures/squish/" + name + ".sqd", dir / (name + ".sqd"));
    CopyTestData("fixtures/squish/" + name + ".sqi", dir / (name + ".sqi"));
    if (lastread >= 0) WriteFile(dir / (name + ".sql"), Le32((uint32_t)lastread));
    return dir / name;
  }
  std::string MsgArea(const std::string& name) {
    CopyTestData("fixtures/msg/" + name, dir / name);
    return dir / name;
  }
  TempDir dir;
};

TEST_F(Scan, AllAreasThroughTheListFillTheCounts) {
  AreaSet set;
  Area* missing = set.Add("NOTYET", "Never written", MSGTYPE_SDM, dir / "notyet");
  Area* gaps = set.Add("GAPS", "Msg area with gaps", MSGTYPE_SDM, MsgArea("gaps"));
  Area* echo = set.Add("ECHO", "Squish echo", MSGTYPE_SQUISH, SquishBase("echo", 0));
  Area* read = set.Add("READ", "Squish, all read", MSGTYPE_SQUISH, SquishBase("limited", 8));
  // Stuffed like the start-up scan: the scan polls the keyboard for ESC
  // between areas and would take a typed-ahead key.
  StuffKey(K_ENTER);
  StuffKey(K_ALT_S);
  EXPECT_EQ(AreaListScreen(TestRun(), set.first(), false, set.first()), missing);

  EXPECT_TRUE(missing->scanned);
  EXPECT_EQ(missing->highMsg, 0);
  EXPECT_EQ(missing->lastRead, 0);
  // The *.MSG area is counted as the library sees it (no lastread file:
  // the first message counts as read).
  MSGA* h = MsgOpenArea(gaps->path.c_str(), MSGAREA_NORMAL, MSGTYPE_SDM);
  ASSERT_NE(h, nullptr);
  const int32_t gapsCount = (int32_t)h->num_msg, gapsHigh = (int32_t)h->high_msg;
  const int32_t gapsFirst = (int32_t)MsgUidToMsgn(h, 1, UID_NEXT);
  MsgCloseArea(h);
  EXPECT_EQ(gaps->msgCount, gapsCount);
  EXPECT_EQ(gaps->highMsg, gapsHigh);
  EXPECT_EQ(gaps->lowMsg, gapsFirst);
  EXPECT_EQ(gaps->lastRead, gapsFirst);
  EXPECT_GE(gapsCount, 5);
  EXPECT_EQ(echo->highMsg, 12);
  EXPECT_EQ(echo->lastRead, 0);
  EXPECT_EQ(read->highMsg, 5);
  EXPECT_EQ(read->lastRead, 5);

  struct Row {
    int row;
    long fresh, last;
    char mark;
  } rows[] = {{2, 0, 0, ' '},
              {3, gapsHigh - gapsFirst, gapsFirst, '*'},
              {4, 12, 0, '*'},
              {5, 0, 5, ' '}};
  for (const Row& r : rows) {
    char want[32];
    snprintf(want, sizeof want, " %c%5ld  %5ld ", r.mark, r.fresh, r.last);
    EXPECT_EQ(ScreenRowText(r.row).substr(63, 15), want) << r.row;
  }
}

TEST_F(Scan, WindowIsRestoredAndEscStopsBeforeTheNextArea) {
  AreaSet set;
  Area* a = set.Add("ONE", "First", MSGTYPE_SQUISH, SquishBase("echo", 3));
  Area* b = set.Add("TWO", "Second", MSGTYPE_SDM, MsgArea("echomail"));
  for (int r = 0; r < screenRows; ++r) PrintAt(r, 0, 0x1E, std::string(80, 'a' + r % 26).c_str());
  std::string before = ScreenText();

  HeadlessPushKey(K_ESC);
  ScanAllAreas(set.first(), false);
  EXPECT_FALSE(a->scanned);
  EXPECT_FALSE(b->scanned);
  EXPECT_EQ(ScreenText(), before);

  // A waiting key that is not ESC is used up and the scan goes on.
  HeadlessPushKey('x');
  ScanAllAreas(set.first(), false);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
  EXPECT_TRUE(a->scanned);
  EXPECT_EQ(a->lastRead, 3);
  EXPECT_TRUE(b->scanned);
  EXPECT_GE(b->msgCount, 4);
  EXPECT_EQ(b->highMsg, 5);
  EXPECT_EQ(ScreenText(), before);
  EXPECT_EQ(ScreenAttrAt(13, 10), 0x1E);
}

TEST_F(Scan, ScanAreaThroughTheLibrary) {
  Area missing;
  missing.path = dir / "missing";
  missing.baseType = MSGTYPE_SDM;
  ScanArea(&missing);
  EXPECT_TRUE(missing.scanned);
  EXPECT_EQ(missing.msgCount, 0);
  EXPECT_EQ(missing.highMsg, 0);
  EXPECT_EQ(missing.lastRead, 0);

  Area echo;
  echo.path = SquishBase("echo-killed", -1);
  echo.baseType = MSGTYPE_SQUISH;
  ScanArea(&echo);
  EXPECT_TRUE(echo.scanned);
  EXPECT_EQ(echo.msgCount, 10);
  EXPECT_EQ(echo.highMsg, 10);
  EXPECT_EQ(echo.lastRead, 1);
}

TEST_F(Scan, NextAreaWithMail) {
  AreaSet set;
  Area* current = set.Add("CUR", "Current", MSGTYPE_SQUISH, dir / "cur");
  Area* none = set.Add("NONE", "Not written yet", MSGTYPE_SDM, dir / "none");
  Area* read = set.Add("READ", "All read", MSGTYPE_SQUISH, SquishBase("limited", 8));
  Area* mail = set.Add("MAIL", "Has mail", MSGTYPE_SQUISH, SquishBase("echo", 0));

  EXPECT_EQ(NextAreaWithMail(current, Command::NextAreaWithMail), mail);
  EXPECT_TRUE(none->scanned);
  EXPECT_EQ(read->highMsg, read->lastRead);
  // Counted again through the library, which starts at message 1.
  EXPECT_EQ(mail->lastRead, 1);
  EXPECT_EQ(mail->highMsg, 12);
  EXPECT_EQ(ScreenRowText(24).substr(0, 23), "Scanning area: Has mail");
  EXPECT_EQ(ScreenAttrAt(24, 0), settings.colors.msgBar);

  // No wrap-around at either end.
  EXPECT_EQ(NextAreaWithMail(mail, Command::NextAreaWithMail), nullptr);
  EXPECT_EQ(NextAreaWithMail(current, Command::PreviousAreaWithMail), nullptr);
  EXPECT_EQ(NextAreaWithMail(read, Command::PreviousAreaWithMail), nullptr);
  EXPECT_TRUE(current->scanned);

  // Counts from before are kept, not read again.
  none->highMsg = 4;
  none->lastRead = 2;
  EXPECT_EQ(NextAreaWithMail(current, Command::NextAreaWithMail), none);
  EXPECT_EQ(NextAreaWithMail(mail, Command::PreviousAreaWithMail), none);
}

TEST_F(Scan, EscStopsTheSearchForTheNextArea) {
  AreaSet set;
  Area* current = set.Add("CUR", "Current", MSGTYPE_SQUISH, dir / "cur");
  Area* mail = set.Add("MAIL", "Has mail", MSGTYPE_SQUISH, SquishBase("echo", 0));
  HeadlessPushKey(K_ESC);
  EXPECT_EQ(NextAreaWithMail(current, Command::NextAreaWithMail), nullptr);
  EXPECT_FALSE(mail->scanned);
}

}  // namespace

namespace {

TEST_F(Scan, AResizeDuringTheScanRepaintsAndTheScanGoesOn) {
  AreaSet set;
  Area* echo = set.Add("ECHO", "Squish echo", MSGTYPE_SQUISH, SquishBase("echo", 0));
  Area* read = set.Add("READ", "Squish, all read", MSGTYPE_SQUISH, SquishBase("limited", 8));
  std::vector<std::string> during;
  HeadlessOnKeyRead([&] {
    // The scan's first key poll takes the resize; the second one a key that
    // is not Esc, looked at here.
    if (during.empty() && screenRows == 30)
      for (int r = 0; r < 30; ++r) during.push_back(ScreenRowText(r));
  });
  HeadlessPushKey(K_ALT_S);
  HeadlessPushResize(30, 100);
  HeadlessPushKey('x');
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(AreaListScreen(TestRun(), set.first(), false, set.first()), echo);
  EXPECT_TRUE(echo->scanned);
  EXPECT_TRUE(read->scanned) << "the resize did not stop the scan as Esc would";
  ASSERT_EQ(during.size(), 30u);
  EXPECT_NE(during[0].find("Area description:"), std::string::npos);
  // The scan box, centred again on 100x30 (rows 11-15, columns 9-69 at 80x25).
  EXPECT_EQ(during[15].substr(19, 30), "\xBA Scanning area: Squish echo  ") << during[15];
  EXPECT_EQ(during[13][19], '\xC9') << during[13];
  EXPECT_EQ(screenCols, 100);
}

}  // namespace
