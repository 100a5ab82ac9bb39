// The manual page kelpo.cfg(5) and examples/kelpo.cfg describe every keyword
// the configuration reader takes: a keyword added to the reader without its
// entry fails here.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "startup/startup.h"
#include "support/test_support.h"

namespace {

const std::string kSource = KELPO_SOURCE_DIR;

// A man page entry: a .TP paragraph whose tag line starts with the keyword in
// bold (.B, .BI or .BR).
bool HasManEntry(const std::string& page, const std::string& keyword) {
  std::regex entry("\\.TP[^\\n]*\\n\\.B[IR]? \"?" + keyword + "[ \"\\n]");
  return std::regex_search(page, entry);
}

// An example line, commented out or not: the keyword at the start of a line.
bool HasExample(const std::string& config, const std::string& keyword) {
  std::regex line("(^|\\n);? ?" + keyword + "( |\\n)");
  return std::regex_search(config, line);
}

}  // namespace

TEST(ConfigDocs, EveryKeywordHasItsManualEntryAndAnExample) {
  const std::string page = ReadFile(kSource + "/doc/kelpo.cfg.5");
  const std::string example = ReadFile(kSource + "/examples/kelpo.cfg");
  ASSERT_FALSE(page.empty());
  ASSERT_FALSE(example.empty());
  std::vector<std::string> keywords = ConfigKeywords();
  ASSERT_FALSE(keywords.empty());
  for (const std::string& keyword : keywords) {
    EXPECT_TRUE(HasManEntry(page, keyword)) << keyword << " has no entry in doc/kelpo.cfg.5";
    EXPECT_TRUE(HasExample(example, keyword)) << keyword << " is not shown in examples/kelpo.cfg";
  }
}

TEST(ConfigDocs, TheCheckTellsAnEntryFromAMention) {
  const std::string page = ".TP\n.BI NAME \" name\"\nYour name; see also ALIAS.\n";
  EXPECT_TRUE(HasManEntry(page, "NAME"));
  EXPECT_FALSE(HasManEntry(page, "ALIAS"));
  EXPECT_FALSE(HasManEntry(page, "NAM"));
  EXPECT_TRUE(HasExample("; a comment\n;NODELIST /x\n", "NODELIST"));
  EXPECT_FALSE(HasExample("; see NODELIST below\n", "NODELIST"));
}
