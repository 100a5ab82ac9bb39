// List mode on small bases: the frame and lines, moving and tagging, the
// range dialog on *.MSG numbers, and the batch actions.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>

#include "support/headless.h"
#include "screen/screen.h"
#include "store/store.h"
#include "support/load_support.h"
#include "support/squish_packer.h"
#include "tools/tools.h"

namespace {

off_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

struct ListTest : ::testing::Test {
  TempDir dir;
  Area area;
  MSGA* handle = nullptr;
  Area* picked = nullptr;
  std::string seen;
  void SetUp() override {
    ResetHeadless();
    MINF minf;
    MsgOpenApi(&minf);
    HeadlessOnKeyRead([this] { seen = ScreenText(); });
  }
  void TearDown() override {
    if (handle) MsgCloseArea(handle);
  }
  // n messages "Message 1" ... with bodies "Body of message 1." ...; the
  // second is to the user.
  static std::vector<StoredMessage> Numbered(int n) {
    std::vector<StoredMessage> m;
    for (int i = 1; i <= n; ++i) {
      m.push_back(Stored(i == 2 ? "Kelpo User" : "All", "Body of message " + std::to_string(i) + ".\r"));
      snprintf(m.back().header.subj, 72, "Message %d", i);
    }
    return m;
  }
  void Squish(int n) {
    ASSERT_TRUE(WriteBase(dir / "sq", Numbered(n)));
    area = MakeArea(dir / "sq", MSGTYPE_SQUISH, AREA_ECHOMAIL);
    handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    ASSERT_NE(handle, nullptr);
    RefreshAreaCounts(&area, handle);
  }
  int List(dword current, bool fromAndSubject = false) {
    return MessageList(TestRun(), handle, &area, current, fromAndSubject, [this](const char*) { return picked; });
  }
  std::string Row(int r) { return seen.substr((size_t)r * 81, 80); }
};

TEST_F(ListTest, ASmallAreaGetsAFrameJustLargeEnoughAndItsLines) {
  StartUpSettings().names[0].name = "kelpo user";
  ASSERT_NO_FATAL_FAILURE(Squish(3));
  HeadlessPushKey(K_ESC);
  EXPECT_EQ(List(2), 2);
  EXPECT_EQ(Row(0), "\xDA" + std::string(78, '\xC4') + "\xBF");
  EXPECT_EQ(Row(4), "\xC0" + std::string(78, '\xC4') + "\xD9");
  EXPECT_EQ(Row(1).substr(1, 78), Format("   %4d %-20.20s %-20.20s %-27.27s ", 1, "Tester", "All", "Message 1"));
  // The cursor entry is highlighted; a message to one of the user's names
  // stands out in both formats once the cursor is elsewhere.
  EXPECT_EQ(ScreenAttrAt(2, 10), settings.colors.asHigh);
  HeadlessPushKey(K_DOWN);
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(List(2, true), 3);
  EXPECT_EQ(Row(1).substr(1, 78), Format("   %4d %-20.20s %-48.48s ", 1, "Tester", "Message 1"));
  EXPECT_EQ(ScreenAttrAt(2, 10), settings.colors.asSpecial);
  EXPECT_EQ(ScreenAttrAt(3, 10), settings.colors.asHigh);
}

TEST_F(ListTest, MovingPagingAndTagging) {
  ASSERT_NO_FATAL_FAILURE(Squish(40));  // 22 visible rows above the hint
  HeadlessPushKey(K_PGDN);
  HeadlessPushKey(K_PGDN);
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(List(1), 40);
  EXPECT_NE(Row(22).find("Message 40"), std::string::npos);
  EXPECT_NE(Row(1).find("Message 19 "), std::string::npos);

  // Space on the last entry tags it and stays there.
  HeadlessPushKey(K_END);
  HeadlessPushKey(' ');
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(List(1), 40);
  EXPECT_EQ(seen[22 * 81 + 2], '*');
  HeadlessPushKey(K_HOME);
  HeadlessPushKey(K_UP);
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(List(20), 1);
}

TEST_F(ListTest, RangesApplyToTheFileNumbersOfAMsgArea) {
  CopyTestData("fixtures/msg/gaps", dir / "gaps");
  area = MakeArea(dir / "gaps", MSGTYPE_SDM | MSGTYPE_ECHO, AREA_ECHOMAIL);
  handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, area.baseType);
  ASSERT_NE(handle, nullptr);
  StartUpSettings().flags &= ~CONFIRM_DELETE;
  // 3..6 tags the files 4 and 6; an empty end field or a start above the
  // end tags nothing.
  for (const char* range : {"9\r\r", "\r\r", "3\r6\r"}) {
    HeadlessPushKey('+');
    HeadlessPushText(range);
  }
  HeadlessPushKey('d');
  HeadlessPushKey(K_ESC);
  EXPECT_EQ(List(2), 2);
  EXPECT_EQ(MsgListNumbers(handle), (std::vector<dword>{2, 7, 8}));
  EXPECT_NE(Row(1).find("   " "   2 "), std::string::npos);
}

TEST_F(ListTest, RangeTakesNumbersUpToTheAreasHigh) {
  // The highest file is 14976: a range of five-digit numbers tags it.
  CopyTestData("fixtures/msg/gaps", dir / "gaps");
  ASSERT_EQ(rename((dir / "gaps/8.msg").c_str(), (dir / "gaps/14976.msg").c_str()), 0);
  area = MakeArea(dir / "gaps", MSGTYPE_SDM | MSGTYPE_ECHO, AREA_ECHOMAIL);
  handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, area.baseType);
  ASSERT_NE(handle, nullptr);
  StartUpSettings().flags &= ~CONFIRM_DELETE;
  HeadlessPushKey('+');
  HeadlessPushText("10000\r14976\r");
  HeadlessPushKey('d');
  HeadlessPushKey(K_ESC);
  EXPECT_EQ(List(2), 2);
  EXPECT_EQ(MsgListNumbers(handle), (std::vector<dword>{2, 4, 6, 7}));
}

TEST_F(ListTest, BatchActsOnTheTaggedMessagesAfterARenumbering) {
  // Entries 3 (uid 3) and 5 (uid 5, "Sysop Name") of the echo fixture are
  // tagged; before the batch runs a packer purges uids 2, 4 and 5 and
  // renumbers: uid 3 becomes 2, and uid 5 names "Frank Empty".
  area = MakeArea(CopySquishFixture(dir, "echo"), MSGTYPE_SQUISH, AREA_ECHOMAIL);
  handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_NE(handle, nullptr);
  StartUpSettings().flags &= ~CONFIRM_DELETE;
  std::string path = area.path, boxes;
  bool packed = false;
  HeadlessOnKeyRead([&] {
    boxes += ScreenText();
    if (!packed && HeadlessKeysLeft() == 3)  // at the batch key
      packed = PackSquishBase(path, [](UMSGID u) { return u != 2 && u != 4 && u != 5; });
  });
  for (int k : {(int)K_DOWN, (int)K_DOWN, (int)' ', (int)K_DOWN, (int)' ', (int)'d', (int)K_ENTER, (int)K_ENTER})
    HeadlessPushKey(k);
  List(1);
  ASSERT_TRUE(packed);
  std::vector<std::string> left;
  for (dword n = 1; n <= handle->num_msg; ++n) left.push_back(StoredHeader(handle, n).from);
  EXPECT_EQ(left, (std::vector<std::string>{"Alice Example", "Dave Other", "Eve Plain", "Frank Empty", "Point User",
                                            "Grace Long", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghi", "Old Timer"}));
  EXPECT_NE(boxes.find("Message not found: it was removed from the area!"), std::string::npos) << boxes;
}

TEST_F(ListTest, BatchMoveAndDeleteOfAll) {
  ASSERT_NO_FATAL_FAILURE(Squish(5));
  ASSERT_TRUE(WriteBase(dir / "dest", {}));
  Area dest = MakeArea(dir / "dest", MSGTYPE_SQUISH, AREA_ECHOMAIL);
  picked = &dest;
  // Messages 2 and 4 are moved; the list comes back at the cursor entry.
  for (int k : {(int)K_DOWN, (int)' ', (int)K_DOWN, (int)' ', (int)'m', (int)K_ENTER}) HeadlessPushKey(k);
  EXPECT_EQ(List(1), 3);
  EXPECT_EQ(handle->num_msg, 3u);
  EXPECT_EQ(dest.mailEntered, 1);
  MSGA* d = MsgOpenArea(dest.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->num_msg, 2u);
  MsgCloseArea(d);

  // A cancelled write keeps the tags; then all go.
  StartUpSettings().writeName = dir / "out";
  for (int k : {(int)K_GREY_PLUS, (int)'w', (int)K_ESC, (int)'d', (int)'y'}) HeadlessPushKey(k);
  EXPECT_EQ(List(1), 0);
  EXPECT_EQ(handle->num_msg, 0u);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

// Read-only files are no lock that waiting ends: the batch says which file
// and why, and nothing goes.
TEST_F(ListTest, BatchDeleteInAReadOnlyAreaNamesTheFile) {
  ASSERT_NO_FATAL_FAILURE(Squish(3));
  MsgCloseArea(handle);
  ReadOnlyFiles readOnly({area.path + ".sqd", area.path + ".sqi"});
  if (!readOnly.ok) GTEST_SKIP() << readOnly.why;
  handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_NE(handle, nullptr);
  std::string box;
  HeadlessOnKeyRead([&] {
    if (ScreenRowText(13).find("messages failed") != std::string::npos) box = ScreenRowText(13) + ScreenRowText(14);
  });
  for (int k : {(int)K_GREY_PLUS, (int)'d', (int)'y', (int)' ', (int)K_ESC}) HeadlessPushKey(k);
  List(1);
  EXPECT_NE(box.find("3 messages failed: Can't lock area!"), std::string::npos) << box;
  EXPECT_NE(box.find(area.path + ".sqd is read-only ("), std::string::npos) << box;
  EXPECT_EQ(handle->num_msg, 3u);
}

TEST_F(ListTest, AMoveIntoTheSameAreaAppendsCopiesAndDropsTheSources) {
  ASSERT_NO_FATAL_FAILURE(Squish(4));
  picked = &area;
  StartUpSettings().flags &= ~MOVE_NOTES;
  // Tag 1 and 3 and move them into this area; S shows the short lines after.
  for (int k : {(int)' ', (int)K_DOWN, (int)' ', (int)'m', (int)'s', (int)K_ESC}) HeadlessPushKey(k);
  List(1);
  std::vector<std::string> subjects;
  for (dword n = 1; n <= handle->num_msg; ++n) {
    MSGH* h = MsgOpenMsg(handle, MOPEN_READ, n);
    XMSG x;
    MsgReadMsg(h, &x, 0, 0, nullptr, 0, nullptr);
    MsgCloseMsg(h);
    subjects.push_back(x.subj);
  }
  EXPECT_EQ(subjects, (std::vector<std::string>{"Message 2", "Message 4", "Message 1", "Message 3"}));
  EXPECT_EQ(Row(1).substr(1, 78), Format("   %4d %-20.20s %-48.48s ", 1, "Tester", "Message 2"));
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

TEST_F(ListTest, WriteOfTheTaggedMessagesPutsThemInOneFile) {
  ASSERT_NO_FATAL_FAILURE(Squish(3));
  StartUpSettings().writeName = dir / "out.txt";
  // Space tags 1 and moves on; 3 is tagged on the last row, where the
  // rebuilt list stays.
  for (int k : {(int)' ', (int)K_DOWN, (int)' ', (int)'w', (int)K_ENTER, (int)K_ESC}) HeadlessPushKey(k);
  EXPECT_EQ(List(1), 3);
  std::string out = ReadFile(dir / "out.txt");
  EXPECT_NE(out.find("Message 1"), std::string::npos);
  EXPECT_NE(out.find("Body of message 3."), std::string::npos);
  EXPECT_EQ(out.find("Message 2"), std::string::npos);
}

// Copies that cannot be written (the destination may not grow: a file-size
// limit) leave the messages tagged for another try, and no notice claims a
// copy.
TEST_F(ListTest, AFailedCopyKeepsItsTags) {
  Squish(3);
  ASSERT_TRUE(WriteBase(dir / "dest", Numbered(1)));
  Area dest = MakeArea(dir / "dest", MSGTYPE_SQUISH, AREA_ECHOMAIL);
  const off_t full = std::max(FileSize(dir / "dest.sqd"), FileSize(dir / "dest.sqi"));
  rlimit before;
  getrlimit(RLIMIT_FSIZE, &before);
  auto oldXfsz = signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> notices;
  HeadlessOnSleep([&] { notices.push_back(ScreenText()); });
  for (int k : {(int)' ', (int)K_DOWN, (int)' ', (int)'c', (int)'x', (int)K_ESC}) HeadlessPushKey(k);
  MessageList(TestRun(), handle, &area, 1, false, [&](const char*) {
    rlimit limit = before;
    limit.rlim_cur = (rlim_t)full;
    setrlimit(RLIMIT_FSIZE, &limit);
    return &dest;
  });
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, oldXfsz);
  HeadlessOnSleep(nullptr);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
  // At the last key: messages 1 and 3 tagged again, 2 not.
  EXPECT_EQ(Row(1).substr(1, 3), " * ");
  EXPECT_EQ(Row(2).substr(1, 3), "   ");
  EXPECT_EQ(Row(3).substr(1, 3), " * ");
  for (const std::string& shown : notices) EXPECT_EQ(shown.find("copied"), std::string::npos) << shown;
  MSGA* d = MsgOpenArea(dest.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->num_msg, 1u);
  MsgCloseArea(d);
}

}  // namespace

namespace {

// With a local code page, each line shows its message's names and subject in
// it, converted from the charset the message's kludges name (a character
// CP866 lacks shows as ?).
TEST(ListCharsetTest, LinesShowHeadersInTheLocalCodePage) {
  ResetHeadless();
  MINF minf;
  MsgOpenApi(&minf);
  TempDir dir;
  CopyTestData("charset/msg", dir / "mixed");
  ASSERT_TRUE(SetLocalCodepage("CP866"));
  Area area = MakeArea(dir / "mixed", MSGTYPE_SDM, AREA_ECHOMAIL);
  MSGA* handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SDM);
  ASSERT_NE(handle, nullptr);
  RefreshAreaCounts(&area, handle);
  std::string screen;
  HeadlessOnKeyRead([&] {
    screen.clear();
    for (int r = 0; r < screenRows; ++r) screen += ScreenRowUtf8(r) + "\n";
  });
  HeadlessPushKey(K_ESC);
  MessageList(TestRun(), handle, &area, 2, false, [](const char*) { return (Area*)nullptr; });
  HeadlessOnKeyRead(nullptr);
  MsgCloseArea(handle);
  ResetLocalCodepage();
  for (const char* seen : {"Пётр Сидоров", "Иван Петров", "Дмитрий", "Ren? M?ller"})
    EXPECT_NE(screen.find(seen), std::string::npos) << seen << "\n" << screen;
}


// What the screen showed at each key read: its rows and the attribute of
// column 10 in each.
struct Shown {
  std::vector<std::string> rows;
  std::vector<int> attrs;
};

void RecordEachRead(std::vector<Shown>* shots) {
  HeadlessOnKeyRead([shots] {
    Shown s;
    for (int r = 0; r < screenRows; ++r) {
      s.rows.push_back(ScreenRowText(r));
      s.attrs.push_back(ScreenAttrAt(r, 10));
    }
    shots->push_back(s);
  });
}

TEST_F(ListTest, AResizeLaysTheFrameOutForTheNewHeightAndKeepsTheCursor) {
  ASSERT_NO_FATAL_FAILURE(Squish(60));
  std::vector<Shown> shots;
  RecordEachRead(&shots);
  // Message 30 in the middle of 22 rows: messages 19-40. Taller, the same
  // first line stays; moved to message 50 and back to 80x25, the cursor
  // leaves the view and is centred again as far as the last page allows
  // (messages 39-60). The hint holds the last row at every size.
  HeadlessPushResize(40, 100);
  HeadlessPushKey('x');
  for (int i = 0; i < 20; ++i) HeadlessPushKey(K_DOWN);
  HeadlessPushResize(25, 80);
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(List(30), 50);
  ASSERT_EQ(shots.size(), 24u);
  const std::string top = "\xDA" + std::string(78, '\xC4') + "\xBF";
  const std::string bottom = "\xC0" + std::string(78, '\xC4') + "\xD9";
  // The subject column takes what a wider screen adds.
  auto line = [](int n, int extra = 0) {
    return Format("   %4d %-20.20s %-20.20s %-*.*s ", n, "Tester", "All", 27 + extra, 27 + extra,
                  Format("Message %d", n).c_str());
  };
  const std::string wideTop = "\xDA" + std::string(98, '\xC4') + "\xBF";
  const std::string wideBottom = "\xC0" + std::string(98, '\xC4') + "\xD9";
  const std::string hint = " Enter: read  Space: tag  Copy Move Delete Print Write  Esc: back  F1: help";
  auto hintRow = [&](int width) { return hint + std::string((size_t)width - hint.size(), ' '); };

  const Shown& tall = shots[1];  // at 'x'
  ASSERT_EQ(tall.rows.size(), 40u);
  EXPECT_EQ(tall.rows[0], wideTop);
  EXPECT_EQ(tall.rows[38], wideBottom);
  EXPECT_EQ(tall.rows[39], hintRow(100));
  EXPECT_EQ(tall.attrs[39], settings.colors.asBar);
  for (int r = 1; r <= 37; ++r) {
    EXPECT_EQ(tall.rows[r], "\xB3" + line(18 + r, 20) + "\xB3") << r;
    EXPECT_EQ(tall.attrs[r], r == 12 ? settings.colors.asHigh : settings.colors.asText) << r;
  }

  const Shown& back = shots.back();  // at Enter
  ASSERT_EQ(back.rows.size(), 25u);
  EXPECT_EQ(back.rows[0], top);
  EXPECT_EQ(back.rows[23], bottom);
  EXPECT_EQ(back.rows[24], hintRow(80));
  EXPECT_EQ(back.attrs[24], settings.colors.asBar);
  for (int r = 1; r <= 22; ++r) {
    EXPECT_EQ(back.rows[r], "\xB3" + line(38 + r) + "\xB3") << r;
    EXPECT_EQ(back.attrs[r], r == 12 ? settings.colors.asHigh : settings.colors.asText) << r;
  }
}

TEST_F(ListTest, AShortAreaFitsWhenTheScreenGrowsAndNothingIsLeftBelow) {
  ASSERT_NO_FATAL_FAILURE(Squish(30));
  std::vector<Shown> shots;
  RecordEachRead(&shots);
  HeadlessPushResize(36, 80);
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(List(30), 30);
  const Shown& shown = shots.back();
  ASSERT_EQ(shown.rows.size(), 36u);
  EXPECT_EQ(shown.rows[31], "\xC0" + std::string(78, '\xC4') + "\xD9");
  for (int r = 1; r <= 30; ++r) EXPECT_NE(shown.rows[r].find(Format("Message %d ", r)), std::string::npos) << r;
  EXPECT_EQ(shown.attrs[30], settings.colors.asHigh);
  for (int r = 32; r < 35; ++r) EXPECT_EQ(shown.rows[r], std::string(80, ' ')) << r;
  EXPECT_EQ(shown.rows[35].substr(0, 12), " Enter: read");
}

}  // namespace
