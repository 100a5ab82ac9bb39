// Loading mail written in other charsets: the area of CP866, Latin-1, KOI8-R,
// CP1251 and UTF-8 messages that crashmail tossed from a packet, read into
// the local code page; the stored files never change.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "message/message.h"
#include "support/load_support.h"

namespace {

// Local text as UTF-8, so that expectations read as what the user sees.
std::string Shown(const char* local) {
  std::string out;
  EXPECT_TRUE(ConvertFromLocal(local, "UTF-8", &out)) << local;
  return out;
}

class MessageCharset : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    CopyTestData("charset/msg", dir / "charset");
    path = dir / "charset";
    area = MakeArea(path, MSGTYPE_SDM, AREA_ECHOMAIL);
  }
  void TearDown() override {
    if (handle) MsgCloseArea(handle);
    ResetLocalCodepage();
  }
  MessageText* Load(dword n) {
    if (!handle) handle = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, MSGTYPE_SDM);
    EXPECT_TRUE(handle);
    return handle ? LoadMessage(n, handle, true, nullptr, 80) : nullptr;
  }
  std::string BodyLine(MessageText* m, int index) {
    int i = 0;
    for (Line* l = m->lines; l; l = l->next)
      if (!(l->lineFlags & LINE_KLUDGE) && i++ == index) return Shown(l->text);
    return "";
  }
  std::map<std::string, std::string> Files() {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(path))
      files[e.path().filename()] = ReadFile(e.path());
    return files;
  }
  TempDir dir;
  std::string path;
  Area area;
  MSGA* handle = nullptr;
};

TEST_F(MessageCharset, EachLabelledMessageReadsIntoTheLocalCodepage) {
  struct Case {
    const char* codepage;
    dword msgn;
    const char* label;
    const char* from;
    const char* subject;
    const char* line;
  } cases[] = {
      {"CP866", 2, "CP866 2", "Иван Петров", "Привет из Москвы", "Привет всем! Нет, это не шутка."},
      {"CP866", 3, "LATIN-1 2", "Ren? M?ller", "Caf? ? Paris", "?a va? Gr??e, na?ve, fa?ade."},
      {"ISO-8859-1", 3, "LATIN-1 2", "René Müller", "Café à Paris", "Ça va? Größe, naïve, façade."},
      {"CP866", 4, "KOI8-R 2", "Пётр Сидоров", "Ёлка и ёж",
       "Съешь же ещё этих мягких французских булок, да выпей чаю."},
      {"KOI8-R", 4, "KOI8-R 2", "Пётр Сидоров", "Ёлка и ёж",
       "Съешь же ещё этих мягких французских булок, да выпей чаю."},
      {"CP866", 5, "UTF-8 4", "Zo? ?ngstr?m", "Gr??e и привет", "Gr??e ? Привет ? ??? ? ????????."},
      {"ISO-8859-15", 5, "UTF-8 4", "Zoë Ångström", "Grüße ? ??????", "Grüße ? ?????? ? ??? ? ????????."},
      {"CP866", 6, "+7_FIDO 1", "Сергей", "Старая метка", "Метка +7_FIDO 1: Нина."},
      {"CP866", 7, "", "Ольга", "Без метки", "Письмо без CHRS: Наташа."},
      {"KOI8-R", 8, "CP1251 2", "Дмитрий", "Windows-1251", "Текст в CP1251: Эхо."},
      {"CP866", 9, "866", "Борис", "Старый CODEPAGE", "Кодовая страница 866: Наука."},
      // A bad sequence costs one '?' per byte and never the next character.
      {"CP866", 10, "UTF-8 4", "Test", "Broken UTF-8", "Bad: ?( ok ?? end"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetLocalCodepage(c.codepage));
    MessageText* m = Load(c.msgn);
    ASSERT_TRUE(m) << c.msgn;
    EXPECT_STREQ(m->charsetLabel, c.label) << c.msgn;
    EXPECT_EQ(Shown(m->header.from), c.from) << c.codepage << " " << c.msgn;
    EXPECT_EQ(Shown(m->header.subj), c.subject) << c.codepage << " " << c.msgn;
    EXPECT_EQ(BodyLine(m, 0), c.line) << c.codepage << " " << c.msgn;
    FreeMessage(m);
  }
}

// A held text with the characters the local code page lacks put back over
// their '?', as a Unicode screen shows it.
std::string Seen(const char* local, const std::vector<KeptChar>& kept, size_t start = 0) {
  std::u32string chars;
  for (const char* p = local; *p; p++) chars += (char32_t)LocalGlyph((uint8_t)*p);
  for (const KeptChar& k : kept)
    if (k.at >= start && k.at - start < chars.size()) chars[k.at - start] = k.codepoint;
  std::string out;
  for (char32_t c : chars) {
    if (c < 0x80) {
      out += (char)c;
    } else if (c < 0x800) {
      out += (char)(0xC0 | (c >> 6));
      out += (char)(0x80 | (c & 0x3F));
    } else {
      out += (char)(0xE0 | (c >> 12));
      out += (char)(0x80 | ((c >> 6) & 0x3F));
      out += (char)(0x80 | (c & 0x3F));
    }
  }
  return out;
}

TEST_F(MessageCharset, HeldTextStaysLocalWhileWhatItLacksIsKeptForTheScreen) {
  ASSERT_TRUE(SetLocalCodepage("CP866"));
  struct Case {
    dword msgn;
    const char* from;
    const char* subject;
    const char* line;
  } cases[] = {
      {3, "René Müller", "Café à Paris", "Ça va? Größe, naïve, façade."},
      // Double-width letters are kept too (the screen leaves them '?').
      {5, "Zoë Ångström", "Grüße и привет", "Grüße — Привет — 日本語 — Ελληνικά."},
      // Malformed bytes are no characters: nothing is kept for them.
      {10, "Test", "Broken UTF-8", "Bad: ?( ok ?? end"},
  };
  for (const Case& c : cases) {
    MessageText* m = Load(c.msgn);
    ASSERT_TRUE(m);
    EXPECT_EQ(Seen(m->header.from, m->kept.from), c.from) << c.msgn;
    EXPECT_EQ(Seen(m->header.subj, m->kept.subject), c.subject) << c.msgn;
    Line* first = m->lines;
    while (first && (first->lineFlags & LINE_KLUDGE)) first = first->next;
    ASSERT_TRUE(first);
    EXPECT_EQ(Seen(first->text, m->kept.body, (size_t)(first->text - m->body)), c.line) << c.msgn;
    // What the algorithms work on is still the code page's text.
    if (c.msgn == 3) {
      EXPECT_EQ(Shown(first->text), "?a va? Gr??e, na?ve, fa?ade.");
    }
    FreeMessage(m);
  }
}

TEST_F(MessageCharset, TheAreaCharsetIsBelievedOverTheKludgeAndIbmpcIsAsConfigured) {
  ASSERT_TRUE(SetLocalCodepage("KOI8-R"));
  // Unlabelled CP866 mail reads as the local code page until IBMPC_CODEPAGE
  // says what such mail is.
  MessageText* m = Load(7);
  ASSERT_TRUE(m);
  EXPECT_NE(BodyLine(m, 0), "Письмо без CHRS: Наташа.");
  FreeMessage(m);
  ASSERT_TRUE(SetIbmpcCharset("CP866"));
  m = Load(7);
  ASSERT_TRUE(m);
  EXPECT_EQ(BodyLine(m, 0), "Письмо без CHRS: Наташа.");
  EXPECT_STREQ(m->charset, "CP866");
  FreeMessage(m);
  EXPECT_EQ(CharsetFromKludge("IBMPC 2"), "CP866");

  // An area recoded by its tosser: CP866 text under an old KOI8-R label.
  settings.areaCodepages["CHARSET.ECHO"] = "CP866";
  area.tag = "charset.echo";
  if (!handle) handle = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, MSGTYPE_SDM);
  m = LoadMessage(4, handle, true, &area, 80);
  ASSERT_TRUE(m);
  EXPECT_STREQ(m->charsetLabel, "KOI8-R 2");
  EXPECT_STREQ(m->charset, "CP866");
  FreeMessage(m);
  m = LoadMessage(2, handle, true, &area, 80);
  ASSERT_TRUE(m);
  EXPECT_EQ(BodyLine(m, 0), "Привет всем! Нет, это не шутка.");
  FreeMessage(m);
  settings.areaCodepages.clear();
}

TEST_F(MessageCharset, ReadingChangesNoStoredByte) {
  std::map<std::string, std::string> before = Files();
  for (const char* codepage : {"CP866", "ISO-8859-1", "KOI8-R"}) {
    ASSERT_TRUE(SetLocalCodepage(codepage));
    for (dword n = 2; n <= 10; n++) FreeMessage(Load(n));
  }
  if (handle) MsgCloseArea(handle);
  handle = nullptr;
  EXPECT_EQ(Files(), before);
}

TEST_F(MessageCharset, CapitalEnOfCyrillicDosPagesIsNoSoftLineEnd) {
  // "НН Н - буква Н ..." is 0x8D three times in CP866.
  ASSERT_TRUE(SetLocalCodepage("CP866"));
  MessageText* m = Load(2);
  ASSERT_TRUE(m);
  EXPECT_EQ(BodyLine(m, 1), "НН Н - буква Н часто встречается.");
  FreeMessage(m);
  // Read into KOI8-R, the same letters are there as KOI8-R's own.
  ASSERT_TRUE(SetLocalCodepage("KOI8-R"));
  m = Load(2);
  ASSERT_TRUE(m);
  EXPECT_EQ(BodyLine(m, 1), "НН Н - буква Н часто встречается.");
  FreeMessage(m);
}

TEST_F(MessageCharset, WithoutCodepageTheStoredBytesShowAsToday) {
  MessageText* m = Load(4);  // KOI8-R, labelled
  ASSERT_TRUE(m);
  EXPECT_STREQ(m->charset, "KOI8-R");
  EXPECT_STREQ(m->header.from, "\xF0\xA3\xD4\xD2 \xF3\xC9\xC4\xCF\xD2\xCF\xD7");
  FreeMessage(m);
  m = Load(2);  // CP866: soft line ends are dropped as before, letters and all
  ASSERT_TRUE(m);
  for (Line* l = m->lines; l; l = l->next) EXPECT_EQ(std::strchr(l->text, '\x8d'), nullptr);
  FreeMessage(m);
}

TEST_F(MessageCharset, NamesInAnyCharsetAndCaseAreTheUsers) {
  ASSERT_TRUE(SetLocalCodepage("CP866"));
  int lost = 0;
  // The configured name in lower case; messages 3 (Latin-1, "Ivan Petrov")
  // and 4 (KOI8-R, "Иван Петров") are to the user in two spellings.
  settings.names[0].name = ConvertToLocal("иван петров", "UTF-8", &lost);
  settings.names[1].name = "IVAN PETROV";
  settings.akas[0] = NETADDR{2, 250, 100, 0};
  handle = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, MSGTYPE_SDM);
  ASSERT_TRUE(handle);
  for (dword n : {3u, 4u, 5u}) {
    MessageText* m = LoadMessage(n, handle, true, &area, 80);
    ASSERT_TRUE(m);
    EXPECT_EQ((m->textFlags & TEXT_TOUSER) != 0, n != 5) << n;
    FreeMessage(m);
  }
}

}  // namespace
