// Replies on a CODEPAGE CP866 node to mail written in other charsets, with a
// real editor child working in UTF-8: the exchange file is UTF-8, the reply is
// stored in CP866 with its CHRS kludge and reads back exactly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "compose/compose.h"
#include "message/message.h"
#include "screen/screen.h"
#include "support/load_support.h"
#include "support/test_support.h"

namespace {

std::string Cp866(const std::string& utf8) {
  int lost = 0;
  std::string local = ConvertToLocal(utf8, "UTF-8", &lost);
  EXPECT_EQ(lost, 0) << utf8;
  return local;
}

struct ComposeCharset : ::testing::Test {
  TempDir dir;
  std::string terminal;
  Area area;
  MSGA* handle = nullptr;
  void SetUp() override {
    ResetHeadless();
    terminal = TerminalCharset();
    SetTerminalCharset("UTF-8");
    ASSERT_TRUE(SetLocalCodepage("CP866"));
    MINF minf;
    minf.def_zone = 2;
    MsgOpenApi(&minf);
    StartUpSettings().homeDir = dir.path;
    StartUpSettings().names[0].name = Cp866("Ольга Сидорова");
    StartUpSettings().akas[0] = NETADDR{2, 250, 100, 0};
    TestRun().currentNameIndex = 0;
    TestRun().currentAkaIndex = 0;
    AreaTexts = AreaTextsRecord{};
    AreaTexts.repHello = "Hi %ffrom!";
    AreaTexts.origin = "Kelpo test node";
    // The editor keeps what it was given and puts a line typed in UTF-8
    // (with Н, byte 0x8D in CP866) in front of it.
    std::string script = dir / "editor.sh";
    WriteFile(script, "#!/bin/sh\ncp \"$1\" \"" + dir.path +
                          "/given\"\n{ printf '\\357\\273\\277Ответ: да, Нина.\\n'; cat \"$1\"; } > \"$1.new\" && "
                          "mv \"$1.new\" \"$1\"\n");
    chmod(script.c_str(), 0755);
    StartUpSettings().editor = script;
    CopyTestData("charset/msg", dir / "mixed");
    area = MakeArea(dir / "mixed", MSGTYPE_SDM, AREA_ECHOMAIL);
    handle = MsgOpenArea(area.path.c_str(), MSGAREA_NORMAL, MSGTYPE_SDM);
    ASSERT_NE(handle, nullptr);
  }
  void TearDown() override {
    if (handle) MsgCloseArea(handle);
    ResetLocalCodepage();
    SetTerminalCharset(terminal);
  }
  // Replies to message N as built; returns what is stored.
  MessagePtr Reply(dword n) {
    MessagePtr original = LoadMessage(n, handle, true, &area, 80);
    EXPECT_NE(original, nullptr);
    if (!original) return nullptr;
    for (int k = 0; k < 3; k++) HeadlessPushKey(K_ENTER);  // the header as built
    dword before = handle->high_msg;
    ComposeMessage(TestRun(), original.get(), &area, handle, MODE_REPLY, original->uid, nullptr);
    EXPECT_EQ(handle->high_msg, before + 1);
    return LoadMessage(handle->high_msg, handle, true, nullptr, 80);
  }
  std::string Given() { return ReadFile(dir / "given"); }
  // Message N as stored.
  void Stored(dword n, XMSG* header, std::string* body, std::string* control) {
    MSGH* msg = MsgOpenMsg(handle, MOPEN_READ, n);
    ASSERT_NE(msg, nullptr);
    body->assign((size_t)MsgGetTextLen(msg), '\0');
    control->assign((size_t)MsgGetCtrlLen(msg), '\0');
    MsgReadMsg(msg, header, 0, (dword)body->size(), body->data(), (dword)control->size(), control->data());
    MsgCloseMsg(msg);
  }
};

TEST_F(ComposeCharset, ReplyToCp866MailIsStoredInCp866WithItsChrs) {
  MessagePtr reply = Reply(2);
  ASSERT_NE(reply, nullptr);
  // The editor saw UTF-8.
  EXPECT_EQ(Given().rfind("Hi Иван!\n\n", 0), 0u) << Given();
  EXPECT_NE(Given().find("ИП> Привет всем! Нет, это не шутка."), std::string::npos) << Given();
  EXPECT_STREQ(reply->charsetLabel, "CP866 2");
  EXPECT_STREQ(reply->header.to, Cp866("Иван Петров").c_str());
  EXPECT_STREQ(reply->header.from, Cp866("Ольга Сидорова").c_str());
  ASSERT_NE(reply->lines, nullptr);
  bool typed = false, quoted = false;
  for (Line* l = reply->lines; l; l = l->next) {
    typed |= std::string(l->text) == Cp866("Ответ: да, Нина.");
    quoted |= std::string(l->text).find(Cp866("> Привет всем! Нет, это не шутка.")) != std::string::npos;
  }
  EXPECT_TRUE(typed) << "the byte-order mark is dropped and Н (0x8D) kept";
  EXPECT_TRUE(quoted);
  // The stored bytes themselves.
  XMSG header;
  std::string body, control;
  ASSERT_NO_FATAL_FAILURE(Stored(handle->high_msg, &header, &body, &control));
  EXPECT_NE(control.find("\x01" "CHRS: CP866 2"), std::string::npos) << control;
  EXPECT_EQ(body.rfind(Cp866("Ответ: да, Нина.") + "\r", 0), 0u) << body;
}

TEST_F(ComposeCharset, RepliesToKoi8rAndUtf8MailAreStoredInTheLocalCodepage) {
  for (dword n : {4u, 5u}) {
    MessagePtr reply = Reply(n);
    ASSERT_NE(reply, nullptr) << n;
    EXPECT_STREQ(reply->charsetLabel, "CP866 2") << n;
    EXPECT_STREQ(reply->charset, "CP866") << n;
  }
  // The quote of the UTF-8 message carries every character, also those
  // CP866 lacks (held as '?'), in the greeting and the initials too; the
  // answer to the question about them was no.
  EXPECT_NE(Given().find("Hi Zoë!\n"), std::string::npos) << Given();
  EXPECT_NE(Given().find("ZÅ> Grüße — Привет — 日本語 — Ελληνικά."), std::string::npos) << Given();
}

TEST_F(ComposeCharset, ChangeKeepsTheMessagesOwnCharset) {
  auto stored = [this](dword n, XMSG* header, std::string* body, std::string* control) {
    ASSERT_NO_FATAL_FAILURE(Stored(n, header, body, control));
  };
  // UTF-8 mail, text changed: stored in UTF-8 again, every character of it
  // kept, also those CP866 lacks (held as '?', given to the editor whole);
  // the sender's name, which CP866 holds as "Zo? ?ngstr?m", keeps its letters.
  MessagePtr message = LoadMessage(5, handle, true, &area, 80);
  ASSERT_NE(message, nullptr);
  for (int k : {(int)'y', K_ENTER, K_ENTER, K_ENTER}) HeadlessPushKey(k);
  ChangeMessage(TestRun(), message.get(), &area, handle, true);
  XMSG header;
  std::string body, control;
  stored(5, &header, &body, &control);
  EXPECT_STREQ(header.from, "Zoë Ångström");
  EXPECT_STREQ(header.subj, "Grüße и привет");
  EXPECT_EQ(body.rfind("Ответ: да, Нина.\rGrüße — Привет — 日本語 — Ελληνικά.\r", 0), 0u) << body;
  EXPECT_NE(control.find("\x01" "CHRS: UTF-8 4"), std::string::npos) << control;

  // KOI8-R mail, addressee typed anew: stored in KOI8-R.
  message = LoadMessage(4, handle, true, &area, 80);
  ASSERT_NE(message, nullptr);
  HeadlessPushKey('y');
  HeadlessPushKey(K_CTRL_Y);
  HeadlessPushText(Cp866("Пётр").c_str());
  for (int k : {K_ENTER, K_ENTER, K_ENTER}) HeadlessPushKey(k);
  ChangeMessage(TestRun(), message.get(), &area, handle, false);
  stored(4, &header, &body, &control);
  EXPECT_STREQ(header.to, "\xF0\xA3\xD4\xD2");  // Пётр in KOI8-R
  EXPECT_STREQ(header.from, "\xF0\xA3\xD4\xD2 \xF3\xC9\xC4\xCF\xD2\xCF\xD7");

  // Latin-1 mail cannot take the Cyrillic line: nothing is stored.
  XMSG before;
  std::string beforeBody, beforeControl;
  stored(3, &before, &beforeBody, &beforeControl);
  message = LoadMessage(3, handle, true, &area, 80);
  ASSERT_NE(message, nullptr);
  std::string boxes;
  HeadlessOnKeyRead([&boxes] { boxes += ScreenText(); });
  for (int k : {(int)'y', K_ENTER, K_ENTER, K_ENTER, K_ENTER}) HeadlessPushKey(k);
  ChangeMessage(TestRun(), message.get(), &area, handle, true);
  HeadlessOnKeyRead(nullptr);
  EXPECT_NE(boxes.find("Not changed: the text has characters that ISO-8859-1 lacks"),
            std::string::npos) << boxes.substr(boxes.size() > 6000 ? boxes.size() - 6000 : 0);
  stored(3, &header, &body, &control);
  EXPECT_EQ(body, beforeBody);
  EXPECT_EQ(control, beforeControl);
  EXPECT_EQ(std::memcmp(&header, &before, sizeof header), 0);
}

TEST_F(ComposeCharset, TheExchangeFileKeepsEveryCharacterUnderAUtf8AndACLocale) {
  // An editor that adds one line and changes nothing of what it was given
  // (a text saved untouched is not stored at all).
  std::string script = dir / "same.sh";
  WriteFile(script, "#!/bin/sh\ncp \"$1\" \"" + dir.path + "/given\"\n"
                    "{ printf 'Typed.\\n'; cat \"$1\"; } > \"$1.new\" && mv \"$1.new\" \"$1\"\n");
  chmod(script.c_str(), 0755);
  StartUpSettings().editor = script;
  struct Case {
    const char* codepage;
    dword msgn;
    const char* line;  // a line of it, as the editor sees it
  } cases[] = {
      {"CP866", 2, "НН Н - буква Н часто встречается."}, {"CP866", 4, "Съешь же ещё этих мягких"},
      {"CP866", 6, "Метка +7_FIDO 1: Нина."},          {"CP866", 9, "Кодовая страница 866: Наука."},
      {"CP866", 5, "Ещё строка: ёжик."},                {"KOI8-R", 2, "Привет всем! Нет, это не шутка."},
      {"KOI8-R", 8, "Текст в CP1251: Эхо."},             {"ISO-8859-1", 3, "Ça va? Größe, naïve, façade."},
      {"ISO-8859-1", 5, "Grüße"},
      // Characters the code page lacks: held as '?', yet given to the editor
      // and read back whole.
      {"CP866", 3, "Ça va? Größe, naïve, façade."},
      {"KOI8-R", 5, "Grüße — Привет — 日本語 — Ελληνικά."},
  };
  // The text read back, with every character the editor had.
  EditSession session;
  auto whole = [&session](const std::string& body) {
    if (session.lost > 0) return session.utf8;
    std::string utf8;
    ConvertFromLocal(body, "UTF-8", &utf8);
    return utf8;
  };
  for (const char* locale : {"UTF-8", "ANSI_X3.4-1968"}) {
    SetTerminalCharset(locale);
    const bool c = std::strcmp(locale, "UTF-8") != 0;
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(locale) + " " + k.codepage + " " + std::to_string(k.msgn));
      ASSERT_TRUE(SetLocalCodepage(k.codepage));
      MessagePtr m = LoadMessage(k.msgn, handle, true, &area, 80);
      ASSERT_NE(m, nullptr);
      std::string boxes;
      HeadlessOnKeyRead([&boxes] { boxes += ScreenText(); });
      if (c) HeadlessPushKey(K_ENTER);  // the notice waits for a key
      ASSERT_TRUE(WriteChangeFile(m.get(), &session));
      std::string body;
      ASSERT_TRUE(EditMessageText(session, false, nullptr, &body));
      HeadlessOnKeyRead(nullptr);
      EXPECT_EQ(HeadlessKeysLeft(), 0u);
      EXPECT_EQ(boxes.find("The editor gets the text in UTF-8") != std::string::npos, c) << boxes;
      // The editor had every character, and the text read back holds them.
      EXPECT_NE(Given().find(k.line), std::string::npos) << Given();
      EXPECT_NE(whole(body).find(k.line), std::string::npos) << whole(body);
      for (Line* l = m->lines; l; l = l->next) {
        if (l->lineFlags & LINE_KLUDGE) continue;
        EXPECT_NE(body.find(l->text), std::string::npos) << l->text;
      }
      // And a quote of it.
      if (c) HeadlessPushKey(K_ENTER);
      ASSERT_TRUE(WriteQuoteFile(TestRun(), m.get(), &area, nullptr, MODE_REPLY, &session));
      ASSERT_TRUE(EditMessageText(session, false, nullptr, &body));
      EXPECT_EQ(HeadlessKeysLeft(), 0u);
      EXPECT_NE(Given().find(std::string("> ") + k.line), std::string::npos) << Given();
      EXPECT_NE(whole(body).find(std::string("> ") + k.line), std::string::npos) << whole(body);
    }
  }
}

TEST_F(ComposeCharset, AReplyWithCharactersTheCodepageLacksAsksAndKeepsThemInUtf8) {
  std::string script = dir / "german.sh";
  WriteFile(script, "#!/bin/sh\n{ printf 'Grüße aus Köln, Иван.\\n'; cat \"$1\"; } > \"$1.new\" && mv \"$1.new\" \"$1\"\n");
  chmod(script.c_str(), 0755);
  StartUpSettings().editor = script;
  for (int answer : {(int)'y', (int)'n'}) {
    SCOPED_TRACE((char)answer);
    MessagePtr original = LoadMessage(2, handle, true, &area, 80);
    ASSERT_NE(original, nullptr);
    // The header as built, the answer, and for 'n' the key for the box that
    // says what was lost.
    for (int k : {K_ENTER, K_ENTER, K_ENTER, answer}) HeadlessPushKey(k);
    if (answer == 'n') HeadlessPushKey(K_ENTER);
    std::string boxes;
    HeadlessOnKeyRead([&boxes] { boxes += ScreenText(); });
    ComposeMessage(TestRun(), original.get(), &area, handle, MODE_REPLY, original->uid, nullptr);
    HeadlessOnKeyRead(nullptr);
    EXPECT_NE(boxes.find("3 character(s) not in code page CP866: store the text in UTF-8? (y/N)"),
              std::string::npos);
    XMSG header;
    std::string body, control;
    ASSERT_NO_FATAL_FAILURE(Stored(handle->high_msg, &header, &body, &control));
    if (answer == 'y') {
      EXPECT_NE(control.find("\x01" "CHRS: UTF-8 4"), std::string::npos) << control;
      EXPECT_EQ(control.find("CP866"), std::string::npos) << control;
      EXPECT_EQ(body.rfind("Grüße aus Köln, Иван.\r", 0), 0u) << body;
      EXPECT_NE(body.find("ИП> Привет всем!"), std::string::npos) << body;
      EXPECT_STREQ(header.to, "Иван Петров");
      EXPECT_STREQ(header.from, "Ольга Сидорова");
    } else {
      EXPECT_NE(boxes.find("3 character(s) not in code page CP866, stored as ?"), std::string::npos);
      EXPECT_NE(control.find("\x01" "CHRS: CP866 2"), std::string::npos) << control;
      EXPECT_EQ(body.rfind(Cp866("Gr??e aus K?ln, Иван.") + "\r", 0), 0u) << body;
    }
    EXPECT_EQ(HeadlessKeysLeft(), 0u);
  }
}

}  // namespace
