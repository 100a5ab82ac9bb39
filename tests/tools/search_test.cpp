// The text search: the skip-table match, the fields of a search line, and
// runs over one and all areas with a stand-in for the reader that records
// what it was shown.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "support/headless.h"
#include "screen/screen.h"
#include "support/load_support.h"
#include "support/squish_packer.h"
#include "tools/tools.h"

namespace {

// Checks the search from the inside out: FindPattern over plain bytes, MatchMessage over the
// fields of one message, and TextSearch over areas written to disk. A pattern must go through
// PreparePattern before it is used. For the runs, SetUp resets the shared search state and the
// area list, a test queues the keys for the dialog, and TextSearch hands each hit to a viewer that
// records it and answers whether to go on. The dialog comes back after a search, so a hook on key
// reads supplies the ESC that ends it.
bool Find(const std::string& pattern, const std::string& text) {
  SearchPattern p;
  PreparePattern(&p, pattern);
  return FindPattern(p, text.data(), text.size());
}

TEST(SearchPattern, FindsTheTextInAnyCaseAtEveryPosition) {
  const std::string text = "The Quick brown FOX jumps";
  // Every length at every place, the very end included, since a wrong skip distance shows only at
  // certain alignments.
  for (size_t len = 1; len <= 5; ++len)
    for (size_t at = 0; at + len <= text.size(); ++at) {
      std::string piece = text.substr(at, len);
      std::string flipped = piece;
      // The cast keeps bytes above 0x7F from becoming negative, which isupper does not allow.
      for (char& c : flipped) c = (char)(isupper((unsigned char)c) ? tolower(c) : toupper(c));
      EXPECT_TRUE(Find(flipped, text)) << flipped;
    }
  // The edges of the match: a pattern longer than the text, an empty text, a near miss that
  // repeats, and a match that begins inside a failed attempt. "abab" is at place 1 of "aababab",
  // and "aaa" at place 3 of "aabaaa".
  struct Case {
    const char* pattern;
    const char* text;
    bool found;
  } cases[] = {
      {"fox", "fo", false},           {"abc", "ababab", false},       {"abab", "aababab", true},
      {"needle", "needl", false},     {"xyz", "", false},             {"aaa", "aabaaa", true},
      {"end.", "at the END.", true},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(c.pattern, c.text), c.found) << c.pattern << " in " << c.text;
}

// Texts long enough for the 16-places-at-a-time probes: every position, a
// pattern across a block's end, ends that are not letters, code-page
// letters beyond ASCII, and a seeded comparison with the plain search.
TEST(SearchPattern, LongTextsAgreeWithThePlainSearch) {
  auto plain = [](const std::string& pattern, const std::string& text) {
    // Written as a sum so that a pattern longer than the text gives no round at all; a difference
    // of unsigned sizes would wrap around.
    for (size_t at = 0; at + pattern.size() <= text.size(); ++at) {
      size_t k = 0;
      while (k < pattern.size() && FoldCase((uint8_t)text[at + k]) == FoldCase((uint8_t)pattern[k])) ++k;
      if (k == pattern.size()) return true;
    }
    return false;
  };
  // Longer than four blocks of 16, so a pattern meets every offset within a block and also lies
  // across the ends: "QuickSilver" at 6 covers bytes 6 to 16.
  const std::string filler(70, '.');
  for (const char* pattern : {"QuickSilver", "x", "@home", "ab`", "\x81" "ber", "na\x9A", "1999"}) {
    for (size_t at = 0; at + strlen(pattern) <= filler.size(); ++at) {
      std::string text = filler;
      text.replace(at, strlen(pattern), pattern);
      for (char& c : text) c = (char)(isupper((unsigned char)c) ? tolower(c) : toupper(c));
      EXPECT_TRUE(Find(pattern, text)) << pattern << " at " << at;
      // With its last byte cut off the pattern must not be found; a probe reading past the given
      // length could still see it.
      EXPECT_EQ(Find(pattern, text.substr(0, at + strlen(pattern) - 1)), false) << pattern << " cut at " << at;
    }
  }
  // "@" and "`" differ only in the bit that folds letters: no match.
  EXPECT_FALSE(Find("@home", std::string(40, ' ') + "`HOME" + std::string(40, ' ')));
  EXPECT_FALSE(Find("ab@", std::string(40, ' ') + "AB`" + std::string(40, ' ')));
  // CP437: the umlauts fold to their capitals, not to ASCII.
  EXPECT_TRUE(Find("\x81" "ber", std::string(40, ' ') + "\x9A" "BER" + std::string(40, ' ')));
  EXPECT_FALSE(Find("\x81" "ber", std::string(40, ' ') + "uBER" + std::string(40, ' ')));
  unsigned r = 12345;
  // A fixed seed makes each run the same, so a failure can be repeated. The low bits of such a
  // generator follow short cycles, hence the shift.
  auto next = [&] { return (r = r * 1103515245u + 12345u) >> 16; };
  // Few letters, so that matches and near misses are both frequent. The size less one leaves out
  // the closing NUL.
  const char alphabet[] = "abAB@`\x81\x9A z";
  for (int round = 0; round < 2000; ++round) {
    std::string text, pattern;
    for (unsigned i = 0, n = 20 + next() % 60; i < n; ++i) text += alphabet[next() % (sizeof alphabet - 1)];
    for (unsigned i = 0, n = 1 + next() % 4; i < n; ++i) pattern += alphabet[next() % (sizeof alphabet - 1)];
    EXPECT_EQ(Find(pattern, text), plain(pattern, text)) << pattern << " in " << text;
  }
}

// Mail in another 8-bit charset is searched as stored, through the table of
// its bytes in the local code page: each byte as ConvertToLocal gives it, and
// every search as the same search over the converted text.
TEST(SearchPattern, AnotherCharsetIsSearchedWhereItLiesAsIfConverted) {
  unsigned r = 777;
  auto next = [&] { return (r = r * 1103515245u + 12345u) >> 16; };
  for (const char* local : {"CP866", "KOI8-R", "ISO-8859-1"}) {
    ASSERT_TRUE(SetLocalCodepage(local));
    for (const char* charset : {"CP437", "CP866", "KOI8-R", "CP1251", "ISO-8859-5", "ISO-8859-1", ""}) {
      SCOPED_TRACE(std::string(local) + " from " + charset);
      uint8_t toLocal[256];
      ASSERT_TRUE(LocalByteTable(charset, toLocal));
      std::string all;
      for (int b = 0; b < 256; ++b) all += (char)b;
      const std::string converted = ConvertToLocal(all, charset, nullptr);
      // One byte in must give one byte out, or the comparison by index below would mean nothing.
      ASSERT_EQ(converted.size(), 256u);
      for (int b = 0; b < 256; ++b) ASSERT_EQ(toLocal[b], (uint8_t)converted[b]) << b;
      for (int round = 0; round < 300; ++round) {
        // Bytes of the upper half mostly, where the charsets differ.
        std::string text;
        // Three of four bytes come from 0x80 to 0xFF, the others from "A" to "z", in texts of 20
        // to 99 bytes.
        for (unsigned i = 0, n = 20 + next() % 80; i < n; ++i)
          text += (char)(next() % 4 ? 0x80 + next() % 128 : 'A' + next() % 58);
        std::string local = ConvertToLocal(text, charset, nullptr);
        // The text has at least 20 bytes, so the subtraction cannot wrap, and a start below size
        // less 4 leaves room for the longest piece of 4.
        size_t at = next() % (local.size() - 4), len = 1 + next() % 4;
        // Two rounds of three take a piece of the converted text, which must be there; the third
        // takes a single byte that may be missing, so both answers get compared.
        std::string pattern = round % 3 ? local.substr(at, len) : std::string(1, (char)(0x80 + next() % 128));
        for (char& c : pattern)
          if (next() % 2) c = (char)FoldCase((uint8_t)c);
        SearchPattern byTable, plain;
        // The pattern is in the local code page in both cases. Here the table translates the
        // stored bytes during the search, below the text has been converted beforehand.
        PreparePattern(&byTable, pattern, toLocal);
        PreparePattern(&plain, pattern);
        EXPECT_EQ(FindPattern(byTable, text.data(), text.size()), FindPattern(plain, local.data(), local.size()))
            << round;
      }
    }
    uint8_t toLocal[256];
    // UTF-8 uses several bytes for a character, so no table of single bytes can stand for it.
    EXPECT_FALSE(LocalByteTable("UTF-8", toLocal));
  }
  ResetLocalCodepage();
}

TEST(SearchPattern, EachLineSearchesOnlyItsFieldsUpToTheFirstEmptyText) {
  XMSG x;
  strcpy(x.from, "Alice");
  strcpy(x.to, "Bob");
  strcpy(x.subj, "Weather");
  const char* body = "Rain tomorrow\r";
  SearchLine lines[3];
  SearchPattern patterns[3];
  auto match = [&](int count) {
    // Prepared anew for each check, as the lines change between the calls.
    for (int i = 0; i < count; ++i) PreparePattern(&patterns[i], lines[i].text);
    return MatchMessage(lines, patterns, count, x, body, strlen(body));
  };
  lines[0].text = "alice";
  EXPECT_FALSE(match(1));  // a text without a field searches nothing
  lines[0].to = lines[0].subject = lines[0].body = true;
  // "alice" stands only in the sender's name, so the other three fields must not find it.
  EXPECT_FALSE(match(1));
  lines[0].from = true;
  EXPECT_TRUE(match(1));
  lines[0] = SearchLine{"RAIN", false, false, false, true};
  EXPECT_TRUE(match(1));
  lines[0] = SearchLine{"", false, false, false, true};
  lines[1] = SearchLine{"bob", true, true, true, true};
  EXPECT_FALSE(match(2));  // after the empty first line nothing counts
  lines[0] = SearchLine{"zzz", true, true, true, true};
  // One matching line is enough: "zzz" is nowhere, "bob" is in the second.
  EXPECT_TRUE(match(2));
}

struct SearchRun : ::testing::Test {
  word twoType = MSGTYPE_SDM | MSGTYPE_ECHO;
  TempDir dir;
  Area* one = nullptr;
  Area* two = nullptr;
  std::vector<std::string> shown;  // "TAG:subject" of each hit
  std::vector<HitResult> answers;  // what the reader returns, in turn (GoOn when none)
  void SetUp() override {
    ResetHeadless();
    // The dialog's ESC comes only once the queue is empty: a key typed
    // ahead would stop the search itself.
    HeadlessOnKeyRead([] {
      if (HeadlessKeysLeft() == 0) HeadlessPushKey(K_ESC);
    });
    MINF minf;
    MsgOpenApi(&minf);
    TestRun().search = SearchState{};
    AreaTexts = AreaTextsRecord{};
    StartUpSettings().areas = AreaList{};
    // The list owns the area; the pointer kept here is borrowed and ends when TearDown replaces
    // the list.
    one = AddArea(StartUpSettings().areas, std::make_unique<Area>(MakeArea(dir / "one", MSGTYPE_SQUISH, AREA_ECHOMAIL)));
    one->tag = "ONE";
    two = AddArea(StartUpSettings().areas, std::make_unique<Area>(MakeArea(dir / "two", twoType, AREA_ECHOMAIL)));
    two->tag = "TWO";
    std::vector<StoredMessage> m;
    for (const char* body : {"nothing here\r", "a Needle in one\r", "plain\r", "NEEDLE twice\r"}) {
      m.push_back(Stored("All", body));
      // The body is the subject too, its closing CR included, so the recorded subject tells which
      // message was hit.
      snprintf(m.back().header.subj, 72, "%s", body);
    }
    ASSERT_TRUE(WriteBase(one->path, m));
    // A *.MSG (or JAM) area with a gap: 2 and 5.
    MSGA* a = MsgOpenArea(two->path.c_str(), MSGAREA_CRIFNEC, twoType);
    ASSERT_NE(a, nullptr);
    for (const char* body : {"needle in two\r", "gap\r", "nope\r", "needle again\r"}) {
      MSGH* h = MsgOpenMsg(a, MOPEN_CREATE, 0);
      XMSG x;
      snprintf(x.subj, 72, "%s", body);
      // The length counts the closing NUL as well.
      MsgWriteMsg(h, 0, &x, body, (dword)strlen(body) + 1, (dword)strlen(body) + 1, 0, nullptr);
      MsgCloseMsg(h);
    }
    // Takes one message without the word from between the two hits, so the search has to pass over
    // the place it leaves.
    MsgKillMsg(a, 3);
    MsgCloseArea(a);
  }
  void TearDown() override { StartUpSettings().areas = AreaList{}; }
  HitViewer Viewer() {
    // The lambda keeps a pointer to the fixture and writes to its members, so it may be used only
    // while the test runs.
    return [this](MessageText* m, Area* area, MSGA*) {
      std::string hit = area->tag + ":" + m->header.subj;
      for (Line* l = m->lines; l; l = l->next)
        if (l->lineFlags & LINE_FOUND) hit += " [" + std::string(l->text) + "]";
      shown.push_back(hit);
      if (answers.empty()) return HitResult::GoOn;
      HitResult a = answers.front();
      answers.erase(answers.begin());
      return a;
    };
  }
  void AllAreasPassGapsAndEscInTheReaderStopsEverything();
  void Run(MSGA* handle, dword from) {
    TestRun().search.lines[0] = SearchLine{"needle", false, false, false, true};
    // Starts the search from the dialog without typing anything, so the line set above is used as
    // it is.
    HeadlessPushKey(K_CTRL_ENTER);
    TextSearch(TestRun(), handle, one, from, Viewer());
  }
};

TEST_F(SearchRun, OneAreaFromTheShownMessageMarksTheHitLines) {
  MSGA* h = MsgOpenArea(one->path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_NE(h, nullptr);
  Run(h, 2);
  // Message 2 has the word as well but is the one being shown, so the search begins after it and
  // finds message 4 alone.
  EXPECT_EQ(shown, (std::vector<std::string>{"ONE:NEEDLE twice\r [NEEDLE twice]"}));
  shown.clear();
  // Now the start no longer counts: messages 2 and 4 are both found.
  TestRun().search.allMessages = true;
  Run(h, 2);
  EXPECT_EQ(shown.size(), 2u);
  MsgCloseArea(h);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

// The second area in JAM, with a killed message between its hits.
struct SearchRunJam : SearchRun {
  // Set in the constructor because SetUp, which runs after it, already creates the second area
  // with this type.
  SearchRunJam() { twoType = MSGTYPE_JAM | MSGTYPE_ECHO; }
};

TEST_F(SearchRunJam, OneJamAreaFindsItsHitsAroundTheKilledMessage) {
  MSGA* h = MsgOpenArea(two->path.c_str(), MSGAREA_NORMAL, twoType);
  ASSERT_NE(h, nullptr);
  // Four were written and one killed, and the count leaves out the killed one.
  ASSERT_EQ(h->num_msg, 3u);
  TestRun().search.allMessages = true;
  TestRun().search.lines[0] = SearchLine{"NEEDLE", false, false, false, true};
  HeadlessPushKey(K_CTRL_ENTER);
  TextSearch(TestRun(), h, two, 0, Viewer());
  EXPECT_EQ(shown, (std::vector<std::string>{"TWO:needle in two\r [needle in two]",
                                             "TWO:needle again\r [needle again]"}));
  MsgCloseArea(h);
}

// The body is a method of the fixture, so the same checks run with the second area as *.MSG and as
// JAM.
TEST_F(SearchRun, AllAreasPassGapsAndEscInTheReaderStopsEverything) { AllAreasPassGapsAndEscInTheReaderStopsEverything(); }
TEST_F(SearchRunJam, AllAreasPassGapsAndEscInTheReaderStopsEverything) {
  AllAreasPassGapsAndEscInTheReaderStopsEverything();
}

void SearchRun::AllAreasPassGapsAndEscInTheReaderStopsEverything() {
  MSGA* h = MsgOpenArea(one->path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_NE(h, nullptr);
  TestRun().search.allAreas = TestRun().search.allMessages = true;
  Run(h, 0);
  EXPECT_EQ(shown, (std::vector<std::string>{"ONE:a Needle in one\r [a Needle in one]",
                                             "ONE:NEEDLE twice\r [NEEDLE twice]",
                                             "TWO:needle in two\r [needle in two]",
                                             "TWO:needle again\r [needle again]"}));
  shown.clear();
  // Both answers are used up in the first area. Stop at its second hit must end the whole run, so
  // nothing from the second area appears.
  answers = {HitResult::GoOn, HitResult::Stop};
  Run(h, 0);
  EXPECT_EQ(shown.size(), 2u);
  MsgCloseArea(h);
}

TEST_F(SearchRun, EscTypedWhileTheSearchRunsStopsItAtOnce) {
  MSGA* h = MsgOpenArea(one->path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  TestRun().search.allAreas = TestRun().search.allMessages = true;
  TestRun().search.lines[0] = SearchLine{"needle", false, false, false, true};
  HeadlessPushKey(K_CTRL_ENTER);
  HeadlessPushKey(K_ESC);  // waiting when the first message is read
  TextSearch(TestRun(), h, one, 0, Viewer());
  // The area has two hits, so an empty list shows that the key was seen before the first of them.
  EXPECT_TRUE(shown.empty());
  MsgCloseArea(h);
}

TEST_F(SearchRun, DeletingTheHitGoesOnAfterTheMessageBeforeIt) {
  MSGA* h = MsgOpenArea(one->path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_NE(h, nullptr);
  TestRun().search.allMessages = true;
  // One letter that all four bodies contain, so a skipped message would show as a missing entry.
  TestRun().search.lines[0] = SearchLine{"n", false, false, false, true};
  // The reader deletes the first hit (message 1) and goes on.
  HitViewer viewer = [&](MessageText* m, Area*, MSGA* handle) {
    shown.push_back(m->header.subj);
    // The messages after it move down by one: "a Needle in one" becomes number 1. Going on with
    // number 2 would pass it over.
    if (shown.size() == 1) MsgKillMsg(handle, handle->cur_msg);
    return HitResult::GoOn;
  };
  HeadlessPushKey(K_CTRL_ENTER);
  TextSearch(TestRun(), h, one, 0, viewer);
  EXPECT_EQ(shown, (std::vector<std::string>{"nothing here\r", "a Needle in one\r", "plain\r", "NEEDLE twice\r"}));
  MsgCloseArea(h);
}

TEST_F(SearchRun, ARenumberingWhileAHitIsShownGoesOnAfterThatHit) {
  // While "a Needle in one" (uid 2) is shown a packer purges uids 1 and 3:
  // it becomes uid 1, and uid 2 then names the next hit, "NEEDLE twice".
  MSGA* h = MsgOpenArea(one->path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_NE(h, nullptr);
  TestRun().search.allMessages = true;
  std::string path = one->path;
  HitViewer viewer = [&](MessageText* m, Area*, MSGA*) {
    shown.push_back(m->header.subj);
    if (shown.size() == 1) {
      // The function tells which messages stay, here uids 2 and 4, which become 1 and 2. A search
      // that trusted the old uid 2 would take "NEEDLE twice" for the hit already shown and end
      // without it.
      EXPECT_TRUE(PackSquishBase(path, [](UMSGID u) { return u != 1 && u != 3; }));
    }
    return HitResult::GoOn;
  };
  TestRun().search.lines[0] = SearchLine{"needle", false, false, false, true};
  HeadlessPushKey(K_CTRL_ENTER);
  TextSearch(TestRun(), h, one, 0, viewer);
  EXPECT_EQ(shown, (std::vector<std::string>{"a Needle in one\r", "NEEDLE twice\r"}));
  MsgCloseArea(h);
}

TEST_F(SearchRun, NoFieldAnywhereIsAnError) {
  MSGA* h = MsgOpenArea(one->path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  TestRun().search.lines[0] = SearchLine{"needle", false, false, false, false};
  std::string seen;
  // Besides taking the screen, this hook supplies the ESC that ends the dialog, as the one in
  // SetUp does. The screen is taken first, so it shows the box before the key acts.
  HeadlessOnKeyRead([&] {
    seen += ScreenText();
    if (HeadlessKeysLeft() == 0) HeadlessPushKey(K_ESC);
  });
  HeadlessPushKey(K_CTRL_ENTER);
  // Closes the error box; the dialog is still open behind it.
  HeadlessPushKey(K_ENTER);
  TextSearch(TestRun(), h, one, 0, Viewer());
  EXPECT_NE(seen.find("I don't know where to search!"), std::string::npos);
  EXPECT_TRUE(shown.empty());
  MsgCloseArea(h);
}

TEST_F(SearchRun, TheDialogEditsTextsAndFieldsAndLoadsASavedSearch) {
  MSGA* h = MsgOpenArea(one->path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  HeadlessPushText("twice");
  HeadlessPushKey(K_ENTER);  // keeps the text, on to its fields: subject and body are on
  HeadlessPushText("tt");    // to, on and off again
  HeadlessPushKey(K_CTRL_ENTER);
  TextSearch(TestRun(), h, one, 0, Viewer());
  EXPECT_EQ(TestRun().search.lines[0].text, "twice");
  EXPECT_TRUE(TestRun().search.lines[0].subject && TestRun().search.lines[0].body && !TestRun().search.lines[0].from);
  // The word is in the subject and in the body of message 4, yet the message is shown once.
  EXPECT_EQ(shown.size(), 1u);

  shown.clear();
  // The letters count by their place: F for the sender, blanks for recipient and subject, B for
  // the body. The blanks after the text are not part of it.
  AreaTexts.savedSearch[0] = "in one               F  B\n";
  AreaTexts.savedAllMessages = 1;
  HeadlessPushKey(K_CTRL_ENTER);
  // The start is message 3, but the saved setting for all messages wins, so the hit in message 2
  // is found.
  TextSearch(TestRun(), h, one, 3, Viewer());
  EXPECT_EQ(TestRun().search.lines[0].text, "in one");
  EXPECT_TRUE(TestRun().search.lines[0].from && TestRun().search.lines[0].body && !TestRun().search.lines[0].to);
  EXPECT_EQ(shown, (std::vector<std::string>{"ONE:a Needle in one\r [a Needle in one]"}));
  MsgCloseArea(h);
}

}  // namespace
