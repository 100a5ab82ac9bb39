// File attaches and file requests on real files and real Squish bases: the
// wildcard search with the file system's rules, the file list, the extra
// attach messages, the names a message offers, the request list kept across
// messages and the request messages read back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "compose/compose.h"
#include "message/message.h"
#include "screen/screen.h"
#include "support/load_support.h"
#include "support/test_support.h"

namespace {

// Drives the file attach and file request dialogs without a terminal: a test queues its keys
// first, calls the code, then checks the result, the screen text caught at the key reads and the
// messages in the base. The base fixture makes a temporary directory the current one and opens a
// netmail base in it; the request fixture adds a loaded message whose text supplies file names.
// Stored closes the base before reading it back, so it comes after the last dialog of a test.
// Tests for both Squish and JAM share one body through fixtures that differ in the base type.
constexpr int CTRL_ENTER = K_CTRL_ENTER;

// Of the text just the length is kept, because attach and request messages are expected to have
// none; the kludges are kept whole for searching.
struct Written {
  XMSG header;
  std::string control;
  dword textLength = 0;
};

// Reads the messages in number order, skipping those that don't open. A base that can't be opened
// gives the same empty list as a base without messages.
std::vector<Written> ReadAll(const std::string& path, word type) {
  std::vector<Written> out;
  MSGA* area = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, type);
  if (!area) return out;
  for (dword n = 1; n <= area->num_msg; ++n) {
    MSGH* msg = MsgOpenMsg(area, MOPEN_READ, n);
    if (!msg) continue;
    Written w;
    w.textLength = MsgGetTextLen(msg);
    w.control.assign((size_t)MsgGetCtrlLen(msg), '\0');
    MsgReadMsg(msg, &w.header, 0, 0, nullptr, (dword)w.control.size(), w.control.data());
    MsgCloseMsg(msg);
    // The buffer has the stored control length, which may include a terminating NUL; cutting at
    // the first NUL leaves just the kludge text.
    w.control.resize(strnlen(w.control.c_str(), w.control.size()));
    out.push_back(w);
  }
  MsgCloseArea(area);
  return out;
}

// A derived fixture picks another base type by setting type in its constructor. That is early
// enough because the base is created in SetUp, which runs after construction.
struct FileTest : ::testing::Test {
  word type = MSGTYPE_SQUISH;  // of the netmail area and of the message shown
  TempDir dir;
  Area area;
  MSGA* handle = nullptr;
  XMSG header{};
  std::string boxes;
  std::string cwd;
  void SetUp() override {
    char here[4096];
    // Remembered before the chdir below so that TearDown can go back; the working directory
    // belongs to the whole process and would otherwise carry over into later tests.
    cwd = getcwd(here, sizeof here) ? here : "/";
    // Specifications relative to the directory Kelpo runs in.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    ResetHeadless();
    MINF minf;
    minf.def_zone = 2;
    MsgOpenApi(&minf);
    settings.names[0].name = "Kelp Sysop";
    settings.akas[0] = NETADDR{2, 250, 100, 0};
    area = MakeArea(dir / "net", type, AREA_NETMAIL);
    handle = MsgOpenArea(area.path.c_str(), MSGAREA_CRIFNEC, type);
    ASSERT_NE(handle, nullptr);
    header.attr = MSGFILE | MSGLOCAL;
    strcpy(header.from, "Kelp Sysop");
    strcpy(header.to, "John Public");
    header.orig = settings.akas[0];
    header.dest = NETADDR{2, 280, 5, 1};
    mkdir((dir / "files").c_str(), 0755);
    // Adds the screen to boxes at each key read, so a message box that is gone when the dialog
    // returns can still be checked.
    HeadlessOnKeyRead([this] { boxes += ScreenText(); });
  }
  void TearDown() override {
    if (handle) MsgCloseArea(handle);
    EXPECT_EQ(chdir(cwd.c_str()), 0);
  }
  void Keys(std::initializer_list<int> keys) {
    for (int k : keys) HeadlessPushKey(k);
  }
  // Each file has 3000 bytes, which the total shown in the file list depends on.
  void Files(std::initializer_list<const char*> names) {
    for (const char* n : names) WriteFile(dir / ("files/" + std::string(n)), std::string(3000, 'x'));
  }
  // Closes the base the dialogs wrote to and opens it afresh for reading. The handle is cleared so
  // that TearDown doesn't close it a second time; no dialog can use it afterwards.
  std::vector<Written> Stored() {
    MsgCloseArea(handle);
    handle = nullptr;
    return ReadAll(area.path, type);
  }
  // Defined once below and called from a Squish and a JAM test, so both base types must meet the
  // same expectations.
  void PathsBeyondOneSubjectGoIntoExtraAttachMessages();
};

struct FileJamTest : FileTest {
  FileJamTest() { type = MSGTYPE_JAM; }
};

std::vector<std::string> Names(const std::vector<AttachFile>& files) {
  std::vector<std::string> names;
  for (const AttachFile& f : files) names.push_back(f.name);
  return names;
}

// Matching is case-sensitive, a leading dot must be matched by a dot in the pattern, and the
// directory dir.zip is left out although its name matches. Names come in byte order: B.ZIP before
// the lower-case names, and "a long name" before "a.zip" because a blank sorts before a dot.
TEST_F(FileTest, WildcardsFollowTheShellAndTheFileSystem) {
  Files({"a.zip", "b.zip", "B.ZIP", ".hidden.zip", "notes.txt", "a long name with blanks.zip"});
  mkdir((dir / "files/dir.zip").c_str(), 0755);
  const std::string d = dir / "files/";
  struct Case {
    std::string filespec;
    std::vector<std::string> names;
  } cases[] = {
      {d + "*.zip", {"a long name with blanks.zip", "a.zip", "b.zip"}},
      {d + "?.ZIP", {"B.ZIP"}},
      {d + ".*", {".hidden.zip"}},
      {d + "*", {"B.ZIP", "a long name with blanks.zip", "a.zip", "b.zip", "notes.txt"}},
      {d + "[ab].zip", {"a.zip", "b.zip"}},
      {d + "notes.txt", {"notes.txt"}},
      {d + "none*", {}},
  };
  for (const Case& c : cases) {
    std::vector<AttachFile> found;
    // A pattern without a match, such as none*, still returns true with an empty list; false is
    // for a directory that can't be read, as at the end of this test.
    ASSERT_TRUE(FindAttachFiles(c.filespec, &found)) << c.filespec;
    EXPECT_EQ(Names(found), c.names) << c.filespec;
    for (const AttachFile& f : found) EXPECT_EQ(f.directory, d);
  }
  std::vector<AttachFile> big;
  std::string huge = dir / "files/huge.bin";
  // truncate doesn't create a file, so this fails and shows that huge.bin is new; WriteFile has to
  // create it before it can be stretched.
  ASSERT_EQ(truncate(huge.c_str(), 0), -1);
  WriteFile(huge, "");
  ASSERT_EQ(truncate(huge.c_str(), 5LL << 30), 0);  // sparse: 5 GiB
  ASSERT_TRUE(FindAttachFiles(d + "huge.bin", &big));
  ASSERT_EQ(big.size(), 1u);
  // 5 GiB is 5368709120 bytes, more than 32 bits hold; a size cut to 32 bits would come out as 1
  // GiB.
  EXPECT_EQ(big[0].size, 5ULL << 30);

  std::vector<AttachFile> none;
  EXPECT_FALSE(FindAttachFiles(dir / "missing/*.zip", &none));
}

TEST_F(FileTest, TwoFilesPickedFromTheList) {
  Files({"a.zip", "b.zip", "c.zip"});
  snprintf(header.subj, sizeof header.subj, "%s", (dir / "files/*.zip").c_str());
  // Select a.zip, move down twice, select c.zip, accept.
  Keys({' ', K_DOWN, K_DOWN, K_ENTER, CTRL_ENTER});
  std::string list;
  // Overwritten at each key read, so what remains is the screen just before CTRL-ENTER, with both
  // files already selected.
  HeadlessOnKeyRead([&] { list = ScreenText(); });
  ASSERT_EQ(AttachFiles(&header, handle), 1);
  EXPECT_EQ(std::string(header.subj), dir / "files/a.zip " + dir / "files/c.zip ");
  // Two files of 3000 bytes make 6000, and 6000 / 1024 is 5.86, shown rounded down as 5K.
  EXPECT_NE(list.find("A total of 2 files selected (5K)."), std::string::npos) << list;
  EXPECT_NE(list.find("<ENTER> or <SPACE> to select, CTRL-ENTER to accept"), std::string::npos);
  EXPECT_TRUE(Stored().empty()) << "everything fits the composed message";
}

TEST_F(FileTest, OneMatchIsSelectedAndNoMatchCancels) {
  Files({"only.txt"});
  strcpy(header.subj, "files/only.*");
  // A single match brings up no list to choose from, just a box that waits for this key.
  Keys({K_ENTER});
  ASSERT_EQ(AttachFiles(&header, handle), 1);
  EXPECT_EQ(std::string(header.subj), "files/only.txt ");
  EXPECT_NE(boxes.find("only.txt selected!"), std::string::npos);

  const std::string typed = "files/only.txt files/*.zip";
  snprintf(header.subj, sizeof header.subj, "%s", typed.c_str());
  // The first Enter answers the box for only.txt, the second the one for *.zip, which matches
  // nothing. One failing specification cancels the whole subject, including the part already
  // resolved.
  Keys({K_ENTER, K_ENTER});
  EXPECT_EQ(AttachFiles(&header, handle), 0);
  EXPECT_EQ(std::string(header.subj), typed) << "the subject stays as typed";
  EXPECT_NE(boxes.find("No files found!"), std::string::npos);

  snprintf(header.subj, sizeof header.subj, "%s", (dir / "nowhere/*").c_str());
  Keys({K_ENTER});
  EXPECT_EQ(AttachFiles(&header, handle), 0);
  EXPECT_NE(boxes.find("Can't read directory"), std::string::npos);
  EXPECT_TRUE(Stored().empty());
}

TEST_F(FileTest, PathsBeyondOneSubjectGoIntoExtraAttachMessages) { PathsBeyondOneSubjectGoIntoExtraAttachMessages(); }
TEST_F(FileJamTest, PathsBeyondOneSubjectGoIntoExtraAttachMessages) { PathsBeyondOneSubjectGoIntoExtraAttachMessages(); }

void FileTest::PathsBeyondOneSubjectGoIntoExtraAttachMessages() {
  // Names of 20 characters: with the directory each path fills much of a
  // subject.
  std::vector<std::string> names;
  // The letters rise with the index, so the sorted file list has the same order as names and the
  // checks below can go by index.
  for (char c = 'a'; c <= 'f'; ++c) {
    names.push_back(std::string(16, c) + ".zip");
    WriteFile(dir / ("files/" + names.back()), "x");
  }
  strcpy(header.subj, "files/*.zip");
  // '+' selects the whole list. The pattern is relative to keep the paths short: with the
  // temporary directory in front, the count per subject would depend on its length.
  Keys({'+', CTRL_ENTER});
  ASSERT_EQ(AttachFiles(&header, handle), 1);
  // Each piece "files/" + 20 + " " is 27 characters: two per subject.
  EXPECT_EQ(std::string(header.subj), "files/" + names[4] + " files/" + names[5] + " ");
  // Three pieces would take 81 characters, so six files need three subjects. The first two pairs
  // are stored as messages of their own, while the last pair stays in the composed header, which
  // AttachFiles leaves to its caller to write.
  std::vector<Written> extra = Stored();
  ASSERT_EQ(extra.size(), 2u);
  EXPECT_EQ(std::string(extra[0].header.subj), "files/" + names[0] + " files/" + names[1] + " ");
  EXPECT_EQ(std::string(extra[1].header.subj), "files/" + names[2] + " files/" + names[3] + " ");
  for (const Written& w : extra) {
    EXPECT_STREQ(w.header.to, "John Public");
    EXPECT_EQ(w.header.attr & MSGFILE, (dword)MSGFILE);
    EXPECT_EQ(w.textLength, 0u);
    // INTL names the destination first and has no points; point 1 of 2:280/5.1 travels in TOPT
    // instead.
    EXPECT_NE(w.control.find("\x01INTL 2:280/5 2:250/100"), std::string::npos);
    EXPECT_NE(w.control.find("\x01TOPT 1"), std::string::npos);
  }
}

TEST_F(FileTest, APathLongerThanASubjectIsRefused) {
  // The pattern fits the subject, the path it matches does not.
  std::string deep = "files/" + std::string(60, 'd');
  mkdir(deep.c_str(), 0755);
  WriteFile(deep + "/file.zip", "x");
  snprintf(header.subj, sizeof header.subj, "%s", (deep + "/*").c_str());
  Keys({K_ENTER, K_ENTER});
  EXPECT_EQ(AttachFiles(&header, handle), 0);
  EXPECT_NE(boxes.find("is too long for a subject!"), std::string::npos) << boxes;
  EXPECT_TRUE(Stored().empty());
}

TEST_F(FileTest, TenThousandFilesScroll) {
  std::string many = dir / "many";
  mkdir(many.c_str(), 0755);
  // The number is padded to five digits so that name order equals numeric order and K_END lands on
  // f09999.dat.
  for (int i = 0; i < 10000; ++i) WriteFile(many + Format("/f%05d.dat", i), "");
  snprintf(header.subj, sizeof header.subj, "%s", (many + "/*.dat").c_str());
  std::string atEnd;
  HeadlessOnKeyRead([&] {
    // The hook runs before the waiting key is taken, so two keys left means K_END and K_UP have
    // been handled and Space is next. The cursor is then on f09998.dat with the last page still
    // shown.
    if (HeadlessKeysLeft() == 2) atEnd = ScreenText();
  });
  Keys({K_END, K_UP, ' ', CTRL_ENTER});
  ASSERT_EQ(AttachFiles(&header, handle), 1);
  EXPECT_EQ(std::string(header.subj), many + "/f09998.dat ");
  EXPECT_NE(atEnd.find("f09999.dat"), std::string::npos) << "the last page is shown";
  EXPECT_EQ(atEnd.find("f00000.dat"), std::string::npos);
}

// The list has 100 entries and 17 rows, so the highest top is 100 - 17 = 83. Page down from 3 puts
// cursor and top at 3 + 17 = 20; from 75 it would give 92, so both stop at 83. With top already at
// 83 it goes to the last entry, 99. Page up from 40 gives 23 for both, and stops at 0.
TEST(MoveListCursor, PagesAndWraps) {
  struct Case {
    int key, cursor, top;
    int wantCursor, wantTop;
  } cases[] = {
      {K_UP, 0, 0, 99, 83},     {K_DOWN, 99, 83, 0, 0},  {K_DOWN, 16, 0, 17, 1},
      {K_PGUP, 5, 0, 0, 0},     {K_PGUP, 40, 30, 23, 23}, {K_PGUP, 10, 5, 0, 0},
      {K_PGDN, 90, 83, 99, 83}, {K_PGDN, 3, 0, 20, 20},  {K_PGDN, 75, 70, 83, 83},
      {K_HOME, 50, 40, 0, 0},   {K_END, 3, 0, 99, 83},
  };
  for (const Case& c : cases) {
    int cursor = c.cursor, top = c.top;
    ASSERT_TRUE(MoveListCursor(c.key, 100, 17, &cursor, &top));
    EXPECT_EQ(cursor, c.wantCursor) << c.key << " from " << c.cursor;
    EXPECT_EQ(top, c.wantTop) << c.key << " from " << c.cursor;
  }
}

// A message on screen, loaded with its lines from a base.
struct RequestTest : FileTest {
  MessageText* message = nullptr;
  std::string source = dir / "echo";
  // Replaces the message on screen: writes a base holding one message, loads it as number 1 and
  // removes the base again. It can be called repeatedly in a test. A failed assertion here just
  // leaves this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
  void Load(const std::string& body) {
    if (message) FreeMessage(message);
    // The :: is needed because the fixture's own Stored hides the helper of the same name.
    StoredMessage m = ::Stored("All", body, "\x01MSGID: 2:280/5 12345678");
    m.header.orig = NETADDR{2, 280, 5, 0};
    word echoType = type == MSGTYPE_JAM ? MSGTYPE_JAM | MSGTYPE_ECHO : MSGTYPE_SQUISH;
    if (type == MSGTYPE_JAM) {
      MSGA* jam = MsgOpenArea(source.c_str(), MSGAREA_CRIFNEC, echoType);
      ASSERT_NE(jam, nullptr);
      MSGH* h = MsgOpenMsg(jam, MOPEN_CREATE, 0);
      ASSERT_EQ(MsgWriteMsg(h, 0, &m.header, m.body.c_str(), (dword)m.body.size(), (dword)m.body.size(),
                            (dword)m.control.size(), m.control.c_str()),
                0);
      MsgCloseMsg(h);
      MsgCloseArea(jam);
    } else {
      ASSERT_TRUE(WriteBase(source, {m}));
    }
    MSGA* echo = MsgOpenArea(source.c_str(), MSGAREA_NORMAL, echoType);
    ASSERT_NE(echo, nullptr);
    Area echoArea = MakeArea(source, echoType, AREA_ECHOMAIL);
    message = LoadMessage(1, echo, true, &echoArea, 80);
    // The base can be closed at once, since the loaded message is used on its own from here on.
    MsgCloseArea(echo);
    ASSERT_NE(message, nullptr);
    // Removes the files of either base type, ignoring those that don't exist. A second Load then
    // starts with an empty base, where its message is number 1 again.
    for (const char* ext : {".sqd", ".sqi", ".jhr", ".jdt", ".jdx", ".jlr"}) unlink((source + ext).c_str());
  }
  void TearDown() override {
    if (message) FreeMessage(message);
    // The request list outlives a RequestFiles call and the message it came from, so it has to be
    // dropped here or the next test would start with it.
    ForgetRequestList();
    FileTest::TearDown();
  }
  // Stands in for the user choosing the netmail area to write to; the function holds a pointer to
  // the fixture and must not outlive it.
  std::function<Area*()> Picker() {
    return [this] { return &area; };
  }
  void RequestWrittenToTheSysopAtTheOrigin();
};

// The message shown and the netmail area both JAM.
struct RequestJamTest : RequestTest {
  RequestJamTest() { type = MSGTYPE_JAM; }
};

// Names come in order of first appearance, without the punctuation around them, and FILE.ZIP is
// listed once although it occurs twice. Long names and several dots are accepted. Passed over are
// 1.5 and VERSION.123, names with a leading dash or a path, doubled dots, abbreviations such as
// e.g., and a name with a control character.
TEST_F(RequestTest, NamesTheMessageOffers) {
  Load("Get FILE.ZIP, and (NEWS.TXT) now.\rNot 1.5 or VERSION.123 or LONGNAME1.ZIP or ..zip.\r"
       "[pics.a01] 'x.Z99' dots...arj end.lzh:\r"
       "On a Linux node: FILES.LST, kelpo-0.1.tar.gz and README.1ST; FILE.ZIP again.\r"
       "Never -rf.txt, ../etc/passwd.txt, dir/x.zip, e.g. this, i.e. that or bell\x07.zip\r");
  EXPECT_EQ(FindRequestNames(message),
            (std::vector<std::string>{"FILE.ZIP", "NEWS.TXT", "LONGNAME1.ZIP", "pics.a01", "x.Z99", "end.lzh",
                                      "FILES.LST", "kelpo-0.1.tar.gz", "README.1ST"}));
  ASSERT_NO_FATAL_FAILURE(Load("Nothing to fetch here.\r"));
  EXPECT_TRUE(FindRequestNames(message).empty());
}

TEST_F(RequestTest, RequestWrittenToTheSysopAtTheOrigin) { RequestWrittenToTheSysopAtTheOrigin(); }
TEST_F(RequestJamTest, RequestWrittenToTheSysopAtTheOrigin) { RequestWrittenToTheSysopAtTheOrigin(); }

void RequestTest::RequestWrittenToTheSysopAtTheOrigin() {
  ASSERT_NO_FATAL_FAILURE(Load("Try FILE.ZIP and NEWS.TXT or OLD.ARJ today.\r"));
  // Select the first and the third (Enter moves on by itself), accept, keep
  // the attributes.
  Keys({' ', K_DOWN, K_ENTER, CTRL_ENTER, K_ENTER});
  // One K_DOWN is enough between the first and the third name here, where the attach list takes
  // two.
  EXPECT_EQ(RequestFiles(message, &area, handle, Picker()), RequestResult::Written);
  std::vector<Written> written = Stored();
  ASSERT_EQ(written.size(), 1u);
  const XMSG& h = written[0].header;
  EXPECT_STREQ(h.subj, "FILE.ZIP OLD.ARJ ");
  EXPECT_STREQ(h.to, "SysOp");
  EXPECT_STREQ(h.from, "Kelp Sysop");
  // The address is the origin of the message shown, and the addressee is SysOp whoever wrote that
  // message.
  EXPECT_EQ(h.dest, (NETADDR{2, 280, 5, 0}));
  EXPECT_EQ(h.orig, (NETADDR{2, 250, 100, 0}));
  EXPECT_EQ(h.attr & MSGFRQ, (dword)MSGFRQ);
  EXPECT_EQ(written[0].textLength, 0u);
  EXPECT_NE(written[0].control.find("\x01INTL 2:280/5 2:250/100"), std::string::npos);
  EXPECT_EQ(area.mailEntered, 1);
}

TEST_F(RequestTest, ListKeptAcrossMessagesAndNamesAdded) {
  ASSERT_NO_FATAL_FAILURE(Load("Get FILE.ZIP please.\r"));
  // CTRL-PGDN leaves for the next message without writing a request. The selection made here must
  // survive the Load below, which frees the message the name came from.
  Keys({' ', K_CTRL_PGDN});
  EXPECT_EQ(RequestFiles(message, &area, handle, Picker()), RequestResult::Next);
  // The next message names nothing, but the list from before comes back
  // with its selection; a typed name is added selected.
  ASSERT_NO_FATAL_FAILURE(Load("Nothing here.\r"));
  Keys({K_INS});
  HeadlessPushText("extra-name_v2.tar.gz");
  Keys({K_ENTER, K_ESC});
  std::string shown;
  HeadlessOnKeyRead([&] {
    // With one key left, ESC is about to be read: the typed name has been accepted and the list
    // not yet dropped. '*' marks a selected entry.
    if (HeadlessKeysLeft() == 1) shown = ScreenText();
  });
  EXPECT_EQ(RequestFiles(message, &area, handle, Picker()), RequestResult::Left);
  EXPECT_NE(shown.find("* FILE.ZIP"), std::string::npos) << shown;
  EXPECT_NE(shown.find("* extra-name_v2.tar.gz"), std::string::npos) << shown;
  // ESC dropped the list: this message offers nothing, so FILES stands alone.
  Keys({K_ESC});
  shown.clear();
  HeadlessOnKeyRead([&] { shown = ScreenText(); });
  EXPECT_EQ(RequestFiles(message, &area, handle, Picker()), RequestResult::Left);
  EXPECT_NE(shown.find("  FILES"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("FILE.ZIP"), std::string::npos) << shown;
  EXPECT_TRUE(Stored().empty());
}

TEST_F(RequestTest, ManyNamesSpreadOverSeveralRequests) {
  std::string text;
  // Twelve names of 13 characters with their blank. A sixth name in a subject would make 78, so
  // they split 5 + 5 + 2.
  for (int i = 0; i < 12; ++i) text += Format("FILE%04d.ZIP ", i);
  ASSERT_NO_FATAL_FAILURE(Load(text + "\r"));
  Keys({'+', CTRL_ENTER, K_ENTER});
  EXPECT_EQ(RequestFiles(message, &area, handle, Picker()), RequestResult::Written);
  std::vector<Written> written = Stored();
  // 13 characters a name: five fit into 70.
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(std::string(written[0].header.subj), "FILE0000.ZIP FILE0001.ZIP FILE0002.ZIP FILE0003.ZIP FILE0004.ZIP ");
  EXPECT_EQ(std::string(written[2].header.subj), "FILE0010.ZIP FILE0011.ZIP ");
  for (const Written& w : written) {
    EXPECT_STREQ(w.header.to, "SysOp");
    EXPECT_EQ(w.header.dest, (NETADDR{2, 280, 5, 0}));
  }
}

TEST_F(RequestTest, NoAreaChosenWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(Load("Get FILE.ZIP please.\r"));
  Keys({' ', CTRL_ENTER});
  // Without an area the result is still Written, though nothing reaches the base. The cast gives
  // the lambda the return type Area*.
  EXPECT_EQ(RequestFiles(message, &area, handle, [] { return (Area*)nullptr; }), RequestResult::Written);
  EXPECT_TRUE(Stored().empty());
}

}  // namespace
