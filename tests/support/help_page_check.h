// Holds a screen's help page against its key tables: every documented row
// stands on the page as its keys followed by its text, every key name the
// page uses is a key of the tables (or one the page's notes name on purpose),
// every name in a table is a key and no table binds a key twice.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "support/test_support.h"

// Runs of blanks and line ends as one blank: the pages wrap a text onto an
// indented next line and set two entries on one line. A text wrapped after
// a slash ("kill/" and "sent" on the next line) is one word again.
inline std::string OneBlank(const std::string& text) {
  std::string out;
  bool wrappedAtSlash = false;
  for (char c : text) {
    bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (c == '\n' && !out.empty() && out.back() == '/') wrappedAtSlash = true;
    if (blank && (out.empty() || out.back() == ' ' || wrappedAtSlash)) continue;
    wrappedAtSlash = false;
    out += blank ? ' ' : c;
  }
  return out;
}

inline std::string HelpPageText(int page) {
  return ReadFile(std::string(KELPO_SOURCE_DIR) + "/help/page" + std::to_string(page) + ".txt");
}

// ENTRY as whole words of FLAT; it may follow the keys named before it
// ("Ctrl-Home/Ctrl-End first/last", "L, B list mode") and end an item of a
// list or a sentence ("P private, C crash").
inline bool HasEntry(const std::string& flat, const std::string& entry) {
  for (size_t at = flat.find(entry); at != std::string::npos; at = flat.find(entry, at + 1)) {
    char before = flat[at - 1], after = flat[at + entry.size()];
    if ((before == ' ' || before == '/') && (after == ' ' || after == ',' || after == '.')) return true;
  }
  return false;
}

// A help page held against the tables of the screens it speaks of: each
// table binds every key once and its documented rows stand on the page;
// tables of the screens beneath (the field editor under a dialog's fields)
// only bind keys; every key name the page uses is bound by one of them, or
// named in the notes on purpose.
class HelpPageCheck {
 public:
  explicit HelpPageCheck(int page) : page_(page), text_(HelpPageText(page)), flat_(" " + OneBlank(text_) + " ") {
    EXPECT_FALSE(text_.empty()) << "help page " << page;
  }

  template <class Table>
  HelpPageCheck& Rows(const Table& table) {
    std::vector<int> own = ExpectEachKeyOnce(table);
    for (const auto& row : table) {
      if (!row.help) continue;
      if (*row.help) {
        EXPECT_TRUE(HasEntry(flat_, OneBlank(std::string(row.keys) + " " + row.help)))
            << "page " << page_ << " lacks \"" << row.keys << "  " << row.help << "\"";
      } else {
        EXPECT_NE(flat_.find(std::string(row.keys)), std::string::npos)
            << "page " << page_ << " does not name " << row.keys;
      }
    }
    bound_.insert(bound_.end(), own.begin(), own.end());
    return *this;
  }

  // Every row names keys, each key of the table once: its codes.
  template <class Table>
  static std::vector<int> ExpectEachKeyOnce(const Table& table) {
    std::vector<int> own;
    for (const auto& row : table) {
      std::vector<int> codes;
      EXPECT_TRUE(KeyCodes(row.keys, &codes)) << "not a key name: " << row.keys;
      EXPECT_FALSE(codes.empty()) << "a row without keys";
      EXPECT_TRUE(KeyCodes(row.also, &codes)) << "not a key name: " << row.also;
      for (int c : codes) {
        EXPECT_EQ(std::count(own.begin(), own.end(), c), 0) << "key " << c << " twice, again in " << row.keys;
        own.push_back(c);
      }
    }
    return own;
  }

  template <class Table>
  HelpPageCheck& Beneath(const Table& table) {
    for (const auto& row : table) {
      KeyCodes(row.keys, &bound_);
      KeyCodes(row.also, &bound_);
    }
    return *this;
  }

  void NamesOnlyBoundKeys(const char* notes) {
    KeyCodes(notes, &bound_);
    std::istringstream words(text_);
    for (std::string word; words >> word;) {
      while (!word.empty() && word.front() == '(') word.erase(0, 1);
      while (!word.empty() && std::string(",.;:)").find(word.back()) != std::string::npos) word.pop_back();
      std::vector<int> codes;
      // Single characters are words as often as keys; only longer key names
      // are held against the tables.
      if (word.size() < 2 || !KeyCodes(word.c_str(), &codes)) continue;
      for (int c : codes)
        EXPECT_TRUE(std::count(bound_.begin(), bound_.end(), c))
            << "page " << page_ << " names " << word << ", a key its tables lack";
    }
  }

 private:
  int page_;
  std::string text_, flat_;
  std::vector<int> bound_;
};

// NOTES: key names the page mentions without binding them on this screen.
template <class Table>
void ExpectPageMatchesTable(int page, const Table& table, const char* notes) {
  HelpPageCheck(page).Rows(table).NamesOnlyBoundKeys(notes);
}
