// Ignore rules: what each kind of rule matches (how kelpo.cfg spells them:
// tests/startup/config_ignore_test.cpp).
#include <gtest/gtest.h>

#include "finder_fixture.h"

namespace {

// Checks IgnoreRuleMatches against a table in which each row gives a rule, a message header, an
// area and the expected answer. The test opens no base and asks no index; the fixture serves to
// start from clean settings and to configure two areas.
class Ignore : public FinderTest {};


TEST_F(Ignore, EachKindOfRuleMatches) {
  // The paths are placeholders that the test doesn't open; the tags are what the area patterns are
  // compared with.
  Area* echo = Configure("RU.FIDO", "/tmp/x", MSGTYPE_SQUISH);
  Area* other = Configure("COMP.LINUX", "/tmp/y", MSGTYPE_SQUISH);
  struct Case {
    IgnoreRule::Kind kind;
    const char* pattern;
    std::vector<std::string> areas;
    const char* from;
    NETADDR orig;
    const char* subj;
    Area* area;
    bool ignored;
  } cases[] = {
      {IgnoreRule::FROM, "ivan troll", {}, "Ivan Troll", {2, 5020, 1, 0}, "Hi", echo, true},
      {IgnoreRule::FROM, "ivan*", {}, "IVAN Trollenko", {2, 5020, 1, 0}, "Hi", echo, true},
      {IgnoreRule::FROM, "*troll", {}, "Ivan Trolls", {2, 5020, 1, 0}, "Hi", echo, false},
      {IgnoreRule::FROM, "iv?n*", {}, "Iwan Troll", {2, 5020, 1, 0}, "Hi", echo, false},
      {IgnoreRule::ADDRESS, "2:5020/*", {}, "Anyone", {2, 5020, 77, 3}, "Hi", echo, true},
      {IgnoreRule::ADDRESS, "2:5020/*", {}, "Anyone", {2, 5021, 77, 0}, "Hi", echo, false},
      {IgnoreRule::ADDRESS, "2:5020/77", {}, "Anyone", {2, 5020, 77, 1}, "Hi", echo, false},
      {IgnoreRule::ADDRESS, "2:5020/77.*", {}, "Anyone", {2, 5020, 77, 1}, "Hi", echo, true},
      {IgnoreRule::ADDRESS, "5020/77", {}, "Anyone", {3, 5020, 77, 0}, "Hi", echo, true},
      {IgnoreRule::ADDRESS, "2:*", {}, "Anyone", {1, 5020, 77, 0}, "Hi", echo, false},
      {IgnoreRule::SUBJECT, "buy now", {}, "Anyone", {2, 5020, 1, 0}, "Re: NOW you can BUY!", echo, true},
      {IgnoreRule::SUBJECT, "buy now", {}, "Anyone", {2, 5020, 1, 0}, "Buying now", echo, false},
      {IgnoreRule::FROM, "ivan*", {"RU.*"}, "Ivan", {2, 5020, 1, 0}, "Hi", echo, true},
      {IgnoreRule::FROM, "ivan*", {"RU.*"}, "Ivan", {2, 5020, 1, 0}, "Hi", other, false},
      {IgnoreRule::FROM, "ivan*", {"ru.fido", "comp.linux"}, "Ivan", {2, 5020, 1, 0}, "Hi", other, true},
  };
  for (const Case& c : cases) {
    IgnoreRule rule;
    rule.kind = c.kind;
    rule.pattern = c.pattern;
    // An empty list puts no limit on the areas. Otherwise one fitting pattern is enough, in any
    // case: "comp.linux" covers COMP.LINUX.
    rule.areas = c.areas;
    EXPECT_TRUE(IgnorePatternValid(rule)) << c.pattern;
    // "2:5020/77" misses point 1 while "2:5020/77.*" takes it, and "5020/77" without a zone fits
    // zone 3. Subject words match whole and in any order, so "buy now" fits "NOW you can BUY!" but
    // not "Buying now".
    EXPECT_EQ(IgnoreRuleMatches(rule, MailHeader(c.from, "All", c.subj, c.orig), c.area), c.ignored)
        << c.pattern << " / " << c.from << " / " << c.subj;
  }
}

}  // namespace
