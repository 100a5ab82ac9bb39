// Cutting back the index of a Squish area that shrank.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "areas/area_fixture.h"
#include "areas/areas.h"
#include "msgapi/msgapi.h"
#include "support/test_support.h"

namespace {

// Runs the library's index repair on a copy of a fixture whose index ends in two vacated records,
// and compares the file before and after. SetUp keeps the untouched index in original, and Repair
// opens a fresh handle for each call and passes on the area's high message. The tests cover a cut,
// nothing to cut, a locked base and missing files.
class RepairIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHeadless();
    CopyTestData("fixtures/squish/echo-killed.sqd", dir / "echo-killed.sqd");
    CopyTestData("fixtures/squish/echo-killed.sqi", dir / "echo-killed.sqi");
    original = ReadFile(dir / "echo-killed.sqi");
    ASSERT_EQ(original.size(), 144u);  // 10 messages, 2 vacated records
    area.path = dir / "echo-killed";
    area.baseType = MSGTYPE_SQUISH;
  }
  // The library's repair on a handle of its own, as the area visit makes it.
  int Repair(const Area& a) {
    MSGA* h = MsgOpenArea(a.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    if (!h) return -2;
    // A highMsg of -1 would become a huge number as a dword, so anything not positive is passed as
    // 0.
    int result = RepairSquishIndex(h, a.highMsg > 0 ? (dword)a.highMsg : 0);
    // Kept across the close, which may set msgapierr itself, so that a test can read the error of
    // the repair.
    int error = msgapierr;
    MsgCloseArea(h);
    msgapierr = error;
    return result;
  }
  TempDir dir;
  Area area;
  std::string original;
};

TEST_F(RepairIndex, ZeroesTheRecordsBeyondTheLastMessage) {
  // A stale count below the header's must not zero real messages.
  for (int32_t high : {10, 8, 0}) {
    SCOPED_TRACE(high);
    WriteFile(dir / "echo-killed.sqi", original);
    area.highMsg = high;
    EXPECT_EQ(Repair(area), 0);
    std::string after = ReadFile(dir / "echo-killed.sqi");
    ASSERT_EQ(after.size(), 144u);
    // Ten records of 12 bytes make 120; the last 24 bytes are the two vacated ones.
    EXPECT_EQ(after.substr(0, 120), original.substr(0, 120));
    EXPECT_EQ(after.substr(120), std::string(24, '\0'));
  }
  // The direct count now stops at the tenth record.
  area.highMsg = -1;
  CountSquishArea(&area, false);
  EXPECT_EQ(area.highMsg, 10);
}

TEST_F(RepairIndex, LeavesTheIndexAloneWhenNothingIsBeyond) {
  // With 12 the vacated records count as in use, so no record lies beyond the end.
  area.highMsg = 12;
  EXPECT_EQ(Repair(area), 0);
  EXPECT_EQ(ReadFile(dir / "echo-killed.sqi"), original);
}

TEST_F(RepairIndex, ReportsABusyAreaAndLeavesItAlone) {
  int fd = open((dir / "echo-killed.sqd").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  // An open file description lock belongs to fd and not to the process, so it conflicts with the
  // library's own lock here. An ordinary fcntl lock would not conflict within one process.
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
  area.highMsg = 10;
  EXPECT_EQ(Repair(area), -1);
  EXPECT_EQ(msgapierr, MERR_SHARE) << "a busy area is reported";
  EXPECT_EQ(ReadFile(dir / "echo-killed.sqi"), original);
  // Closing the descriptor drops the lock, and the same repair then goes through.
  close(fd);
  EXPECT_EQ(Repair(area), 0);
  EXPECT_EQ(ReadFile(dir / "echo-killed.sqi").substr(120), std::string(24, '\0'));
}

TEST_F(RepairIndex, MissingFilesChangeNothing) {
  Area missing;
  missing.path = dir / "nothing";
  missing.highMsg = 3;
  EXPECT_EQ(Repair(missing), -2) << "nothing to open";
  unlink((dir / "echo-killed.sqd").c_str());
  area.highMsg = 10;
  EXPECT_EQ(Repair(area), -2);
  EXPECT_EQ(ReadFile(dir / "echo-killed.sqi"), original);
}

}  // namespace
