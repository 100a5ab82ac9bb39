// Forward and search on mail of many charsets: the area that crashmail tossed
// with CP866, Latin-1, KOI8-R, CP1251 and UTF-8 messages, on nodes of another
// code page, under a UTF-8 and a C locale.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/headless.h"
#include "message/message.h"
#include "compose/compose.h"
#include "screen/screen.h"
#include "startup/startup.h"
#include "support/load_support.h"
#include "tools/tools.h"

namespace {

// The forward's header entry, as the dispatcher hands it in.
std::unique_ptr<XMSG> NewHeader(MSGA* handle, Area* area) { return BuildHeader(TestRun(), handle, nullptr, MODE_NEW, area, 0); }

std::string Local(const std::string& utf8) {
  int lost = 0;
  std::string local = ConvertToLocal(utf8, "UTF-8", &lost);
  EXPECT_EQ(lost, 0) << utf8;
  return local;
}

struct CharsetTools : ::testing::Test {
  TempDir dir;
  std::string terminal;
  Area* mixed = nullptr;
  Area* out = nullptr;
  void SetUp() override {
    ResetHeadless();
    terminal = TerminalCharset();
    MINF minf;
    minf.def_zone = 2;
    MsgOpenApi(&minf);
    StartUpSettings().names[0].name = "Kelpo User";
    StartUpSettings().akas[0] = {2, 250, 100, 0};
    AreaTexts = AreaTextsRecord{};
    TestRun().search = SearchState{};
    StartUpSettings().areas = AreaList{};
    CopyTestData("charset/msg", dir / "mixed");
    mixed = AddArea(StartUpSettings().areas, std::make_unique<Area>(MakeArea(dir / "mixed", MSGTYPE_SDM | MSGTYPE_ECHO,
                                                                    AREA_ECHOMAIL)));
    mixed->tag = "CHARSET.ECHO";
    out = AddArea(StartUpSettings().areas,
                  std::make_unique<Area>(MakeArea(dir / "out", MSGTYPE_SQUISH, AREA_ECHOMAIL)));
    out->tag = "OUT";
  }
  void TearDown() override {
    StartUpSettings().areas = AreaList{};
    ResetLocalCodepage();
    SetTerminalCharset(terminal);
  }
  MSGA* Open(Area* a) { return MsgOpenArea(a->path.c_str(), MSGAREA_CRIFNEC, a->baseType); }
  // The messages a search of all of AREA (open as HANDLE) for the local TEXT
  // in the subject or the body shows, in turn.
  std::vector<dword> SearchHits(MSGA* handle, Area* area, const std::string& text, bool subject) {
    TestRun().search = SearchState{};
    TestRun().search.allMessages = true;
    TestRun().search.lines[0] = SearchLine{text, false, false, subject, !subject};
    std::vector<dword> hits;
    HitViewer viewer = [&](MessageText*, Area*, MSGA* h) {
      hits.push_back(h->cur_msg);
      return HitResult::GoOn;
    };
    HeadlessOnKeyRead([] {
      if (HeadlessKeysLeft() == 0) HeadlessPushKey(K_ESC);
    });
    HeadlessPushKey(K_CTRL_ENTER);
    TextSearch(TestRun(), handle, area, 0, viewer);
    HeadlessOnKeyRead(nullptr);
    return hits;
  }
};

// The stored text of message N as a peer reads it: decoded from the charset
// its CHRS kludge names.
struct Decoded {
  std::string chrs, from, to, subject, body;
};
Decoded ReadAsPeer(MSGA* h, dword n) {
  Decoded d;
  MSGH* m = MsgOpenMsg(h, MOPEN_READ, n);
  if (!m) return d;
  XMSG x;
  std::string body((size_t)MsgGetTextLen(m), '\0'), control((size_t)MsgGetCtrlLen(m), '\0');
  MsgReadMsg(m, &x, 0, (dword)body.size(), body.data(), (dword)control.size(), control.data());
  MsgCloseMsg(m);
  body.resize(strnlen(body.data(), body.size()));
  d.chrs = CharsetKludge(control.c_str(), strnlen(control.data(), control.size()));
  std::string from = CharsetFromKludge(d.chrs.c_str());
  d.from = ConvertToUtf8(std::string(x.from, strnlen(x.from, sizeof x.from)), from);
  d.to = ConvertToUtf8(std::string(x.to, strnlen(x.to, sizeof x.to)), from);
  d.subject = ConvertToUtf8(std::string(x.subj, strnlen(x.subj, sizeof x.subj)), from);
  d.body = ConvertToUtf8(body, from);
  return d;
}

TEST_F(CharsetTools, AForwardKeepsEveryCharacterAndSaysItsCharset) {
  struct Case {
    const char* codepage;
    dword msgn;
    const char* chrs;  // of the forward
    const char* from;  // the original sender, in the note
    const char* line;  // the original's first line
  } cases[] = {
      {"CP866", 2, "CP866 2", "Иван Петров", "Привет всем! Нет, это не шутка.\rНН Н - буква Н"},
      {"CP866", 4, "CP866 2", "Пётр Сидоров", "Съешь же ещё этих мягких французских булок, да выпей чаю."},
      // CP866 lacks the accented letters: the forward goes out in UTF-8.
      {"CP866", 3, "UTF-8 4", "René Müller", "Ça va? Größe, naïve, façade.\rDéjà vu."},
      {"CP866", 5, "UTF-8 4", "Zoë Ångström", "Grüße — Привет — 日本語 — Ελληνικά."},
      {"KOI8-R", 2, "KOI8-R 2", "Иван Петров", "НН Н - буква Н часто встречается."},
      {"KOI8-R", 8, "KOI8-R 2", "Дмитрий", "Текст в CP1251: Эхо."},
      {"ISO-8859-1", 3, "LATIN-1 2", "René Müller", "Ça va? Größe, naïve, façade."},
      {"ISO-8859-1", 2, "UTF-8 4", "Иван Петров", "Привет всем!"},
  };
  for (const char* locale : {"UTF-8", "ANSI_X3.4-1968"}) {
    SetTerminalCharset(locale);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(locale) + " " + c.codepage + " " + std::to_string(c.msgn));
      ASSERT_TRUE(SetLocalCodepage(c.codepage));
      MSGA* a = Open(mixed);
      ASSERT_NE(a, nullptr);
      MsgCloseMsg(MsgOpenMsg(a, MOPEN_READ, c.msgn));
      HeadlessPushKey('f');
      // The addressee is typed in the local code page.
      const std::string to = std::strcmp(c.codepage, "ISO-8859-1") == 0 ? "Zoë" : "Пётр";
      HeadlessPushText(Local(to).c_str());
      HeadlessPushKey(K_ENTER);
      HeadlessPushText("Have a look");
      HeadlessPushKey(K_ENTER);
      HeadlessPushKey(K_ENTER);
      MSGKEY key;
      {
        MSGH* m = MsgOpenMsg(a, MOPEN_READ, c.msgn);
        ASSERT_NE(m, nullptr);
        std::string control(MsgGetCtrlLen(m), '\0');
        XMSG x;
        MsgReadMsg(m, &x, 0, 0, nullptr, (dword)control.size(), control.data());
        MsgCloseMsg(m);
        MsgMakeKey(a, c.msgn, &x, control.data(), (dword)control.size(), &key);
      }
      MoveCopyForward(TestRun(), a, mixed, key, [&](const char*) { return out; }, NewHeader);
      EXPECT_EQ(HeadlessKeysLeft(), 0u);
      MsgCloseArea(a);
      MSGA* o = Open(out);
      ASSERT_NE(o, nullptr);
      Decoded d = ReadAsPeer(o, o->high_msg);
      EXPECT_EQ(d.chrs, c.chrs);
      EXPECT_EQ(d.to, to);
      EXPECT_EQ(d.subject, "Have a look");
      EXPECT_NE(d.body.find(std::string("Original was from ") + c.from + " to "), std::string::npos) << d.body;
      EXPECT_NE(d.body.find(c.line), std::string::npos) << d.body;
      EXPECT_EQ(d.body.find("CHRS"), std::string::npos) << "no stale label in the text";
      // Kelpo reads it back the same way.
      MessagePtr m = LoadMessage(o->high_msg, o, true, out, 80);
      ASSERT_NE(m, nullptr);
      EXPECT_STREQ(m->charsetLabel, c.chrs);
      MsgCloseArea(o);
    }
  }
}

TEST_F(CharsetTools, SearchFindsEachMessageInItsOwnCharsetFoldedAsShown) {
  struct Case {
    const char* codepage;
    const char* text;
    bool subject;  // else the body
    std::vector<dword> hits;
  } cases[] = {
      // CP866 itself and UTF-8 (10 also holds bad sequences), body and subject
      {"CP866", "привет", false, {2, 5, 10}},
      {"CP866", "ПРИВЕТ", true, {2, 5}},
      {"CP866", "булок", false, {4}},        // KOI8-R
      {"CP866", "ёЖ", true, {4}},             // KOI8-R, ё folded
      {"CP866", "эхо", false, {8}},           // CP1251
      {"CP866", "наташа", false, {7}},        // unlabelled
      {"CP866", "нина", false, {6}},          // +7_FIDO
      {"KOI8-R", "привет", false, {2, 5, 10}},
      {"KOI8-R", "НАУКА", false, {9}},        // CODEPAGE: 866
      {"ISO-8859-1", "GRÖSSE", false, {}},
      {"ISO-8859-1", "größe", false, {3}},    // Latin-1
      {"ISO-8859-1", "GRÜ", false, {5}},      // UTF-8
  };
  for (const char* locale : {"UTF-8", "ANSI_X3.4-1968"}) {
    SetTerminalCharset(locale);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(locale) + " " + c.codepage + " " + c.text);
      ASSERT_TRUE(SetLocalCodepage(c.codepage));
      MSGA* a = Open(mixed);
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(SearchHits(a, mixed, Local(c.text), c.subject), c.hits);
      MsgCloseArea(a);
    }
  }
}

// Text of another 8-bit charset is searched where it lies, through a table
// from its bytes to the local ones; what it finds must be what the reader
// shows. Each case is checked against the messages as LoadMessage gives
// them, and against the hits a user expects.
TEST_F(CharsetTools, ACp866SearchFindsWhatTheReaderShowsInEachLabelledCharset) {
  ASSERT_TRUE(SetLocalCodepage("CP866"));
  auto in = [](const char* utf8, const char* charset) {
    std::string out;
    EXPECT_TRUE(ConvertFromUtf8(utf8, charset, &out)) << utf8;
    return out;
  };
  struct Stored8 {
    std::string chrs, subject, body;
  } stored[] = {
      {"CP866 2", in("Новости", "CP866"), in("Привет, мир! QuickSilver\r", "CP866")},
      {"UTF-8 4", "ПРИВЕТ всем", "Ещё раз привет\r"},
      // Written in CP866 but labelled CP437: the reader shows accented
      // letters and symbols that CP866 lacks, as '?'.
      {"CP437 2", "Mislabelled", in("привет", "CP866") + " \xB0\xB1\xB2 quicksilver\r"},
      {"CP437 2", in("Straße", "CP437"), in("Grüße aus der Straße\r", "CP437")},
      {"KOI8-R 2", in("Ёлка", "KOI8-R"), in("привет из КОИ\r", "KOI8-R")},
  };
  std::vector<StoredMessage> messages;
  for (const Stored8& m : stored) {
    messages.push_back(Stored("All", m.body, "\x01" "CHRS: " + m.chrs));
    snprintf(messages.back().header.subj, sizeof messages.back().header.subj, "%s", m.subject.c_str());
  }
  Area* labelled = AddArea(StartUpSettings().areas, std::make_unique<Area>(MakeArea(dir / "labelled", MSGTYPE_SQUISH, AREA_ECHOMAIL)));
  labelled->tag = "LABELLED";
  ASSERT_TRUE(WriteBase(labelled->path, messages));

  struct Case {
    const char* text;  // UTF-8
    bool subject;      // else the body
    std::vector<dword> hits;
  } cases[] = {
      {"привет", false, {1, 2, 5}},
      {"ПРИВЕТ", true, {2}},
      {"ёлка", true, {5}},
      {"░▒▓ QUICK", false, {3}},
      {"quicksilver", false, {1, 3}},
      {"stra?e", false, {4}},
      {"STRA?E", true, {4}},
  };
  MSGA* a = Open(labelled);
  ASSERT_NE(a, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = Local(c.text);
    // What the reader shows: the hits a search must have.
    std::vector<dword> shown;
    for (dword n = 1; n <= a->num_msg; ++n) {
      LoadReport report;
      MessagePtr m = LoadMessage(n, a, true, labelled, 200, &report);
      ASSERT_NE(m, nullptr);
      std::string seen = m->header.subj;
      if (!c.subject) {
        seen.clear();
        for (Line* l = m->lines; l; l = l->next) seen += std::string(l->text) + "\n";
      }
      std::string foldedSeen, foldedText;
      for (char ch : seen) foldedSeen += (char)FoldCase((uint8_t)ch);
      for (char ch : text) foldedText += (char)FoldCase((uint8_t)ch);
      if (foldedSeen.find(foldedText) != std::string::npos) shown.push_back(n);
    }
    EXPECT_EQ(shown, c.hits);
    EXPECT_EQ(SearchHits(a, labelled, text, c.subject), c.hits);
  }
  MsgCloseArea(a);
}

}  // namespace
