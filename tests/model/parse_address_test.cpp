// ParseAddress: every written form, with an own address giving the defaults
// and with index -1 keeping what the target held.
#include <gtest/gtest.h>

#include "model/model.h"
#include "screen/screen.h"
#include "support/test_support.h"

namespace {

// Feeds written addresses to ParseAddress and compares the whole NETADDR it leaves behind. The
// fixture puts own addresses at indices 0 and 2 of the start-up settings, and the index in a call
// picks the one that fills in missing parts. Targets start as 9:99/999.9999, so a part that was
// kept can be told from one that was defaulted or set to zero.
class ParseAddressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    StartUpSettings().akas[0] = {2, 280, 5, 0};
    StartUpSettings().akas[2] = {21, 1, 100, 7};
  }
};

TEST_F(ParseAddressTest, FormsWithDefaultsFromTheOwnAddress) {
  const NETADDR old{9, 99, 999, 9999};
  // A missing point becomes 0 and is not inherited: with index 2, "77" gives 21:1/77.0 although
  // the own point is 7. The own node is used only when the text starts with the point, as in ".1".
  const struct {
    const char* text;
    int aka;
    NETADDR expect;
  } cases[] = {
      {"2:280/77.1", 0, {2, 280, 77, 1}},
      {"280/77", 0, {2, 280, 77, 0}},
      {"77", 0, {2, 280, 77, 0}},
      {"77.1", 0, {2, 280, 77, 1}},
      {".1", 0, {2, 280, 5, 1}},
      {".3", 0, {2, 280, 5, 3}},
      {"2:77", 0, {2, 280, 77, 0}},
      {"1:10/20", 0, {1, 10, 20, 0}},
      {"77", 2, {21, 1, 77, 0}},
      {".1", 2, {21, 1, 100, 1}},
      {"3:/5", 2, {3, 0, 5, 0}},
      {"", 0, {2, 280, 0, 0}},
      {"1:2/3.", 0, {1, 2, 3, 0}},
      {"70000:1/2", 0, {70000 & 0xFFFF, 1, 2, 0}},
      {"1:2/3.4.5", 0, {1, 2, 3, 4}},
      {"-1:2/3", 0, {0xFFFF, 2, 3, 0}},
      // Out-of-range indices give no defaults rather than reading past akas.
      {"77", 10, {9, 99, 77, 0}},
      {"77", -7, {9, 99, 77, 0}},
  };
  for (const auto& c : cases) {
    NETADDR target = old;
    ParseAddress(c.text, &target, c.aka);
    EXPECT_EQ(target, c.expect) << '"' << c.text << "\" aka " << c.aka;
  }
}

TEST_F(ParseAddressTest, IndexMinusOneKeepsTheTargetsParts) {
  const NETADDR old{9, 99, 999, 9999};
  const struct {
    const char* text;
    NETADDR expect;
  } cases[] = {
      {"2:280/77.1", {2, 280, 77, 1}},
      {"280/77", {9, 280, 77, 0}},
      {"77", {9, 99, 77, 0}},
      {"77.1", {9, 99, 77, 1}},
      {".1", {9, 99, 999, 1}},
      {"2:77", {2, 99, 77, 0}},
  };
  for (const auto& c : cases) {
    NETADDR target = old;
    ParseAddress(c.text, &target, -1);
    EXPECT_EQ(target, c.expect) << c.text;
  }
  // Null text must leave the target alone; with a null target the call only has to return.
  NETADDR untouched = old;
  ParseAddress(nullptr, &untouched, 0);
  EXPECT_EQ(untouched, old);
  ParseAddress("1:2/3", nullptr, 0);
}

}  // namespace
