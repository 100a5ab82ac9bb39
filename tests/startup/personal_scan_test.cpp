// The personal scans, with the reader's personal form showing the messages.
// Keys go in through the stuffed-key stack: the scan drops typed-ahead keys
// before each message, as it should.
#include <gtest/gtest.h>

#include "areas/area_fixture.h"
#include "areas/areas.h"
#include "reader/reader.h"
#include "screen/screen.h"
#include "startup/startup.h"
#include "support/test_support.h"

namespace {

// Stuffs keys so that GetKey returns them in the given order.
void StuffInOrder(const std::vector<int>& keys) {
  for (auto k = keys.rbegin(); k != keys.rend(); ++k) StuffKey(*k);
}

// How many stuffed keys are still unread (and drops them).
int StuffedLeft() {
  constexpr int kMarker = 0x1FF;
  HeadlessPushKey(kMarker);
  int left = 0;
  while (GetKey() != kMarker) ++left;
  return left;
}

dword Attr(MSGA* h, dword msgn) {
  MSGH* m = MsgOpenMsg(h, MOPEN_READ, msgn);
  if (!m) return 0xFFFFFFFF;
  XMSG x;
  MsgReadMsg(m, &x, 0, 0, nullptr, 0, nullptr);
  MsgCloseMsg(m);
  return x.attr;
}

void SetReceived(MSGA* h, dword msgn) {
  MSGH* m = MsgOpenMsg(h, MOPEN_RW, msgn);
  ASSERT_NE(m, nullptr);
  XMSG x;
  ASSERT_NE(MsgReadMsg(m, &x, 0, 0, nullptr, 0, nullptr), -1);
  x.attr |= MSGREAD;
  ASSERT_EQ(MsgWriteMsg(m, 0, &x, nullptr, 0, 0, 0, nullptr), 0);
  MsgCloseMsg(m);
}

class PersonalScan : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHeadless();
    InstallDispatcher(DispatchCommand);
    settings.names[0] = {"Nobody Here", SquishHash("Nobody Here")};
    settings.names[1] = {"anna lindqvist", SquishHash("anna lindqvist")};
    settings.akas[0] = NETADDR{2, 250, 100, 0};
  }
  // The *.MSG echo area: messages 3 and 5 are to Anna Lindqvist.
  Area* MsgEcho() {
    CopyTestData("fixtures/msg/echomail", dir / "echomail");
    Area* a = set.Add("TEST.ECHO", "Msg echo", MSGTYPE_SDM | MSGTYPE_ECHO, dir / "echomail");
    a->kind = AREA_ECHOMAIL;
    return a;
  }
  TempDir dir;
  AreaSet set;
};

TEST_F(PersonalScan, MsgAreaShowsMessagesToAnyOfTheNames) {
  struct Case {
    const char* name;
    int32_t lastRead;
    bool skipReceived;
    std::vector<int> keys;
    bool escaped;
    int shown;
    bool received3, received5;  // afterwards
  } cases[] = {
      {"both, Enter goes on", 1, false, {K_ENTER, K_ENTER}, false, 2, true, true},
      {"ESC ends the scan", 1, false, {K_ESC, K_ENTER}, true, 1, true, false},
      {"from the lastread message on", 4, false, {K_ENTER}, false, 1, false, true},
      {"received ones skipped", 1, true, {K_ENTER}, false, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    set.owned.clear();
    Area* area = MsgEcho();
    area->lastRead = c.lastRead;
    MSGA* h = MsgOpenArea(area->path.c_str(), MSGAREA_NORMAL, area->baseType);
    ASSERT_NE(h, nullptr);
    if (c.skipReceived) {
      settings.flags |= PERSONAL_SKIP_RECEIVED;
      ASSERT_NO_FATAL_FAILURE(SetReceived(h, 3));
    }
    std::string before = ScreenText();
    StuffInOrder(c.keys);
    EXPECT_EQ(PersonalScanArea(h, area), c.escaped);
    EXPECT_EQ(StuffedLeft(), (int)c.keys.size() - c.shown);
    EXPECT_EQ(ScreenText(), before);
    // Showing a message to the user marks it received; others stay as they were.
    EXPECT_EQ(Attr(h, 2) & MSGREAD, 0u);
    EXPECT_EQ((Attr(h, 3) & MSGREAD) != 0, c.received3);
    EXPECT_EQ((Attr(h, 5) & MSGREAD) != 0, c.received5);
    MsgCloseArea(h);
  }
}

TEST_F(PersonalScan, SquishAreaShowsNewMessagesToTheUser) {
  // big: every 10th message is to "Sysop Name"; 4990 and 5000 are new.
  settings.names[1] = {"Sysop Name", SquishHash("Sysop Name")};
  CopyTestData("fixtures/squish/big.sqd", dir / "big.sqd");
  CopyTestData("fixtures/squish/big.sqi", dir / "big.sqi");
  WriteFile(dir / "big.sql", std::string("\x81\x13\0\0", 4));  // 4993
  Area* area = set.Add("BIG", "Big", MSGTYPE_SQUISH, dir / "big");

  StuffInOrder({K_ENTER, K_ENTER});
  EXPECT_FALSE(CountSquishArea(area, true));
  EXPECT_EQ(StuffedLeft(), 1);
  EXPECT_EQ(area->lastRead, 4993);
  EXPECT_EQ(area->highMsg, 5000);

  WriteFile(dir / "big.sql", std::string("\x7c\x13\0\0", 4));  // 4988
  StuffInOrder({K_ESC, K_ENTER});
  EXPECT_TRUE(CountSquishArea(area, true));
  EXPECT_EQ(StuffedLeft(), 1);
}

TEST_F(PersonalScan, ShowPersonalEdgeCases) {
  CopyTestData("fixtures/squish/big.sqd", dir / "big.sqd");
  CopyTestData("fixtures/squish/big.sqi", dir / "big.sqi");
  Area* area = set.Add("BIG", "Big", MSGTYPE_SQUISH, dir / "big");
  MSGA* h = MsgOpenArea(area->path.c_str(), MSGAREA_NORMAL, area->baseType);
  ASSERT_NE(h, nullptr);
  std::string before = ScreenText();

  // An id that no longer exists.
  EXPECT_EQ(ShowPersonal(h, area, 6000), Command::None);
  // A received message with PERSONAL_SKIP_RECEIVED: not shown.
  settings.flags |= PERSONAL_SKIP_RECEIVED;
  StuffInOrder({K_ENTER});
  EXPECT_EQ(ShowPersonal(h, area, 4991), Command::NextMessage);
  EXPECT_EQ(StuffedLeft(), 1);
  settings.flags &= ~PERSONAL_SKIP_RECEIVED;
  StuffInOrder({K_ESC});
  EXPECT_EQ(ShowPersonal(h, area, 4991), Command::LeaveArea);
  EXPECT_EQ(StuffedLeft(), 0);
  EXPECT_EQ(ScreenText(), before);
  MsgCloseArea(h);
}

TEST_F(PersonalScan, UnreadableMessageIsReported) {
  // The index names message 12, but the data file ends before its frame.
  CopyTestData("fixtures/squish/echo.sqi", dir / "echo.sqi");
  std::string data = ReadFile(TestData("fixtures/squish/echo.sqd"));
  Area* area = set.Add("ECHO", "Echo", MSGTYPE_SQUISH, dir / "echo");
  WriteFile(dir / "echo.sqd", data);
  MSGA* h = MsgOpenArea(area->path.c_str(), MSGAREA_NORMAL, area->baseType);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(truncate((dir / "echo.sqd").c_str(), (off_t)data.size() - 200), 0);
  std::string before = ScreenText();
  // ESC closes the error box; had the message been shown, ESC would have
  // ended the scan.
  StuffInOrder({K_ESC});
  EXPECT_EQ(ShowPersonal(h, area, 12), Command::NextMessage);
  EXPECT_EQ(StuffedLeft(), 0);
  EXPECT_EQ(ScreenText(), before);
  MsgCloseArea(h);
}

}  // namespace
