/*
 * Checks that KeyCodes turns the key names written in help pages into key codes, in the order
 * written, and refuses names it does not know.
 */
#include <gtest/gtest.h>

#include <vector>

#include "screen/screen.h"

namespace {

// A capital letter stands for both cases, a small one for itself. Ctrl-U is 'U' - 64 = 21.
TEST(KeyCodes, NamesAsTheHelpPagesWriteThem) {
  struct Case {
    const char* names;
    std::vector<int> codes;
  } cases[] = {
      {"E, Ins, Alt-E", {'E', 'e', K_INS, K_ALT_E}},
      {"R, q", {'R', 'r', 'q'}},
      {"Up/Down PgUp/PgDn", {K_UP, K_DOWN, K_PGUP, K_PGDN}},
      {"+/-", {'+', '-'}},
      {"1-3", {'1', '2', '3'}},
      {"Grey +, Alt-=", {K_GREY_PLUS, K_ALT_EQUALS}},
      {"Grey -, Alt-minus", {K_GREY_MINUS, K_ALT_MINUS}},
      {"Ctrl-U, Ctrl-Home", {21, K_CTRL_HOME}},
      {"ESC, Esc, Space, F1", {K_ESC, K_ESC, ' ', K_F1}},
      {nullptr, {}},
  };
  for (const Case& c : cases) {
    std::vector<int> codes;
    EXPECT_TRUE(KeyCodes(c.names, &codes)) << c.names;
    EXPECT_EQ(codes, c.codes) << c.names;
  }
  for (const char* bad : {"Alt-Z", "Enterr", "Ctrl-", "9-1", "first/last"}) {
    std::vector<int> codes;
    EXPECT_FALSE(KeyCodes(bad, &codes)) << bad;
  }
}

}  // namespace
