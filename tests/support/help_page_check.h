// Holds a screen's help page against its key table: every documented row
// stands on the page as its keys followed by its text, every key name the
// page uses is a key of the table (or one the page's notes name on purpose),
// and every name in the table is a key.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "support/test_support.h"

// Runs of blanks and line ends as one blank: the pages wrap a text onto an
// indented next line and set two entries on one line.
inline std::string OneBlank(const std::string& text) {
  std::string out;
  for (char c : text) {
    bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

inline std::string HelpPageText(int page) {
  return ReadFile(std::string(KELPO_SOURCE_DIR) + "/help/page" + std::to_string(page) + ".txt");
}

// ENTRY as whole words of FLAT; it may follow the keys named before it
// ("Ctrl-Home/Ctrl-End first/last", "L, B list mode").
inline bool HasEntry(const std::string& flat, const std::string& entry) {
  for (size_t at = flat.find(entry); at != std::string::npos; at = flat.find(entry, at + 1)) {
    char before = flat[at - 1], after = flat[at + entry.size()];
    if ((before == ' ' || before == '/') && after == ' ') return true;
  }
  return false;
}

// NOTES: key names the page mentions without binding them on this screen.
template <class Table>
void ExpectPageMatchesTable(int page, const Table& table, const char* notes) {
  const std::string text = HelpPageText(page);
  ASSERT_FALSE(text.empty()) << "help page " << page;
  const std::string flat = " " + OneBlank(text) + " ";
  std::vector<int> bound;
  for (const auto& row : table) {
    std::vector<int> codes;
    EXPECT_TRUE(KeyCodes(row.keys, &codes)) << "not a key name: " << row.keys;
    EXPECT_FALSE(codes.empty()) << "a row without keys on page " << page;
    EXPECT_TRUE(KeyCodes(row.also, &codes)) << "not a key name: " << row.also;
    for (int c : codes) {
      EXPECT_EQ(std::count(bound.begin(), bound.end(), c), 0) << "key " << c << " twice, again in " << row.keys;
      bound.push_back(c);
    }
    if (!row.help) continue;
    if (*row.help) {
      EXPECT_TRUE(HasEntry(flat, OneBlank(std::string(row.keys) + " " + row.help)))
          << "page " << page << " lacks \"" << row.keys << "  " << row.help << "\"";
    } else {
      EXPECT_NE(flat.find(std::string(row.keys)), std::string::npos)
          << "page " << page << " does not name " << row.keys;
    }
  }
  std::vector<int> noted;
  KeyCodes(notes, &noted);
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    while (!word.empty() && std::string("(").find(word.front()) != std::string::npos) word.erase(0, 1);
    while (!word.empty() && std::string(",.;:)").find(word.back()) != std::string::npos) word.pop_back();
    std::vector<int> codes;
    // Single characters are words as often as keys; only longer key names
    // are held against the table.
    if (word.size() < 2 || !KeyCodes(word.c_str(), &codes)) continue;
    for (int c : codes)
      EXPECT_TRUE(std::count(bound.begin(), bound.end(), c) || std::count(noted.begin(), noted.end(), c))
          << "page " << page << " names " << word << ", a key its table lacks";
  }
}
