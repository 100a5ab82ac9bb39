// Header entry on the headless screen: field order, addresses, macros, AKA
// matching, the attribute menu.
#include <signal.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "screen/screen.h"
#include "support/test_support.h"

namespace {

// Drives the header entry with keys queued beforehand and checks the XMSG it leaves behind, the
// fields visited and the text on the screen. The fixture puts two names and three addresses into
// the settings, and its hook notes the status line when a key is awaited, which tells where the
// entry stood. Keys must follow the order of the fields, because one too many or too few sends the
// rest into the wrong field. NodelistHeaderTest adds a nodelist for lookups, while MatchAka and
// EditAttributes are also tested by themselves.
struct EnterHeaderTest : ::testing::Test {
  XMSG header;
  std::vector<std::string> hints;  // the status line at every key read
  Macro boss;
  void SetUp() override {
    ResetHeadless();
    StartUpSettings().names[0].name = "Kelp Sysop";
    StartUpSettings().names[1].name = "Kelp Alias";
    StartUpSettings().akas[0] = NETADDR{2, 280, 5, 0};
    StartUpSettings().akas[1] = NETADDR{2, 2432, 10, 0};
    StartUpSettings().akas[2] = NETADDR{1, 10, 1, 0};
    strcpy(header.from, "Kelp Sysop");
    header.orig = settings.akas[0];
    // Thirty characters are enough to tell the fields apart. The HINT texts are cut to the same
    // length, in mid-word if need be, so the two have to change together.
    HeadlessOnKeyRead([this] { hints.push_back(ScreenRowText(24).substr(0, 30)); });
  }
  void Keys(std::initializer_list<int> keys) {
    for (int k : keys) HeadlessPushKey(k);
  }
  void Type(const char* text) { HeadlessPushText(text); }
  void Clear() { HeadlessPushKey(K_CTRL_Y); }
  // The distinct field hints in the order they were shown.
  std::vector<std::string> Fields() {
    // A field reads many keys, so its hint comes in runs, and a run counts once. A field visited
    // again later is listed again, which makes the way back visible.
    std::vector<std::string> fields;
    for (const std::string& h : hints)
      if (fields.empty() || fields.back() != h) fields.push_back(h);
    return fields;
  }
};

const char* const HINT_FROM = "Type your name or alias, press";
const char* const HINT_TO_ECHO = "Type name of the person to sen";
const char* const HINT_SUBJ = "Give the subject of the messag";
const char* const HINT_ATTR = "Press letter to toggle attribu";

TEST_F(EnterHeaderTest, EchomailVisitsNameSubjectAndAttributes) {
  Type("Bob");
  Keys({K_SHIFT_TAB, K_ENTER, K_ENTER});  // back to the sender, on to the addressee
  Type("Hello");
  Keys({K_ENTER, K_ENTER});
  ASSERT_EQ(EnterHeader(nullptr, &header, false, 0), HeaderResult::Complete);
  std::vector<std::string> expected = {HINT_TO_ECHO, HINT_FROM, HINT_TO_ECHO, HINT_SUBJ, HINT_ATTR};
  EXPECT_EQ(Fields(), expected);
  EXPECT_STREQ(header.to, "Bob") << "leaving a field with Shift-Tab keeps what was typed";
  EXPECT_STREQ(header.subj, "Hello");
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

TEST_F(EnterHeaderTest, TheSubjectTypedStaysWhateverKeyLeavesIt) {
  const struct {
    const char* name;
    std::vector<int> keys;  // after the subject is typed, back on the subject
  } cases[] = {
      {"Alt-S", {K_ALT_S}},
      {"Ctrl-Enter", {K_CTRL_ENTER}},
      {"Up, Down", {K_UP, K_DOWN}},
      {"Tab, Shift-Tab", {K_TAB, K_SHIFT_TAB}},
  };
  for (const auto& c : cases) {
    XMSG h = header;
    strcpy(h.subj, "Old subject");
    std::string shown;  // the subject field each time it waits for a key
    HeadlessOnKeyRead([&] {
      // Eleven characters are taken for a text of ten, so the cell after it must hold the filler
      // B0 and not the last letter of "Old subject", which is eleven long.
      if (ScreenRowText(24).rfind(HINT_SUBJ, 0) == 0) shown = ScreenRowText(3).substr(7, 11);
    });
    Keys({K_ENTER, K_CTRL_Y});
    Type("Fresh news");
    for (int k : c.keys) HeadlessPushKey(k);
    Keys({K_ENTER, K_ENTER});
    ASSERT_EQ(EnterHeader(nullptr, &h, false, 0), HeaderResult::Complete) << c.name;
    EXPECT_STREQ(h.subj, "Fresh news") << c.name;
    EXPECT_EQ(shown, "Fresh news\xB0") << c.name << ": the field comes back with what was typed";
    EXPECT_EQ(HeadlessKeysLeft(), 0u) << c.name;
  }
}

TEST_F(EnterHeaderTest, EscAbandons) {
  Type("Bob");
  Keys({K_ENTER, K_ESC});
  EXPECT_EQ(EnterHeader(nullptr, &header, false, 0), HeaderResult::Abandoned);
  // What was typed stands in the header although the entry was abandoned, so a caller has to go by
  // the result and not by the fields.
  EXPECT_STREQ(header.to, "Bob");
}

TEST_F(EnterHeaderTest, NetmailDestinationDefaultsFromTheAka) {
  // Missing parts come from the origin 2:280/5: 77 takes its zone and net and becomes 2:280/77,
  // and .3 takes the node as well and becomes 2:280/5.3.
  struct Case {
    const char* typed;
    NETADDR dest;
  } cases[] = {
      {"77", {2, 280, 77, 0}},
      {".3", {2, 280, 5, 3}},
      {"1:10/20", {1, 10, 20, 0}},
  };
  for (const Case& c : cases) {
    XMSG h = header;
    Type("Bob");
    Keys({K_ENTER});  // the nodelists do not know Bob
    Type(c.typed);
    Keys({K_ENTER});
    Type("Subject");
    Keys({K_ENTER, K_ENTER});
    ASSERT_EQ(EnterHeader(nullptr, &h, true, 0), HeaderResult::Complete) << c.typed;
    EXPECT_EQ(h.dest, c.dest) << c.typed;
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(h.orig, (NETADDR{2, 280, 5, 0})) << "no AKA matching unless it is on";
  }
}

TEST_F(EnterHeaderTest, UnknownAddresseeIsShownAndEntryGoesOn) {
  std::string row5;
  HeadlessOnKeyRead([&] {
    if (ScreenRowText(24).rfind("Type address to send to..", 0) == 0) row5 = ScreenRowText(5);
  });
  Type("Nobody");
  Keys({K_ENTER, K_ESC});
  EXPECT_EQ(EnterHeader(nullptr, &header, true, 0), HeaderResult::Abandoned);
  EXPECT_EQ(row5.substr(0, 15), "Unknown address");
}

TEST_F(EnterHeaderTest, MacroFillsAddresseeDestinationAndSubject) {
  boss.name = "boss";
  boss.toName = "Big Boss";
  boss.address = NETADDR{1, 10, 99, 0};
  boss.subject = "Report";
  StartUpSettings().macros = {boss};
  StartUpSettings().akaMatching = 1;
  // Typed in capitals against a macro named boss: the case of the letters does not count.
  Type("BOSS");
  Keys({K_ENTER, K_ENTER});
  ASSERT_EQ(EnterHeader(nullptr, &header, true, 0), HeaderResult::Complete);
  EXPECT_STREQ(header.to, "Big Boss");
  EXPECT_EQ(header.dest, (NETADDR{1, 10, 99, 0}));
  EXPECT_STREQ(header.subj, "Report");
  EXPECT_EQ(header.orig, (NETADDR{1, 10, 1, 0})) << "matched to the zone of the destination";
  std::vector<std::string> expected = {"Type name or address to send t", HINT_ATTR};
  EXPECT_EQ(Fields(), expected) << "straight to the attributes";
  StartUpSettings().macros.clear();
}

TEST_F(EnterHeaderTest, TypedOriginIsNotMatchedAtTheSubject) {
  StartUpSettings().akaMatching = 1;
  Keys({K_SHIFT_TAB});  // from the addressee back to the origin address
  Keys({K_CTRL_Y});
  Type("2:280/5");
  Keys({K_ENTER});
  Type("Bob");
  Keys({K_ENTER});
  Type("1:10/20");
  Keys({K_ENTER, K_ENTER, K_ENTER});
  header.orig = NETADDR{2, 2432, 10, 0};
  ASSERT_EQ(EnterHeader(nullptr, &header, true, 0), HeaderResult::Complete);
  // Matching is on, and by zone the destination would have drawn 1:10/1, but the origin typed by
  // hand wins.
  EXPECT_EQ(header.orig, (NETADDR{2, 280, 5, 0}));
  EXPECT_EQ(header.dest, (NETADDR{1, 10, 20, 0}));

  // F2 in the destination still matches.
  XMSG h;
  h.orig = NETADDR{2, 2432, 10, 0};
  h.dest = NETADDR{1, 10, 20, 0};
  Keys({K_SHIFT_TAB, K_CTRL_Y});
  Type("2:280/5");
  Keys({K_ENTER});
  Type("Bob");
  // F2 is pressed in the destination field, which holds the 1:10/20 set above, and here the typed
  // origin does give way.
  Keys({K_ENTER, K_F2, K_ENTER, K_ENTER});
  ASSERT_EQ(EnterHeader(nullptr, &h, true, 0), HeaderResult::Complete);
  EXPECT_EQ(h.orig, (NETADDR{1, 10, 1, 0}));
}

TEST_F(EnterHeaderTest, PickListsForSenderAndOrigin) {
  // Shift-Tab goes back twice, over the origin to the sender, where Tab opens the list. A choice
  // moves the entry on to the next field, so the next row of keys begins at the origin.
  Keys({K_SHIFT_TAB, K_SHIFT_TAB, K_TAB, K_DOWN, K_ENTER});  // the sender's list: the second name
  Keys({K_TAB, K_DOWN, K_DOWN, K_ENTER});                    // the origin's list: the third address
  Keys({K_ESC});
  EXPECT_EQ(EnterHeader(nullptr, &header, true, 0), HeaderResult::Abandoned);
  EXPECT_STREQ(header.from, "Kelp Alias");
  EXPECT_EQ(header.orig, (NETADDR{1, 10, 1, 0}));
  Keys({K_SHIFT_TAB, K_SHIFT_TAB, K_TAB, K_ESC});
  EXPECT_EQ(EnterHeader(nullptr, &header, true, 0), HeaderResult::Abandoned) << "Esc in a pick list abandons";
}

TEST_F(EnterHeaderTest, FileAttachBitFromTheSubject) {
  Type("Bob");
  Keys({K_ENTER});
  Type("2:280/1");
  Keys({K_ENTER});
  Type("C:\\FILES\\A.ZIP");
  Keys({K_ENTER, K_ENTER});
  // The file selection runs before the entry ends: no such file here, so it
  // says so and the subject is asked again.
  std::string shown;
  HeadlessOnKeyRead([&] { shown += ScreenText(); });
  Keys({K_ENTER, K_ESC});
  ASSERT_EQ(EnterHeader(nullptr, &header, true, 0), HeaderResult::Abandoned);
  EXPECT_TRUE(header.attr & MSGFILE);
  EXPECT_NE(shown.find("No files found!"), std::string::npos);
}

TEST(MatchAkaTest, Table) {
  ResetHeadless();
  StartUpSettings().akaMatching = 1;
  StartUpSettings().akas[0] = NETADDR{2, 280, 5, 0};
  StartUpSettings().akas[1] = NETADDR{2, 2432, 10, 0};
  StartUpSettings().akas[2] = NETADDR{1, 10, 1, 0};
  // Net counts before zone: 2:2432/99 gets the second address although the first is in zone 2 as
  // well. Without a net match the first address of the zone is taken, so 1:5/5 gets 1:10/1. Zone 3
  // has no address here, and the origin stays.
  struct Case {
    NETADDR dest;
    NETADDR orig;
    bool changed;
  } cases[] = {
      {{1, 5, 5, 0}, {1, 10, 1, 0}, true},
      {{2, 2432, 99, 0}, {2, 2432, 10, 0}, true},
      {{2, 99, 1, 0}, {2, 280, 5, 0}, false},  // the first zone match, already the origin
      {{3, 1, 1, 0}, {2, 280, 5, 0}, false},
  };
  for (const Case& c : cases) {
    XMSG h;
    h.orig = settings.akas[0];
    h.dest = c.dest;
    // The result says whether the origin changed, not whether a match was found.
    EXPECT_EQ(MatchAka(&h), c.changed);
    EXPECT_EQ(h.orig, c.orig);
  }
  XMSG h;
  h.dest = NETADDR{1, 5, 5, 0};
  StartUpSettings().akas[1] = NETADDR{};
  StartUpSettings().akas[2] = NETADDR{};
  EXPECT_FALSE(MatchAka(&h)) << "a single address never changes";
  // With two addresses again, one of them in the zone of the destination, only the switch turned
  // off below can make the answer false.
  StartUpSettings().akas[1] = NETADDR{1, 10, 1, 0};
  StartUpSettings().akaMatching = 0;
  EXPECT_FALSE(MatchAka(&h));
}

TEST(EditAttributesTest, KeysAndTheDirectToggle) {
  ResetHeadless();
  XMSG h;
  // Crash is one half of direct, which is crash and hold together. The d adds the missing hold
  // here, and the D further down, with both set, clears both.
  h.attr = MSGCRASH;
  std::string menuRow;
  HeadlessOnKeyRead([&] { menuRow = ScreenRowText(19); });
  for (int k : {'d', 'p', 'K'}) HeadlessPushKey(k);
  HeadlessPushKey(K_ENTER);
  EXPECT_EQ(EditAttributes(&h), 0);
  EXPECT_EQ(h.attr, MSGCRASH | MSGHOLD | MSGPRIVATE | MSGKILL);
  EXPECT_EQ(menuRow.substr(1, 10), " [D]irect ");
  // Crash with hold shows as Dir, not as two marks. The marks take 13 characters at the right end
  // of a field of 40, so 27 blanks come first.
  EXPECT_EQ(ScreenRowText(0).substr(39, 40), std::string(40 - 13, ' ') + "Dir Pvt Kill ");

  for (int k : {'D', 'x', '1'}) HeadlessPushKey(k);  // other keys are ignored
  HeadlessPushKey(K_UP);
  EXPECT_EQ(EditAttributes(&h), EDIT_UP);
  EXPECT_EQ(h.attr, MSGPRIVATE | MSGKILL);
  HeadlessPushKey(K_SHIFT_TAB);
  EXPECT_EQ(EditAttributes(&h), EDIT_SHIFT_TAB);
  HeadlessPushKey(K_ESC);
  EXPECT_EQ(EditAttributes(&h), EDIT_ESC);

  // Asked to leave the program (a hang-up): the menu ends as Esc ends it.
  RequestLeave(SIGHUP);
  // No key is queued: the pending request alone has to end the menu.
  EXPECT_EQ(EditAttributes(&h), EDIT_ESC);
  EXPECT_EQ(h.attr, MSGPRIVATE | MSGKILL);
  ResetHeadless();
}

}  // namespace

namespace {

// Lookups in the Version 7 nodelist that a real compiler made.
struct NodelistHeaderTest : EnterHeaderTest {
  // This override replaces the SetUp of the base, so it is called by name; otherwise the names,
  // addresses, header and hook would be missing.
  void SetUp() override {
    EnterHeaderTest::SetUp();
    StartUpSettings().nodelistDir = TestData("nodelist/v7");
  }
};

TEST_F(NodelistHeaderTest, NameOrAddressAsAddresseeIsLookedUp) {
  struct Case {
    const char* typed;
    const char* to;
    NETADDR dest;
  } cases[] = {
      {"John Public", "John Public", {2, 280, 5, 0}},
      {"2:280/5.1", "Mary Public", {2, 280, 5, 1}},
  };
  for (const Case& c : cases) {
    XMSG h = header;
    std::string list;
    HeadlessOnKeyRead([&] {
      if (ScreenRowText(24).rfind("Use arrow keys to move, <ENTER> to select..", 0) == 0) list = ScreenText();
    });
    HeadlessPushText(c.typed);
    Keys({K_ENTER, K_ENTER});  // the addressee, the choice in the list
    // Were the destination asked after all, this text would land in the address field.
    HeadlessPushText("Subject");
    Keys({K_ENTER, K_ENTER});  // the destination was skipped
    ASSERT_EQ(EnterHeader(nullptr, &h, true, 0), HeaderResult::Complete) << c.typed;
    EXPECT_STREQ(h.to, c.to);
    EXPECT_EQ(h.dest, c.dest);
    EXPECT_STREQ(h.subj, "Subject");
    EXPECT_NE(list.find(c.to), std::string::npos) << "the match is shown in the list even when alone";
  }
}

TEST_F(NodelistHeaderTest, F2LooksUpTheNameJustTyped) {
  strcpy(header.to, "Somebody");
  header.dest = NETADDR{2, 280, 99, 0};
  std::string list;
  HeadlessOnKeyRead([&] {
    if (ScreenRowText(24).rfind("Use arrow keys to move, <ENTER> to select..", 0) == 0) list = ScreenText();
  });
  Keys({K_CTRL_Y});
  HeadlessPushText("John Public");
  // Unlike Enter on the addressee, F2 leads on to the destination field, so one more Enter is
  // needed than in the test above.
  Keys({K_F2, K_ENTER});  // the lookup, the choice in the list
  Keys({K_ENTER});        // the destination the choice filled in
  HeadlessPushText("Hello");
  Keys({K_ENTER, K_ENTER});
  ASSERT_EQ(EnterHeader(nullptr, &header, true, 0), HeaderResult::Complete);
  EXPECT_NE(list.find("John Public"), std::string::npos);
  EXPECT_STREQ(header.to, "John Public");
  EXPECT_EQ(header.dest, (NETADDR{2, 280, 5, 0}));
  EXPECT_STREQ(header.subj, "Hello");
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
}

TEST_F(NodelistHeaderTest, ANameTypedBeforeLeavingWithUpIsStillLookedUp) {
  // The destination belongs to the old name, which the nodelist knows.
  strcpy(header.to, "John Public");
  // After the way back the field opens with Nobody already in it. Compared with that, the name
  // would seem unchanged, and this known address would let the destination be skipped without a
  // lookup.
  header.dest = NETADDR{2, 280, 5, 0};
  Keys({K_CTRL_Y});
  HeadlessPushText("Nobody");
  Keys({K_UP, K_ENTER});  // to the origin and back: the field holds Nobody
  Keys({K_ENTER, K_ESC});
  std::string row5;
  HeadlessOnKeyRead([&] {
    if (ScreenRowText(24).rfind("Type address to send to..", 0) == 0) row5 = ScreenRowText(5);
  });
  EXPECT_EQ(EnterHeader(nullptr, &header, true, 0), HeaderResult::Abandoned);
  EXPECT_STREQ(header.to, "Nobody");
  EXPECT_EQ(row5.substr(0, 15), "Unknown address") << "looked up, and on to the destination";
}

TEST_F(NodelistHeaderTest, KnownDestinationSkipsTheAddressField) {
  strcpy(header.to, "John Public");
  header.dest = NETADDR{2, 280, 5, 0};
  Keys({K_ENTER});  // addressee unchanged: the nodelist knows the address
  HeadlessPushText("Again");
  Keys({K_ENTER, K_ENTER});
  ASSERT_EQ(EnterHeader(nullptr, &header, true, 0), HeaderResult::Complete);
  EXPECT_STREQ(header.subj, "Again");
  // The noted 30 characters include the blanks after the hint, so the literal is padded to match.
  // A shorter one would differ from every hint, and the check could not fail.
  for (const std::string& h : hints) EXPECT_NE(h, "Type address to send to..     ");

  XMSG unknown;
  strcpy(unknown.to, "Somebody");
  // The nodelist does not know this address, so having a destination beforehand is not enough to
  // skip the field.
  unknown.dest = NETADDR{2, 280, 99, 0};
  Keys({K_ENTER, K_ESC});
  std::string row5;
  HeadlessOnKeyRead([&] { row5 = ScreenRowText(5); });
  EXPECT_EQ(EnterHeader(nullptr, &unknown, true, 0), HeaderResult::Abandoned);
  EXPECT_EQ(row5.substr(0, 15), "Unknown address");
}

}  // namespace
