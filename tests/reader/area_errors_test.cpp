// What the reader says when the base refuses a change: another program holds
// the lock (and nothing was changed), or the files are read-only. The box
// keeps its own text and says the cause on its second line.
#include <string>
#include <vector>

#include "support/headless.h"
#include "gtest/gtest.h"
#include "reader/reader.h"
#include "reader/visit_support.h"
#include "screen/screen.h"

extern long squishLockWaitMs;

namespace {

// Opens a fresh Squish base of two messages, the first addressed to the configured user and the
// second to All, and records the two box rows so that a test can look for an error after its box
// has closed.
struct AreaErrors : ::testing::Test {
  TempDir dir;
  Area area;
  MSGA* handle = nullptr;
  std::vector<std::string> boxes;  // the two text rows of a box at every key read
  // The wait is a global of the message base code, so it is saved here and put back in TearDown
  // for the tests that follow.
  long savedWait = squishLockWaitMs;
  void SetUp() override {
    ResetHeadless();
    MINF minf;
    MsgOpenApi(&minf);
    StartUpSettings().names[0].name = "Kelp Sysop";
    StartUpSettings().akas[0] = NETADDR{2, 250, 100, 0};
    std::string base = dir / "echo";
    ASSERT_TRUE(WriteSquishBase(base, {{"Alice", "Kelp Sysop", "For you", "Hello.\r", ""},
                                       {"Alice", "All", "For all", "Hi.\r", ""}}));
    area = SquishArea(base);
    handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, area.baseType);
    ASSERT_NE(handle, nullptr);
    squishLockWaitMs = 50;  // the internal wait for a lock, kept short here
    HeadlessOnKeyRead([this] { boxes.push_back(ScreenRowText(13) + "|" + ScreenRowText(14)); });
  }
  void TearDown() override {
    // The callback holds this fixture's address and must be gone before the fixture is.
    HeadlessOnKeyRead(nullptr);
    squishLockWaitMs = savedWait;
    if (handle) MsgCloseArea(handle);
  }
  // Both texts must stand in the same box, the first before the bar that joins the rows and the
  // second after it. A first text that is not found gives npos, which is not below the bar's
  // position, so it does not count.
  bool Saw(const std::string& first, const std::string& second) const {
    for (const std::string& b : boxes)
      if (b.find(first) < b.find('|') && b.find(second, b.find('|')) != std::string::npos) return true;
    return false;
  }
  std::string All() const {
    std::string all;
    for (const std::string& b : boxes) all += "[" + b + "]\n";
    return all;
  }
  dword StoredAttr(dword n) {
    MSGH* msg = MsgOpenMsg(handle, MOPEN_READ, n);
    XMSG header;
    // All bits set makes a check for a clear flag fail when the message cannot be opened.
    if (!msg) return 0xFFFFFFFF;
    MsgReadMsg(msg, &header, 0, 0, nullptr, 0, nullptr);
    MsgCloseMsg(msg);
    return header.attr;
  }
};

TEST_F(AreaErrors, ReceivedMarkWhileAnotherProgramHoldsTheArea) {
  LockHolder holder(area.path + ".sqd", 60000);
  ASSERT_GT(holder.pid, 0);
  // Answers the error box that loading the message brings up.
  HeadlessPushKey(' ');
  MessagePtr message = LoadMessageForReading(1, handle, &area);
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(Saw("Error updating msg to received status!",
                  "The area is locked by another program: nothing was changed."))
      << All();
  EXPECT_EQ(StoredAttr(1) & MSGREAD, 0u);
}

TEST_F(AreaErrors, DeleteWhileAnotherProgramHoldsTheArea) {
  // Without the confirmation, the d below goes straight to the deletion.
  StartUpSettings().flags &= ~CONFIRM_DELETE;
  // Loaded before the lock is taken, so that the deletion is what meets it.
  MessagePtr message = LoadMessageForReading(2, handle, &area);
  ASSERT_NE(message, nullptr);
  LockHolder holder(area.path + ".sqd", 60000);
  ASSERT_GT(holder.pid, 0);
  for (int key : {(int)'d', (int)' ', K_ESC}) HeadlessPushKey(key);
  CommandRecord record;
  ReadMessage(TestRun(), message.get(), &area, handle, false, record);
  EXPECT_TRUE(Saw("Error deleting message", "The area is locked by another program: nothing was changed."))
      << All();
  EXPECT_EQ(handle->num_msg, 2u);
}

TEST_F(AreaErrors, ReceivedMarkInAReadOnlyBaseNamesTheFile) {
  MsgCloseArea(handle);
  // Set to null so that TearDown does not close the area a second time if the test is skipped or
  // the reopening fails.
  handle = nullptr;
  ReadOnlyFiles readOnly({area.path + ".sqd", area.path + ".sqi"});
  if (!readOnly.ok) GTEST_SKIP() << readOnly.why;
  // Opened again only now, so the handle is made while the files are read-only.
  handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, area.baseType);
  ASSERT_NE(handle, nullptr);
  HeadlessPushKey(' ');
  MessagePtr message = LoadMessageForReading(1, handle, &area);
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(Saw("Error updating msg to received status!", area.path + ".sqd is read-only (")) << All();
}

}  // namespace
