// The help compiler as a child process: the file layout it writes, the
// pages it refuses, and the help file of this build.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "screen/screen.h"
#include "support/test_support.h"

namespace {

// Runs the built kelpo_helpc on small page files and takes apart the bytes it writes. Compile
// reports the exit result; Le32 and PageText then read the output through its leading table of
// 8-byte entries, offset then length, indexed by page number. The last test instead reads the
// kelpo.hlp already in the build directory.
const std::string kCompiler = std::string(KELPO_BUILD_DIR) + "/kelpo_helpc";

uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  // The highest byte comes last, so A0 00 00 00 gives 160; the uint8_t cast prevents sign
  // extension.
  for (int i = 3; i >= 0; --i) v = (v << 8) | (uint8_t)bytes[at + i];
  return v;
}

int Compile(const std::string& out, const std::string& pages) {
  return system((kCompiler + " " + out + " " + pages + " 2>/dev/null").c_str());
}

std::string PageText(const std::string& file, int page) {
  uint32_t ofs = Le32(file, 8 * page), len = Le32(file, 8 * page + 4);
  // The sum is taken in 64 bits: offset FFFFFFF0 plus length 20, both hex, would wrap to 10 in 32
  // bits and pass.
  if (ofs + (uint64_t)len > file.size()) return "<out of the file>";
  return file.substr(ofs, len);
}

TEST(HelpCompiler, WritesTheDirectoryAndCodePageText) {
  TempDir dir;
  WriteFile(dir / "page0.txt", "Keys:\nGrüße ─ ║\n\n");
  WriteFile(dir / "page3.txt", "Third");
  std::string out = dir / "kelpo.hlp";
  ASSERT_EQ(Compile(out, dir / "page3.txt " + dir / "page0.txt"), 0);
  std::string file = ReadFile(out);
  ASSERT_GE(file.size(), 160u);
  // 20 entries of 8 bytes come first, then page 0, although page 3 was named first on the command
  // line.
  EXPECT_EQ(Le32(file, 0), 160u);
  EXPECT_EQ(PageText(file, 0), "Keys:\rGr\x81\xE1" "e \xC4 \xBA");
  EXPECT_EQ(PageText(file, 3), "Third");
  for (int page : {1, 2, 4, 5, 19}) {
    EXPECT_EQ(Le32(file, 8 * page), 0u) << page;
    EXPECT_EQ(Le32(file, 8 * page + 4), 0u) << page;
  }
  EXPECT_EQ(file.size(), 160u + PageText(file, 0).size() + 5);
}

TEST(HelpCompiler, RefusesPagesThatDoNotFitOrCannotBeShown) {
  TempDir dir;
  std::string tooLong;
  for (int i = 0; i < 22; ++i) tooLong += "line\n";
  // A line of 100 characters takes two screen lines.
  std::string shortLines;
  for (int i = 0; i < 19; ++i) shortLines += "line\n";
  // Two screen lines after 19 short ones make 21, which fits; the case with one more short line
  // makes 22.
  const std::string wide = std::string(50, 'w') + " " + std::string(49, 'w') + "\n";
  WriteFile(dir / "page1.txt", shortLines + wide);
  ASSERT_EQ(Compile(dir / "fits.hlp", dir / "page1.txt"), 0);
  const std::pair<const char*, std::string> cases[] = {
      {"22 lines", tooLong},
      {"wrapped lines", shortLines + "line\n" + wide},
      {"no code page byte", "Euro: €\n"},
      {"broken UTF-8", "\xC3\n"},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    WriteFile(dir / "page1.txt", text);
    std::string out = dir / "kelpo.hlp";
    // Without this, a file left by an earlier case could be taken for output of this run.
    unlink(out.c_str());
    EXPECT_NE(Compile(out, dir / "page1.txt"), 0);
    EXPECT_EQ(ReadFile(out), "");
  }
  WriteFile(dir / "page20.txt", "x");
  EXPECT_NE(Compile(dir / "kelpo.hlp", dir / "page20.txt"), 0);
}

TEST(HelpCompiler, TheBuiltHelpFileHasEveryPageOfThisProgram) {
  std::string file = ReadFile(std::string(KELPO_BUILD_DIR) + "/kelpo.hlp");
  ASSERT_GE(file.size(), 160u);
  for (int page = 0; page <= HELP_MOVE_UPKEEP; ++page) {
    SCOPED_TRACE(page);
    std::string text = PageText(file, page);
    ASSERT_FALSE(text.empty());
    int lines = 1;
    size_t width = 0, start = 0;
    // Going one step past the end closes the last line, which has no \r: in "ab\rcd" lines end at
    // 2 and 5.
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == '\r') {
        width = std::max(width, i - start);
        start = i + 1;
        if (i < text.size()) ++lines;
      }
    }
    EXPECT_LE(lines, 21);
    EXPECT_LE(width, 76u);
  }
  EXPECT_NE(PageText(file, 1).find("Ctrl-J"), std::string::npos);
  EXPECT_NE(PageText(file, 0).find("Esc"), std::string::npos);
  EXPECT_NE(PageText(file, HELP_INDEX_SEARCH).find("Alt-G"), std::string::npos);
  EXPECT_EQ(Le32(file, 8 * (HELP_INDEX_SEARCH + 1) + 4), 0u);
}

}  // namespace
