// Bases left half-way by a program that died, opened again: a pack cut off
// between its two renames, finished or reported, whatever its temporary
// index holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "msgapi/msgapi.h"
#include "squish_validate.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> Subjects(const std::string& base) {
  std::vector<std::string> out;
  MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  if (!area) return {"<cannot open>"};
  for (dword n = 1; n <= area->num_msg; ++n) {
    MSGH* h = MsgOpenMsg(area, MOPEN_READ, n);
    XMSG x;
    if (!h || MsgReadMsg(h, &x, 0, 0, nullptr, 0, nullptr) < 0) {
      out.push_back("<unreadable>");
    } else {
      out.push_back(std::string(x.subj) + "#" + std::to_string(MsgMsgnToUid(area, n)));
    }
    if (h) MsgCloseMsg(h);
  }
  MsgCloseArea(area);
  return out;
}

void AgeFile(const std::string& path) {
  struct timespec t[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  utimensat(AT_FDCWD, path.c_str(), t, 0);
}

}  // namespace

TEST(SquishRecover, APackCutOffBetweenItsRenamesIsFinishedOnOpen) {
  enum class Tmp { Complete, Cut, Empty };
  struct Case {
    const char* what;
    Tmp tmp;              // what the packer's temporary index holds
    bool oldIndexStays;   // the index at the path is still the old base's
    bool breakChain;      // the new data file's chain is damaged too
    bool opens;
  };
  const Case cases[] = {
      {"complete temporary index: put in place", Tmp::Complete, true, false, true},
      {"cut temporary index: a new one from the chain", Tmp::Cut, true, false, true},
      {"empty temporary index: a new one from the chain", Tmp::Empty, true, false, true},
      {"both renames done, a stale temporary index left", Tmp::Cut, false, false, true},
      {"nothing fits and the chain is broken: said so", Tmp::Cut, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // The packed base, made from echo-killed by our own pack.
    CopySquishBase("fixtures/squish", "echo-killed", dir.path);
    const std::string base = dir / "echo-killed";
    std::string oldSqi = ReadFile(base + ".sqi");
    std::vector<std::string> before = Subjects(base);
    ASSERT_EQ(MsgPackArea(base.c_str()), 10);
    std::string newSqi = ReadFile(base + ".sqi");
    ASSERT_NE(oldSqi, newSqi);
    std::string tmp = c.tmp == Tmp::Complete ? newSqi : c.tmp == Tmp::Cut ? newSqi.substr(0, 5 * 12) : "";
    WriteFile(base + "_tmp.sqi", tmp);
    if (c.oldIndexStays) WriteFile(base + ".sqi", oldSqi);
    if (c.breakChain) {
      std::string sqd = ReadFile(base + ".sqd");
      uint32_t second = Le32(sqd, 256 + 4);
      memset(&sqd[second], 0, 4);  // its frame id
      WriteFile(base + ".sqd", sqd);
    }
    AgeFile(base + "_tmp.sqi");

    MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    if (!c.opens) {
      EXPECT_EQ(area, nullptr);
      EXPECT_NE(squishStateText.find("echo-killed_tmp.sqi incomplete"), std::string::npos) << squishStateText;
      EXPECT_NE(squishStateText.find("cut off between its renames"), std::string::npos) << squishStateText;
      EXPECT_EQ(access((base + "_tmp.sqi").c_str(), F_OK), 0);
      if (area) MsgCloseArea(area);
      continue;
    }
    ASSERT_NE(area, nullptr) << squishStateText;
    MsgCloseArea(area);
    EXPECT_NE(access((base + "_tmp.sqi").c_str(), F_OK), 0);
    EXPECT_EQ(ReadFile(base + ".sqi"), newSqi);
    EXPECT_EQ(Subjects(base), before);
    CheckSqread(base);
  }
}

TEST(SquishRecover, AFreshTemporaryIndexIsWaitedForAsAPackerAtWork) {
  TempDir dir;
  CopySquishBase("fixtures/squish", "echo-killed", dir.path);
  const std::string base = dir / "echo-killed";
  std::string oldSqi = ReadFile(base + ".sqi");
  ASSERT_EQ(MsgPackArea(base.c_str()), 10);
  std::string newSqi = ReadFile(base + ".sqi");
  WriteFile(base + "_tmp.sqi", newSqi);
  WriteFile(base + ".sqi", oldSqi);
  // Just written: a packer between its renames. An update that may not wait
  // fails as on a lock; nothing is touched.
  MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(MsgLock(area), -1);
  EXPECT_EQ(msgapierr, MERR_SHARE);
  EXPECT_EQ(access((base + "_tmp.sqi").c_str(), F_OK), 0);
  MsgCloseArea(area);
}

TEST(SquishRecover, ANumberReservedByAWriterThatDiedIsGivenBackOnceTheFilesLieStill) {
  for (bool still : {true, false}) {
    SCOPED_TRACE(still ? "files untouched for an hour" : "files just written");
    TempDir dir;
    CopySquishBase("fixtures/squish", "echo", dir.path);
    const std::string base = dir / "echo";
    std::vector<std::string> before = Subjects(base);
    // Another tool's reservation of message 13: counted in the header, an
    // index record {0, uid, 0xFFFFFFFF}, no frame yet.
    std::string sqd = ReadFile(base + ".sqd"), sqi = ReadFile(base + ".sqi");
    for (int i = 0; i < 2; ++i) sqd[4 + 4 * i] = 13;  // num_msg, high_msg
    sqd[20] = 14;                                     // the next uid
    sqi += std::string("\0\0\0\0\x0d\0\0\0\xff\xff\xff\xff", 12);
    WriteFile(base + ".sqd", sqd);
    WriteFile(base + ".sqi", sqi);
    if (still) {
      AgeFile(base + ".sqd");
      AgeFile(base + ".sqi");
    }
    MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->num_msg, still ? 12u : 13u);
    MsgCloseArea(area);
    if (still) {
      EXPECT_EQ(Subjects(base), before);
      CheckSqread(base);
    }
  }
}
