// Showing a message to the user sets its received mark and Ctrl-U clears it
// again: the stored bytes end as they began, in both formats, also when the
// kludges name other addresses than the stored header.
#include <filesystem>
#include <functional>
#include <string>

#include "support/headless.h"
#include "areas/areas.h"
#include "gtest/gtest.h"
#include "reader/reader.h"
#include "reader/visit_support.h"
#include "screen/screen.h"

namespace {

constexpr int CTRL_U = 21;

void PatchU16(std::string& s, size_t at, unsigned v) {
  s[at] = (char)(v & 0xFF);
  s[at + 1] = (char)(v >> 8);
}

struct HeaderRewrite : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    ResetHeadless();
    MINF minf;
    minf.def_zone = 2;
    MsgOpenApi(&minf);
    TestRun().startInListMode = true;
    StartUpSettings().names[0].name = "Sysop Name";
    StartUpSettings().akas[0] = NETADDR{2, 5020, 1, 0};
  }
  // Visits the area showing its message first, with received set while it
  // is shown (checked by `marked`), then Ctrl-U and ESC.
  void ShowAndMarkUnreceived(Area* area, const std::function<bool()>& marked) {
    bool sawMark = false;
    HeadlessOnKeyRead([&] { sawMark = sawMark || marked(); });
    HeadlessPushKey(CTRL_U);
    HeadlessPushKey(K_ESC);
    EXPECT_EQ(RunAreaVisit(TestRun(), area), Command::LeaveArea);
    EXPECT_TRUE(sawMark);
    HeadlessOnKeyRead(nullptr);
  }
};

TEST_F(HeaderRewrite, SquishHeaderBytesStayExact) {
  std::string base = dir / "echo";
  CopyTestData("fixtures/squish/echo.sqi", base + ".sqi");
  // Message 6 ("Dave Other" to "Sysop Name") gets an origin address of
  // 2:5020/20 while its MSGID still names 2:5020/6.
  std::string sqd = ReadFile(TestData("fixtures/squish/echo.sqd"));
  std::string sqi = ReadFile(base + ".sqi");
  uint32_t ofs = (uint8_t)sqi[60] | (uint8_t)sqi[61] << 8 | (uint8_t)sqi[62] << 16 | (uint32_t)(uint8_t)sqi[63] << 24;
  ASSERT_EQ(sqd.compare(ofs + 28 + 4, 10, "Dave Other"), 0);
  PatchU16(sqd, ofs + 28 + 148 + 4, 20);
  WriteFile(base + ".sqd", sqd);
  WriteSquishLastread(base, 6);
  Area area = SquishArea(base);
  ShowAndMarkUnreceived(&area, [&] { return ReadFile(base + ".sqd") != sqd; });
  EXPECT_EQ(ReadFile(base + ".sqd"), sqd);
  EXPECT_EQ(ReadFile(base + ".sqi"), sqi);
}

TEST_F(HeaderRewrite, MsgHeaderBytesStayExact) {
  std::string path = dir / "echo";
  std::filesystem::create_directories(path);
  // Origin node 276 in the header (byte 169 is 1), the MSGID and the origin
  // line name 2:5020/1; bytes after the names' NULs are a tosser's garbage.
  std::string file(190, '\0');
  auto put = [&](size_t at, const std::string& text) { file.replace(at, text.size(), text); };
  put(0, std::string("Dave Other\0garbage", 18));
  put(36, std::string("Sysop Name\0xyz", 14));
  put(72, "Hello there");
  put(144, "15 Jan 24  11:58:02");
  PatchU16(file, 166, 1);     // dest node
  PatchU16(file, 168, 276);   // orig node
  PatchU16(file, 172, 5020);  // orig net
  PatchU16(file, 174, 5020);  // dest net
  PatchU16(file, 176, 2);     // zone words, as crashmail leaves them
  PatchU16(file, 178, 2);
  PatchU16(file, 186, MSGSENT);
  file += std::string("\x01MSGID: 2:5020/1 1234abcd\r") + "Text\r--- \r * Origin: Elsewhere (2:5020/1)\r" + '\0';
  WriteFile(path + "/2.msg", file);
  Area area;
  area.path = path;
  area.tag = "ECHO";
  area.baseType = MSGTYPE_SDM | MSGTYPE_ECHO;
  area.kind = AREA_ECHOMAIL;
  ShowAndMarkUnreceived(&area, [&] { return ReadFile(path + "/2.msg") != file; });
  EXPECT_EQ(ReadFile(path + "/2.msg"), file);
}

}  // namespace
