// The reader after a resize: the message formatted anew for the new width,
// the same line of text kept at the top, header, status line and percentage
// laid out for the new size; and the info box over it centred again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/headless.h"
#include "reader/reader.h"
#include "reader/visit_support.h"
#include "screen/screen.h"

namespace {

struct ResizeReader : ::testing::Test {
  TempDir dir;
  Area area;
  MSGA* handle = nullptr;
  MessagePtr held;  // owns message
  MessageText* message = nullptr;
  void SetUp() override {
    ResetHeadless();
    MINF minf;
    MsgOpenApi(&minf);
    // One long paragraph of numbered words (it wraps anew at every width),
    // then short lines with hard ends.
    std::string body;
    for (int i = 1; i <= 400; ++i) body += "w" + std::to_string(i) + " ";
    body += "\r";
    for (int i = 1; i <= 30; ++i) body += "line " + std::to_string(i) + "\r";
    TestMessage m;
    m.subject = "Long";
    m.body = body;
    m.control = "\x01MSGID: 2:5020/8 11111111";
    std::string path = dir / "long";
    ASSERT_TRUE(WriteSquishBase(path, {m}));
    area = SquishArea(path);
    handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, area.baseType);
    ASSERT_NE(handle, nullptr);
    held = LoadMessageForReading(1, handle, &area);
    message = held.get();
    ASSERT_NE(message, nullptr);
  }
  void TearDown() override {
    if (handle) MsgCloseArea(handle);
  }
  static std::string FirstWord(const std::string& row) { return row.substr(0, row.find(' ')); }
};

TEST_F(ResizeReader, LinesAreFormattedAnewAndTheTopLineStays) {
  std::vector<std::string> before, after;
  int reads = 0;
  HeadlessOnKeyRead([&] {
    ++reads;
    std::vector<std::string>& into = reads == 11 ? before : after;
    if (reads == 11 || reads == 12) {
      into.clear();
      for (int r = 0; r < screenRows; ++r) into.push_back(ScreenRowText(r));
    }
  });
  for (int i = 0; i < 10; ++i) HeadlessPushKey(K_DOWN);
  HeadlessPushResize(40, 132);
  HeadlessPushKey(K_ESC);
  EXPECT_EQ(ShowMessage(TestRun(), message, &area, handle, false), Command::LeaveArea);
  ASSERT_EQ(before.size(), 25u);
  ASSERT_EQ(after.size(), 40u);

  // The top line at 132 columns is the one that holds the old top line's
  // first word, and it is cut at the new width.
  std::string word = FirstWord(before[5]);
  ASSERT_EQ(word[0], 'w');
  EXPECT_NE((" " + after[5]).find(" " + word + " "), std::string::npos) << after[5];
  EXPECT_GT(after[5].find_last_not_of(' '), 100u) << "lines use the new width";
  // Every wrapped line of the paragraph ends at a word and fits the width.
  for (int r = 5; r < 38; ++r) {
    std::string text = after[(size_t)r].substr(0, after[(size_t)r].find_last_not_of(' ') + 1);
    EXPECT_LE(text.size(), 132u);
    if (!text.empty() && text[0] == 'w') {
      EXPECT_EQ(text.find("  "), std::string::npos) << r;
    }
  }
  // Header rule across the width, status line on the new last row with the
  // percentage of the new layout.
  EXPECT_EQ(after[4], std::string(132, '\xC4'));
  EXPECT_NE(after[39].find("Current:"), std::string::npos) << after[39];
  int percent = atoi(after[39].substr(45, 3).c_str());
  EXPECT_GT(percent, 0);
  EXPECT_LT(percent, 100);
}

TEST_F(ResizeReader, NarrowingAgainGivesTheLayoutOfAFreshStart) {
  // 80 -> 132 -> 80 columns: the lines are those of a message loaded at 80.
  std::vector<std::string> fresh;
  for (Line* l = message->lines; l; l = l->next) fresh.push_back(l->text);
  std::vector<std::string> seen;
  HeadlessOnKeyRead([&] {
    if (screenCols == 80 && TermResizeCount() == 2 && seen.empty())
      for (int r = 5; r < 24; ++r) seen.push_back(ScreenRowText(r));
  });
  HeadlessPushResize(30, 132);
  HeadlessPushResize(25, 80);
  HeadlessPushKey(K_ESC);
  EXPECT_EQ(ShowMessage(TestRun(), message, &area, handle, false), Command::LeaveArea);
  std::vector<std::string> now;
  for (Line* l = message->lines; l; l = l->next) now.push_back(l->text);
  EXPECT_EQ(now, fresh);
  ASSERT_EQ(seen.size(), 19u);
  EXPECT_EQ(seen[0].substr(0, 3), "w1 ");
}

TEST_F(ResizeReader, TheInfoBoxIsCentredAgainOverTheRepaintedReader) {
  std::vector<std::string> rows;
  int reads = 0;
  HeadlessOnKeyRead([&] {
    if (++reads == 3) {
      rows.clear();
      for (int r = 0; r < screenRows; ++r) rows.push_back(ScreenRowText(r));
    }
  });
  HeadlessPushKey('i');
  HeadlessPushResize(35, 100);
  HeadlessPushKey(K_ESC);  // closes the info box
  HeadlessPushKey(K_ESC);  // leaves the reader
  EXPECT_EQ(ShowMessage(TestRun(), message, &area, handle, false), Command::LeaveArea);
  ASSERT_EQ(rows.size(), 35u);
  // The box (rows 0-17, columns 7-73 at 80x25) moved 5 rows and 10 columns.
  EXPECT_EQ(rows[5][17], '\xD5') << rows[5];
  EXPECT_EQ(rows[22][17], '\xD4') << rows[22];
  EXPECT_NE(rows[34].find("Current:"), std::string::npos) << "the reader under it is at the new size";
  EXPECT_EQ(rows[4].substr(80), std::string(20, '\xC4'));
  // After the box closed, the reader was painted again at 100 columns.
  EXPECT_EQ(ScreenRowText(4), std::string(100, '\xC4'));
  EXPECT_EQ(ScreenRowText(5).substr(0, 3), "w1 ");
}

}  // namespace

namespace {

Command BoxThenBack(CommandRecord&) {
  Notice("A command's box");
  return Command::KeepReading;
}

TEST_F(ResizeReader, BackFromACommandResizedUnderItsBoxTheTopLineStays) {
  std::string before, after;
  int reads = 0;
  HeadlessOnKeyRead([&] {
    ++reads;
    if (reads == 11) before = ScreenRowText(5);  // 10 lines down, 'p' read next
    if (reads == 14) after = ScreenRowText(5);   // back in the reader: Esc read next
  });
  InstallDispatcher(BoxThenBack);
  for (int i = 0; i < 10; ++i) HeadlessPushKey(K_DOWN);
  HeadlessPushKey('p');
  HeadlessPushResize(40, 132);
  HeadlessPushKey('x');
  HeadlessPushKey(K_ESC);
  CommandRecord record;
  EXPECT_EQ(ReadMessage(TestRun(), message, &area, handle, false, record), Command::LeaveArea);
  InstallDispatcher(nullptr);
  std::string word = FirstWord(before);
  ASSERT_EQ(word[0], 'w') << before;
  EXPECT_EQ(screenCols, 132);
  EXPECT_NE((" " + after).find(" " + word + " "), std::string::npos) << after;
}

}  // namespace
