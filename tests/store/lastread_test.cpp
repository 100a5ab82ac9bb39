// Lastread files: Kelpo's slot of a Squish .sql and the first word of a
// *.MSG area's lastread file, read, written and turned into message numbers.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "../msgapi/json_mini.h"
#include "platform/platform.h"
#include "store/store.h"
#include "support/test_support.h"

namespace {

std::string U32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = (char)(v >> (8 * i));
  return s;
}

Area SquishArea(const std::string& base) {
  Area a;
  a.path = base;
  a.baseType = MSGTYPE_SQUISH;
  return a;
}

Area MsgArea(const std::string& dir, word type = MSGTYPE_SDM) {
  Area a;
  a.path = dir;
  a.baseType = type;
  return a;
}

class Lastread : public ::testing::Test {
 protected:
  void SetUp() override { ResetSettings(); }
};

// Only Kelpo's slot changes; a file too short for it grows with zero slots.
TEST_F(Lastread, SquishWritesOnlyItsOwnSlot) {
  const std::string abcd = "\xAA\xBB\xCC\xDD";
  struct Case {
    word slot;
    bool exists;
    std::string before;
    std::string after;
  } cases[] = {
      {3, true, abcd, abcd + std::string(8, '\0') + U32(0x01020304)},
      {0, false, "", U32(0x01020304)},
      {1, true, abcd + abcd + abcd, abcd + U32(0x01020304) + abcd},
      {3, true, "12345", "12345" + std::string(7, '\0') + U32(0x01020304)},
      {0, true, "", U32(0x01020304)},
  };
  for (const Case& c : cases) {
    TempDir dir;
    StartUpSettings().squishOffset = c.slot;
    if (c.exists) WriteFile(dir / "base.sql", c.before);
    Area a = SquishArea(dir / "base");
    WriteLastread(&a, 0x01020304);
    EXPECT_EQ(ReadFile(dir / "base.sql"), c.after) << "slot " << c.slot;
    EXPECT_EQ(ReadLastread(&a), 0x01020304u);
  }
}

TEST_F(Lastread, SquishReadsEverySlotOfARealFile) {
  TempDir dir;
  CopyTestData("fixtures/squish/echo-killed.sql", dir / "echo-killed.sql");
  bool ok = false;
  Json m = json_mini::Parse(ReadFile(TestData("fixtures/squish/echo-killed.json")), &ok);
  ASSERT_TRUE(ok);
  Area a = SquishArea(dir / "echo-killed");
  ASSERT_EQ(m["lastread"].arr.size(), 6u);
  for (const Json& slot : m["lastread"].arr) {
    StartUpSettings().squishOffset = (word)slot["slot"].u();
    EXPECT_EQ(ReadLastread(&a), slot["uid"].u()) << settings.squishOffset;
  }
  StartUpSettings().squishOffset = 6;  // beyond the file: nothing read
  EXPECT_EQ(ReadLastread(&a), 1u);
  Area missing = SquishArea(dir / "nothing");
  EXPECT_EQ(ReadLastread(&missing), 1u);
}

// The lastread pointer of each real slot as a start position: the message
// itself, else the next one, else the previous one, else the first.
TEST_F(Lastread, SquishStartPositionsFromRealSlots) {
  TempDir dir;
  for (const char* ext : {".sqd", ".sqi", ".sql"})
    CopyTestData(std::string("fixtures/squish/echo-killed") + ext, dir / "echo-killed" + ext);
  bool ok = false;
  Json m = json_mini::Parse(ReadFile(TestData("fixtures/squish/echo-killed.json")), &ok);
  ASSERT_TRUE(ok);
  Area a = SquishArea(dir / "echo-killed");
  MSGA* h = MsgOpenArea(a.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_NE(h, nullptr);
  for (const Json& slot : m["lastread"].arr) {
    StartUpSettings().squishOffset = (word)slot["slot"].u();
    dword want = (dword)slot["next"].u();
    if (want == 0) want = (dword)slot["prev"].u();
    if (want == 0) want = 1;
    EXPECT_EQ(FindLastreadMsg(&a, h), want) << "slot " << settings.squishOffset;
  }
  MsgCloseArea(h);
}

TEST_F(Lastread, SquishFileNameFollowsTheBase) {
  TempDir dir;
  WriteFile(dir / "UP.SQD", "");
  WriteFile(dir / "low.sqd", "");
  WriteFile(dir / "mixed.SQL", "");
  EXPECT_EQ(SquishFileName(dir / "UP", ".sql"), dir / "UP.SQL");
  EXPECT_EQ(SquishFileName(dir / "low", ".sql"), dir / "low.sql");
  EXPECT_EQ(SquishFileName(dir / "mixed", ".sql"), dir / "mixed.SQL");
  EXPECT_EQ(SquishFileName(dir / "new", ".sql"), dir / "new.sql");
  StartUpSettings().squishOffset = 0;
  Area up = SquishArea(dir / "UP");
  WriteLastread(&up, 7);
  EXPECT_EQ(ReadFile(dir / "UP.SQL"), U32(7));
  EXPECT_FALSE(std::filesystem::exists(dir / "UP.sql"));
}

TEST_F(Lastread, MsgAreaMissingFileStartsAtLowestAndWritingCreatesTwoBytes) {
  TempDir dir;
  CopyTestData("fixtures/msg/gaps", dir / "gaps");
  Area a = MsgArea(dir / "gaps", MSGTYPE_SDM | MSGTYPE_ECHO);
  MSGA* h = MsgOpenArea(a.path.c_str(), MSGAREA_NORMAL, a.baseType);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ReadLastread(&a), 1u);
  EXPECT_EQ(FindLastreadMsg(&a, h), 2u);
  WriteLastread(&a, 0x10006);  // only the low 16 bits have room
  EXPECT_EQ(ReadFile(dir / "gaps/lastread"), std::string("\x06\x00", 2));
  EXPECT_EQ(FindLastreadMsg(&a, h), 6u);
  // The file is not a message, and the area still lists the same numbers.
  EXPECT_EQ(MsgListNumbers(h), (std::vector<dword>{2, 4, 6, 7, 8}));
  MsgCloseArea(h);
}

// Other readers keep more words after the first; they survive our write.
TEST_F(Lastread, MsgAreaKeepsFurtherWords) {
  TempDir dir;
  StartUpSettings().lastreadName = "lastread";
  WriteFile(dir / "lastread", std::string("\x02\x00\x09\x00\x05\x00", 6));
  Area a = MsgArea(dir.path);
  EXPECT_EQ(ReadLastread(&a), 2u);
  WriteLastread(&a, 0x1234);
  EXPECT_EQ(ReadFile(dir / "lastread"), std::string("\x34\x12\x09\x00\x05\x00", 6));
  WriteFile(dir / "lastread", "\x07");  // too short: nothing read
  EXPECT_EQ(ReadLastread(&a), 1u);
  StartUpSettings().lastreadName = "LASTREAD.DAT";
  WriteLastread(&a, 3);
  EXPECT_EQ(ReadFile(dir / "LASTREAD.DAT"), std::string("\x03\x00", 2));
  StartUpSettings().lastreadName = "lastread";
}

TEST_F(Lastread, MsgAreaStartPositions) {
  TempDir dir;
  CopyTestData("fixtures/msg/gaps", dir / "gaps");
  Area a = MsgArea(dir / "gaps", MSGTYPE_SDM | MSGTYPE_ECHO);
  MSGA* h = MsgOpenArea(a.path.c_str(), MSGAREA_NORMAL, a.baseType);
  ASSERT_NE(h, nullptr);
  struct Case {
    std::string stored;
    dword want;
  } cases[] = {
      {std::string("\x04\x00", 2), 4},  // the message itself
      {std::string("\x05\x00", 2), 6},  // deleted: the next one
      {std::string("\x09\x00", 2), 8},  // above every message: the last
      {std::string("\x00\x00", 2), 2},  // nothing read: the first
      {std::string("\x01\x00", 2), 2},  // the hidden high-water record
  };
  for (const Case& c : cases) {
    WriteFile(dir / "gaps/lastread", c.stored);
    EXPECT_EQ(FindLastreadMsg(&a, h), c.want) << (int)(unsigned char)c.stored[0];
  }
  MsgCloseArea(h);
}

TEST_F(Lastread, WriteErrorsComeBackWithTheirPath) {
  TempDir dir;
  std::filesystem::create_directory(dir / "lastread");  // cannot be opened for writing
  Area a = MsgArea(dir.path);
  std::optional<FileFault> fault = WriteLastread(&a, 5);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->text, "Can't open lastread file!");
  EXPECT_EQ(fault->path, dir / "lastread");
  EXPECT_EQ(fault->error, EISDIR);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "lastread"));
  Area sq = SquishArea(dir / "nodir/base");
  fault = WriteLastread(&sq, 5);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->path, dir / "nodir/base.sql");
  EXPECT_EQ(fault->error, ENOENT);
  std::filesystem::create_directory(dir / "ok");
  Area fine = MsgArea(dir / "ok");
  EXPECT_FALSE(WriteLastread(&fine, 5));
  EXPECT_EQ(ReadLastread(&fine), 5u);
}

}  // namespace
