// LineReader on real files: line ends, the last line, lines longer than the
// buffer, binary bytes, files that cannot be read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "startup/startup.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> ReadAll(const std::string& path) {
  std::vector<std::string> lines;
  LineReader* r = LineReaderOpen(path.c_str());
  EXPECT_NE(r, nullptr) << path;
  if (!r) return lines;
  while (char* line = LineReaderNext(r)) lines.push_back(line);
  LineReaderClose(r);
  return lines;
}

TEST(LineReader, LineEndsAndTheLastLine) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"lf", "one\ntwo\n", {"one", "two"}},
      {"crlf", "one\r\ntwo\r\n", {"one", "two"}},
      {"mixed", "one\r\ntwo\nthree\r\n", {"one", "two", "three"}},
      {"no end on last line", "one\ntwo", {"one", "two"}},
      {"empty lines kept", "\n\r\nx\n\n", {"", "", "x", ""}},
      {"lone cr stays", "a\rb\n", {"a\rb"}},
      {"only a last line", "abc", {"abc"}},
      {"empty file", "", {}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    WriteFile(dir / "f", c.bytes);
    EXPECT_EQ(ReadAll(dir / "f"), c.lines) << c.name;
  }
}

TEST(LineReader, MissingFileOrDirectoryGivesNone) {
  TempDir dir;
  EXPECT_EQ(LineReaderOpen((dir / "missing").c_str()), nullptr);
  EXPECT_EQ(LineReaderOpen(dir.path.c_str()), nullptr);
  EXPECT_EQ(LineReaderOpen(nullptr), nullptr);
  EXPECT_EQ(LineReaderNext(nullptr), nullptr);
  LineReaderClose(nullptr);
}

// Endless and blocking files are refused at once, with what they are.
TEST(LineReader, OnlyARegularFileOpens) {
  TempDir dir;
  std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path, why;
  } cases[] = {
      {"/dev/zero", "not a regular file: /dev/zero"},
      {fifo, "not a regular file: " + fifo},
      {dir.path, "not a regular file: " + dir.path},
      {dir / "missing", dir / "missing" + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(LineReaderOpen(c.path.c_str(), &why), nullptr) << c.path;
    EXPECT_EQ(why, c.why);
  }
}

// With long lines skipped, a line of a megabyte is left out whole and
// counted; the lines around it read as usual.
TEST(LineReader, SkippedLongLinesAreCountedOnce) {
  TempDir dir;
  WriteFile(dir / "f", "one\n" + std::string(1 << 20, 'x') + "\ntwo\n" + std::string(5000, 'y') + "\nthree");
  LineReader* r = LineReaderOpen((dir / "f").c_str());
  ASSERT_NE(r, nullptr);
  LineReaderSkipLongLines(r);
  std::vector<std::string> lines;
  while (char* line = LineReaderNext(r)) lines.push_back(line);
  long first = 0;
  EXPECT_EQ(LineReaderLongLines(r, &first), 2);
  EXPECT_EQ(first, 2);
  LineReaderClose(r);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
}

// Random files whose lines stay below the piece limit read exactly as a
// plain split, wherever the 4096-byte buffer and the 512-byte blocks cut.
TEST(LineReader, MatchesAPlainSplitAcrossBufferBoundaries) {
  std::mt19937 rng(12345);
  TempDir dir;
  for (int round = 0; round < 40; round++) {
    std::vector<std::string> expect;
    std::string bytes;
    int count = 1 + (int)(rng() % 60);
    for (int i = 0; i < count; i++) {
      size_t len = rng() % (round % 2 ? 3584 : 300);
      std::string line;
      for (size_t k = 0; k < len; k++) line += (char)('a' + rng() % 26);
      expect.push_back(line);
      bytes += line;
      if (i + 1 < count || rng() % 2) bytes += (rng() % 2) ? "\r\n" : "\n";
    }
    WriteFile(dir / "f", bytes);
    ASSERT_EQ(ReadAll(dir / "f"), expect) << "round " << round;
  }
}

// A line longer than 3584 characters comes in pieces that together hold the
// whole line, and the lines after it are read as usual.
TEST(LineReader, LongLinesComeInPiecesAndNothingIsLost) {
  TempDir dir;
  for (size_t len : {3584u, 3585u, 4095u, 4096u, 4097u, 5000u, 100000u}) {
    std::string longLine;
    for (size_t i = 0; i < len; i++) longLine += (char)('A' + i % 23);
    WriteFile(dir / "f", "first\n" + longLine + "\nlast\n");
    std::vector<std::string> lines = ReadAll(dir / "f");
    ASSERT_GE(lines.size(), 3u) << len;
    EXPECT_EQ(lines.front(), "first");
    EXPECT_EQ(lines.back(), "last");
    std::string joined;
    for (size_t i = 1; i + 1 < lines.size(); i++) {
      EXPECT_LE(lines[i].size(), 4096u);
      joined += lines[i];
    }
    EXPECT_EQ(joined, longLine) << len;
    if (len <= 3584) {
      EXPECT_EQ(lines.size(), 3u) << len;
    }
    if (len > 4096) {
      EXPECT_GT(lines.size(), 3u) << len;
    }
  }
}

TEST(LineReader, NulAndEightBitBytesDoNotEndTheFile) {
  TempDir dir;
  std::string bytes = std::string("ab\0cd\n", 6) + "\xE4\xF6\xFC\xFF\n" + "end";
  WriteFile(dir / "f", bytes);
  std::vector<std::string> lines = ReadAll(dir / "f");
  // A NUL byte ends the text of its line as a C string sees it.
  EXPECT_EQ(lines, (std::vector<std::string>{"ab", "\xE4\xF6\xFC\xFF", "end"}));
}

}  // namespace
