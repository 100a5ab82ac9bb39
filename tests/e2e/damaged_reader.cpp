// A damaged base on the demo node, read as a new user would: the message
// that cannot be read is explained in a box that the user sees, the reader
// goes on to the next readable message in the direction of travel, and the
// lastread of what was shown is stored.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "msgapi/msgapi.h"
#include "support/test_support.h"

namespace {

constexpr int kGeneralRow = 2;  // FIDO.GENERAL in the demo's area list

// Reads little-endian bytes whatever the host's order: 05 01 00 00 gives 261. The uint8_t casts
// stop sign extension, and the top byte is widened to unsigned before its shift so that values
// from 0x80 up do not overflow an int. The caller makes sure four bytes exist at that offset.
uint32_t Le32(const std::string& s, size_t at) {
  return (uint8_t)s[at] | (uint8_t)s[at + 1] << 8 | (uint8_t)s[at + 2] << 16 | (uint32_t)(uint8_t)s[at + 3] << 24;
}

// The inverse of Le32, overwriting four existing bytes: 0x7FFFFFF0 is stored as F0 FF FF 7F.
void PutLe32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = (char)(v >> (8 * i));
}

// Which messages our library can read whole, by number (index 0 unused).
std::vector<bool> Readable(const std::string& base) {
  // The placeholder makes ok[n] stand for message n, so the number of messages is size() - 1. A
  // base that does not open leaves just the placeholder.
  std::vector<bool> ok(1, false);
  MINF minf;
  MsgOpenApi(&minf);
  MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  if (!area) return ok;
  for (dword n = 1; n <= area->num_msg; ++n) {
    MSGH* msg = MsgOpenMsg(area, MOPEN_READ, n);
    bool good = false;
    if (msg) {
      int32_t tl = MsgGetTextLen(msg), cl = MsgGetCtrlLen(msg);
      // A damaged base may report a negative length, which would turn into a huge size in the
      // string constructor, so it is clamped to 0.
      std::string body(tl > 0 ? tl : 0, '\0'), ctrl(cl > 0 ? cl : 0, '\0');
      XMSG x;
      good = MsgReadMsg(msg, &x, 0, (dword)body.size(), body.data(), (dword)ctrl.size(), ctrl.data()) >= 0;
      MsgCloseMsg(msg);
    }
    // Failures are recorded too, or all later numbers would shift.
    ok.push_back(good);
  }
  MsgCloseArea(area);
  return ok;
}

// The lastread file holds UMSGIDs, not message numbers, so the tests convert with this before they
// compare or store. It gives 0 when the base does not open.
UMSGID UidOf(const std::string& base, dword n) {
  MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  if (!area) return 0;
  UMSGID uid = MsgMsgnToUid(area, n);
  MsgCloseArea(area);
  return uid;
}

// The first four bytes of the .sql file are the first lastread entry; a missing or short file
// counts as 0.
UMSGID Slot0(const std::string& base) {
  std::string bytes = ReadFile(base + ".sql");
  return bytes.size() < 4 ? 0 : Le32(bytes, 0);
}

// Replaces only the first entry and keeps any that follow. A file too short to hold one becomes a
// single entry.
void SetSlot0(const std::string& base, UMSGID uid) {
  std::string bytes = ReadFile(base + ".sql");
  if (bytes.size() < 4) bytes.assign(4, '\0');
  PutLe32(bytes, 0, uid);
  WriteFile(base + ".sql", bytes);
}

// The number is right-aligned in five columns as on the status line: 7 gives "Current:     7,".
std::string StatusFor(long current) {
  char buf[32];
  snprintf(buf, sizeof buf, "Current: %5ld,", current);
  return buf;
}

enum class Damage { CutInHalf, RandomBytes, AbsurdLength };

// Inside this fixture plain Damage names the method, so the enum is written ::Damage as a
// parameter type. Damage::CutInHalf still works, because a name before :: is looked up among types
// and namespaces only.
struct DamagedBase : ::testing::TestWithParam<Damage> {
  TempDir home;
  std::string base;
  TmuxSession s;
  void SetUp() override {
    ASSERT_TRUE(WriteDemoNode(home.path));
    base = home.path + "/mail/fido.general";
  }
  // Damages the base; returns the number of the message just before the
  // first damaged one (where the reading starts).
  dword Damage(::Damage how) {
    std::string sqd = ReadFile(base + ".sqd"), sqi = ReadFile(base + ".sqi");
    // The message count is the 32-bit value at offset 4 of the Squish base header.
    uint32_t count = Le32(sqd, 4);
    dword middle = count / 2;
    switch (how) {
      case Damage::CutInHalf:
        // The index is left whole, so its later entries point past the new end of the data file.
        sqd.resize(sqd.size() / 2);
        break;
      case Damage::RandomBytes: {
        // The fixed seed gives the same bytes on every run, so a failure can be repeated.
        std::mt19937 rng(20261220);
        size_t at = sqd.size() / 2;
        for (size_t i = 0; i < 4096 && at + i < sqd.size(); ++i) sqd[at + i] = (char)(rng() & 0xFF);
        break;
      }
      case Damage::AbsurdLength: {
        // Index entries are 12 bytes and messages count from 1: with 10 messages, middle is 5 and
        // its entry starts at byte 48. The entry's first field is the offset of the message's
        // frame in the data file. At least two messages are needed, or middle would be 0.
        uint32_t ofs = Le32(sqi, (middle - 1) * 12);
        PutLe32(sqd, ofs + 12, 0x7FFFFFF0u);  // frame_length
        PutLe32(sqd, ofs + 16, 0x7FFFFFF0u);  // msg_length
        break;
      }
    }
    WriteFile(base + ".sqd", sqd);
    // The library decides what counts as damaged, not the place that was overwritten. If 1 and 2
    // read, 3 and 4 fail and 5 reads, the result is 2. With no such pair it is 0, which the tests
    // reject.
    std::vector<bool> ok = Readable(base);
    for (dword n = 1; n + 1 < ok.size(); ++n)
      if (ok[n] && !ok[n + 1]) return n;
    return 0;
  }
  // Call this after the damage is done and the lastread is set, since the program opens the area
  // at the stored message. Home fixes the starting row, so counting Down presses reaches the
  // wanted one.
  void Start() {
    s = TmuxStartOnNode(home.path);
    ASSERT_FALSE(s.name.empty());
    TmuxSendKey(s, "Home");
    for (int i = 0; i < kGeneralRow; ++i) TmuxSendKey(s, "Down");
    TmuxSendKey(s, "Enter");
    ASSERT_TRUE(TmuxWaitFor(s, "Area: FIDO.GENERAL", kTmuxWait)) << TmuxCapture(s);
  }
};

TEST_P(DamagedBase, ExplainsItselfAndReadsOn) {
  dword start = Damage(GetParam());
  ASSERT_GT(start, 0u) << "the damage must hit a message after a readable one";
  std::vector<bool> ok = Readable(base);
  dword next = 0;
  // Finds where reading should resume: with start 2 and messages 3 and 4 damaged, next is 5. It
  // stays 0 when nothing readable follows.
  for (dword n = start + 1; n < ok.size() && next == 0; ++n)
    if (ok[n]) next = n;
  SetSlot0(base, UidOf(base, start));
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(TmuxWaitFor(s, StatusFor(start), kTmuxWait)) << TmuxCapture(s);

  TmuxSendKey(s, "Right");
  // The box that explains it reaches the screen.
  char box[64];
  snprintf(box, sizeof box, "(%lu)!", (unsigned long)(start + 1));
  char boxRead[64];
  snprintf(boxRead, sizeof boxRead, "msg no %lu!", (unsigned long)(start + 1));
  bool seen = false;
  // Either wording of the box is accepted, so the screen is polled here for both texts, up to 200
  // times with 10 ms between tries.
  for (int i = 0; i < 200 && !seen; ++i) {
    std::string pane = TmuxCapture(s);
    seen = pane.find(box) != std::string::npos || pane.find(boxRead) != std::string::npos;
    if (!seen) usleep(10 * 1000);
  }
  EXPECT_TRUE(seen) << TmuxCapture(s);
  // Said once a visit, with the fix offered; declined, the reading goes on.
  ASSERT_TRUE(TmuxWaitFor(s, "This area is damaged", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "n");
  if (next != 0) {
    // Past the damaged messages the next readable one is shown.
    ASSERT_TRUE(TmuxWaitFor(s, StatusFor(next), 15000)) << TmuxCapture(s);
    TmuxSendKey(s, "Escape");
    ASSERT_TRUE(TmuxWaitFor(s, "Area description:", kTmuxWait)) << TmuxCapture(s);
    // Checked once the area list is back, after the area was left. The lastread must be the
    // message shown last, not a damaged one that was passed over.
    EXPECT_EQ(Slot0(base), UidOf(base, next));
  } else {
    // Nothing readable remains that way: the visit ends, and says so.
    ASSERT_TRUE(TmuxWaitFor(s, "Errors, exiting area", 15000)) << TmuxCapture(s);
    TmuxSendKey(s, "Enter");
    ASSERT_TRUE(TmuxWaitFor(s, "Area description:", kTmuxWait)) << TmuxCapture(s);
    EXPECT_EQ(Slot0(base), UidOf(base, start));
  }
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);
}

TEST_F(DamagedBase, OffersTheFixWhichKeepsTheRestAndNamesTheMessageDropped) {
  // This kind of damage is aimed at a single message, which is why exactly one fewer is expected
  // after the fix.
  dword start = Damage(Damage::AbsurdLength);
  ASSERT_GT(start, 0u);
  const dword before = (dword)Readable(base).size() - 1;
  SetSlot0(base, UidOf(base, start));
  Start();
  ASSERT_TRUE(TmuxWaitFor(s, StatusFor(start), kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Right");
  ASSERT_TRUE(TmuxWaitFor(s, "This area is damaged", 15000)) << TmuxCapture(s);
  TmuxSendKey(s, "y");
  ASSERT_TRUE(TmuxWaitFor(s, "Fix message area", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Down");
  TmuxSendKey(s, "Down");
  TmuxSendKey(s, "Enter");
  char done[64];
  // With 40 messages before, the box must report 39 kept.
  snprintf(done, sizeof done, "Fix done: %lu messages kept", (unsigned long)(before - 1));
  ASSERT_TRUE(TmuxWaitFor(s, done, 15000)) << TmuxCapture(s);
  char dropped[64];
  // The dropped message is named by its number before the fix. The trailing space keeps 5 from
  // matching 51.
  snprintf(dropped, sizeof dropped, "Message %lu ", (unsigned long)(start + 1));
  EXPECT_TRUE(TmuxWaitFor(s, dropped, kTmuxWait)) << TmuxCapture(s);
  EXPECT_TRUE(TmuxWaitFor(s, "past the end of the file", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  // Back in the area, every message left reads.
  ASSERT_TRUE(TmuxWaitFor(s, "Area: FIDO.GENERAL", kTmuxWait)) << TmuxCapture(s);
  // Read again from disk, because the fix rewrote the base and renumbering makes the earlier list
  // stale.
  std::vector<bool> ok = Readable(base);
  EXPECT_EQ(ok.size() - 1, before - 1);
  for (size_t n = 1; n < ok.size(); ++n) EXPECT_TRUE(ok[n]) << n;
  TmuxSendKey(s, "Escape");
  ASSERT_TRUE(TmuxWaitFor(s, "Area description:", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);
}

// Runs the TEST_P once for each kind of damage; the TEST_F above takes no parameter and is not
// repeated. The lambda supplies the readable suffix of the test name. Suffixes must be unique, so
// a new kind needs its own case instead of falling into the default.
INSTANTIATE_TEST_SUITE_P(Demo, DamagedBase,
                         ::testing::Values(Damage::CutInHalf, Damage::RandomBytes, Damage::AbsurdLength),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                           switch (info.param) {
                             case Damage::CutInHalf: return std::string("CutInHalf");
                             case Damage::RandomBytes: return std::string("RandomBytes");
                             default: return std::string("AbsurdLength");
                           }
                         });

}  // namespace
