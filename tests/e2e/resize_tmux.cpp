// Resizing the real terminal under the real binary: tmux gives the window a
// new size while the area list, the reader (scrolled down in a long message),
// a box and a pick list are open; the screen is checked cell by cell at the
// new size; the too-small state and a burst of resizes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "e2e/tmux_session.h"
#include "msgapi/msgapi.h"
#include "support/test_support.h"

namespace {

std::string Tag(int n) {
  char buf[16];
  snprintf(buf, sizeof buf, "AREA%02d", n);
  return buf;
}

int CodePoints(const std::string& text) {
  int n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// Polls until the pane shows TEXT at ROW, COL.
bool WaitAt(TmuxSession& s, int row, int col, const std::string& text) {
  for (int i = 0; i < 100; ++i) {
    std::vector<std::string> lines = TmuxCaptureLines(s);
    if (TmuxTextAt(lines, row, col, CodePoints(text)) == text) return true;
    usleep(50 * 1000);
  }
  return false;
}

std::string TooSmallLine(int cols, int rows) {
  return "Kelpo needs a terminal of at least 80x25; this one is " + std::to_string(cols) + "x" +
         std::to_string(rows) + ".";
}

}  // namespace

TEST(ResizeTmux, TheAreaListFollowsTheSizeAndKeepsItsCursor) {
  TempDir home;
  CopyTestData("fixtures/squish/echo.sqd", home / "echo.sqd");
  CopyTestData("fixtures/squish/echo.sqi", home / "echo.sqi");
  std::string cfg = "NAME \"Sam Sysop\"\nADDRESS 2:280/5555\n";
  for (int i = 1; i <= 30; ++i) cfg += "ECHOAREA \"Echo " + std::to_string(i) + "\" " + Tag(i) + " " + home / "echo" + " -$\n";
  WriteFile(home / "kelpo.cfg", cfg);
  TmuxSession s = TmuxStart(std::string(KELPO_BINARY) + " -c" + home.path, 80, 25, home.path);
  ASSERT_TRUE(TmuxWaitFor(s, Tag(1), kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "End");
  ASSERT_TRUE(WaitAt(s, 22, 43, Tag(30))) << TmuxCapture(s);

  // Taller and wider: all 30 areas fit, the frame follows, the description
  // takes the 20 extra columns.
  TmuxResize(s, 100, 35);
  ASSERT_TRUE(WaitAt(s, 2, 63, Tag(1))) << TmuxCapture(s);
  std::vector<std::string> lines = TmuxCaptureLines(s);
  ASSERT_EQ(lines.size(), 35u);
  for (int i = 1; i <= 30; ++i) EXPECT_EQ(TmuxTextAt(lines, 1 + i, 63, 6), Tag(i)) << i;
  EXPECT_EQ(TmuxCellAt(lines, 1, 0), "┌");
  EXPECT_EQ(TmuxCellAt(lines, 1, 99), "┐");
  EXPECT_EQ(TmuxCellAt(lines, 32, 0), "└");
  EXPECT_EQ(TmuxCellAt(lines, 32, 99), "┘");
  EXPECT_EQ(TmuxTextAt(lines, 33, 0, 100), std::string(100, ' ')) << "nothing left below the frame";
  EXPECT_EQ(TmuxTextAt(lines, 0, 1, 18), " Area description:");

  // Too small: one centred line; keys wait on.
  TmuxResize(s, 60, 20);
  std::string small = TooSmallLine(60, 20);
  ASSERT_TRUE(WaitAt(s, 10, (60 - (int)small.size()) / 2, small)) << TmuxCapture(s);
  lines = TmuxCaptureLines(s);
  for (int r = 0; r < 20; ++r)
    if (r != 10) {
      EXPECT_EQ(TmuxTextAt(lines, r, 0, 60), std::string(60, ' ')) << r;
    }
  TmuxSendKey(s, "Home");
  TmuxSendKey(s, "Enter");
  usleep(200 * 1000);
  EXPECT_EQ(TmuxWaitExit(s, 10), -1);

  // Back to 80x25: the list as before, the cursor still on the last area.
  TmuxResize(s, 80, 25);
  ASSERT_TRUE(WaitAt(s, 22, 43, Tag(30))) << TmuxCapture(s);
  lines = TmuxCaptureLines(s);
  EXPECT_EQ(TmuxTextAt(lines, 2, 43, 6), Tag(10));
  EXPECT_EQ(TmuxCellAt(lines, 23, 0), "└");
  TmuxSendKey(s, "Enter");
  EXPECT_TRUE(TmuxWaitFor(s, "Area: Echo 30 ", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);
}

// The number of the first message whose subject starts with TEXT.
dword FirstWithSubject(const std::string& base, const char* text) {
  MINF minf;
  MsgOpenApi(&minf);
  MSGA* h = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  if (!h) return 0;
  dword found = 0;
  for (dword n = 1; n <= h->high_msg && !found; ++n) {
    MSGH* m = MsgOpenMsg(h, MOPEN_READ, n);
    if (!m) continue;
    XMSG x;
    if (MsgReadMsg(m, &x, 0, 0, nullptr, 0, nullptr) >= 0 && strncmp(x.subj, text, strlen(text)) == 0) found = n;
    MsgCloseMsg(m);
  }
  MsgCloseArea(h);
  return found;
}

struct ResizeDemo : ::testing::Test {
  TempDir home;
  TmuxSession s;
  void SetUp() override {
    s = TmuxStartOnDemo(home.path);
    ASSERT_FALSE(s.name.empty()) << "the demo node or the program did not start";
    // FIDO.GENERAL, the third area, at its long FAQ.
    TmuxSendKey(s, "Home");
    TmuxSendKey(s, "Down");
    TmuxSendKey(s, "Down");
    TmuxSendKey(s, "Enter");
    ASSERT_TRUE(TmuxWaitFor(s, "Area: FIDO.GENERAL", kTmuxWait)) << TmuxCapture(s);
    dword faq = FirstWithSubject(home.path + "/mail/fido.general", "Echo FAQ");
    ASSERT_GT(faq, 0u);
    TmuxSend(s, std::to_string(faq));
    TmuxSendKey(s, "Enter");
    ASSERT_TRUE(TmuxWaitFor(s, "Echo FAQ", kTmuxWait)) << TmuxCapture(s);
  }
};

TEST_F(ResizeDemo, TheReaderScrolledDownKeepsItsTopLineAtTheNewSize) {
  for (int i = 0; i < 6; ++i) TmuxSendKey(s, "Down");
  std::string settled = TmuxWaitQuiet(s, 300, kTmuxWait);
  std::vector<std::string> before = TmuxCaptureLines(s);
  std::string top = TmuxTextAt(before, 5, 0, 40);
  std::string status = TmuxTextAt(before, 24, 0, 30);
  ASSERT_NE(top.find_first_not_of(' '), std::string::npos) << settled;

  TmuxResize(s, 120, 35);
  ASSERT_TRUE(WaitAt(s, 34, 0, status)) << TmuxCapture(s);
  TmuxWaitQuiet(s, 300, kTmuxWait);
  std::vector<std::string> lines = TmuxCaptureLines(s);
  ASSERT_EQ(lines.size(), 35u);
  EXPECT_EQ(TmuxTextAt(lines, 0, 0, 7), "Date : ");
  std::string rule;
  for (int i = 0; i < 120; ++i) rule += "─";
  EXPECT_EQ(TmuxTextAt(lines, 4, 0, 120), rule);
  EXPECT_EQ(TmuxTextAt(lines, 5, 0, 40), top) << "the same line of text at the top";
  EXPECT_NE(TmuxTextAt(lines, 34, 45, 4).find('%'), std::string::npos);
  TmuxSendKey(s, "Escape");
  ASSERT_TRUE(TmuxWaitFor(s, "Area description", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);
}

TEST_F(ResizeDemo, ABoxAndAPickListStayUsableAndCentred) {
  // The goto box (rows 12-14, columns 18-41 at 80x25) moves by 3 rows and
  // 10 columns at 100x31; its field still takes the number.
  TmuxSend(s, "2");
  ASSERT_TRUE(TmuxWaitFor(s, "Goto message #", kTmuxWait)) << TmuxCapture(s);
  TmuxResize(s, 100, 31);
  ASSERT_TRUE(WaitAt(s, 16, 30, "Goto message #")) << TmuxCapture(s);
  std::vector<std::string> lines = TmuxCaptureLines(s);
  EXPECT_EQ(TmuxCellAt(lines, 15, 28), "┌");
  EXPECT_EQ(TmuxCellAt(lines, 17, 51), "┘");
  EXPECT_NE(TmuxCellAt(lines, 12, 18), "┌") << "nothing left at the old place";
  EXPECT_NE(TmuxCellAt(lines, 30, 0), " ") << "the reader under it is at the new size";
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Current:     2,", kTmuxWait)) << TmuxCapture(s);

  // The address pick list (Ctrl-A, rows 5-8 from column 26, opened at
  // 100x31) moves by 2 rows and 10 columns at 120x35.
  TmuxSendKey(s, "C-a");
  ASSERT_TRUE(TmuxWaitFor(s, "2:250/100.1", kTmuxWait)) << TmuxCapture(s);
  TmuxResize(s, 120, 35);
  ASSERT_TRUE(WaitAt(s, 8, 38, "2:250/100.0")) << TmuxCapture(s);
  lines = TmuxCaptureLines(s);
  EXPECT_EQ(TmuxTextAt(lines, 9, 38, 11), "2:250/100.1");
  EXPECT_EQ(TmuxCellAt(lines, 7, 36), "╒");
  EXPECT_EQ(TmuxCellAt(lines, 10, 36), "╘");
  EXPECT_NE(TmuxCellAt(lines, 5, 26), "╒") << "nothing left at the old place";
  TmuxSendKey(s, "Down");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitGone(s, "2:250/100.1 ", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);
}

TEST_F(ResizeDemo, ABurstOfResizesEndsAtTheLastSize) {
  for (int i = 0; i < 20; ++i) TmuxResize(s, i % 2 ? 81 + i : 100 + i, i % 2 ? 26 + i : 40 - i);
  TmuxResize(s, 90, 30);
  ASSERT_TRUE(WaitAt(s, 29, 0, "Area: FIDO.GENERAL")) << TmuxCapture(s);
  std::string quiet = TmuxWaitQuiet(s, 400, kTmuxWait);
  std::vector<std::string> lines = TmuxCaptureLines(s);
  std::string rule;
  for (int i = 0; i < 90; ++i) rule += "─";
  EXPECT_EQ(TmuxTextAt(lines, 4, 0, 90), rule) << quiet;
  EXPECT_EQ(TmuxTextAt(lines, 0, 0, 7), "Date : ");
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);
}

TEST_F(ResizeDemo, AltXWhileTooSmallLeavesAndKeepsThePlace) {
  std::vector<std::string> lines = TmuxCaptureLines(s);
  std::string status = TmuxTextAt(lines, 24, 53, 14);  // "Current: nnnnn"
  long current = atol(status.substr(9).c_str());
  ASSERT_GT(current, 0) << status;
  TmuxResize(s, 70, 22);
  std::string small = TooSmallLine(70, 22);
  ASSERT_TRUE(WaitAt(s, 11, (70 - (int)small.size()) / 2, small)) << TmuxCapture(s);
  // Keys other than Alt-X change nothing meanwhile.
  TmuxSendKey(s, "Right");
  TmuxSendKey(s, "Right");
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);
  std::string sql = ReadFile(home.path + "/mail/fido.general.sql");
  ASSERT_GE(sql.size(), 4u);
  long stored = (long)(uint8_t)sql[0] | (long)(uint8_t)sql[1] << 8 | (long)(uint8_t)sql[2] << 16;
  EXPECT_EQ(stored, current) << "the message shown, not one the dropped keys would have reached";
}

// List mode's line of message N of a Squish base, as the full form shows it.
// The list's line of message n on a screen `extra` columns wider than 80.
std::string ListLine(const std::string& base, dword n, int extra = 0) {
  MINF minf;
  MsgOpenApi(&minf);
  MSGA* h = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  if (!h) return "";
  std::string line;
  if (MSGH* m = MsgOpenMsg(h, MOPEN_READ, n)) {
    XMSG x;
    char text[256];
    if (MsgReadMsg(m, &x, 0, 0, nullptr, 0, nullptr) >= 0) {
      snprintf(text, sizeof text, "   %4d %-20.20s %-20.20s %-*.*s ", (int)n, x.from, x.to, 27 + extra, 27 + extra,
               x.subj);
      line = text;
    }
    MsgCloseMsg(m);
  }
  MsgCloseArea(h);
  return line;
}

TEST(ResizeTmux, ListModeTakesTheNewHeightAndKeepsItsCursorMessage) {
  TempDir home;
  CopyTestData("fixtures/squish/big.sqd", home / "big.sqd");
  CopyTestData("fixtures/squish/big.sqi", home / "big.sqi");
  WriteFile(home / "kelpo.cfg", "NAME \"Sam Sysop\"\nADDRESS 2:280/5555\nECHOAREA \"Big\" BIG " + home / "big" + " -$\n");
  TmuxSession s = TmuxStart(std::string(KELPO_BINARY) + " -c" + home.path, 80, 25, home.path);
  ASSERT_TRUE(TmuxWaitFor(s, "BIG", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Current:", kTmuxWait)) << TmuxCapture(s);
  TmuxSend(s, "100");
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Current:   100,", kTmuxWait)) << TmuxCapture(s);
  // Message 100 in the middle of 22 rows: messages 89-110.
  TmuxSend(s, "l");
  std::string first = ListLine(home / "big", 89);
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(WaitAt(s, 1, 1, first)) << TmuxCapture(s);

  // Taller and wider: 32 rows from the same first message, the frame as wide
  // as the screen with the subject 20 columns wider, the key hint on the last
  // row.
  TmuxResize(s, 100, 35);
  ASSERT_TRUE(WaitAt(s, 32, 1, ListLine(home / "big", 120, 20))) << TmuxCapture(s);
  TmuxWaitQuiet(s, 300, kTmuxWait);
  std::vector<std::string> lines = TmuxCaptureLines(s);
  ASSERT_EQ(lines.size(), 35u);
  std::string rule, wideRule;
  for (int i = 0; i < 78; ++i) rule += "─";
  for (int i = 0; i < 98; ++i) wideRule += "─";
  EXPECT_EQ(TmuxTextAt(lines, 0, 0, 100), "┌" + wideRule + "┐");
  for (int r = 1; r <= 32; ++r)
    EXPECT_EQ(TmuxTextAt(lines, r, 0, 100), "│" + ListLine(home / "big", 88 + r, 20) + "│") << r;
  EXPECT_EQ(TmuxTextAt(lines, 33, 0, 100), "└" + wideRule + "┘");
  const std::string hint = " Enter: read  Space: tag  Copy Move Delete Print Write  Esc: back  F1: help";
  EXPECT_EQ(TmuxTextAt(lines, 34, 0, 100), hint + std::string(100 - hint.size(), ' '));

  // Back at 80x25 the list is as it was opened; Enter reads the message the
  // cursor stayed on.
  TmuxResize(s, 80, 25);
  ASSERT_TRUE(WaitAt(s, 23, 0, "└" + rule + "┘")) << TmuxCapture(s);
  TmuxWaitQuiet(s, 300, kTmuxWait);
  lines = TmuxCaptureLines(s);
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(TmuxTextAt(lines, 24, 0, 80), hint + std::string(80 - hint.size(), ' '));
  for (int r = 1; r <= 22; ++r)
    EXPECT_EQ(TmuxTextAt(lines, r, 0, 80), "│" + ListLine(home / "big", 88 + r) + "│") << r;
  TmuxSendKey(s, "Enter");
  ASSERT_TRUE(TmuxWaitFor(s, "Current:   100,", kTmuxWait)) << TmuxCapture(s);
  TmuxSendKey(s, "M-x");
  EXPECT_EQ(TmuxWaitExit(s, kTmuxWait), 0) << TmuxCapture(s);
}
