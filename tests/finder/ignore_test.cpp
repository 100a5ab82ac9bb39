// Ignore rules: what each kind of IGNORE line matches, how kelpo.cfg spells
// them, and that mail to the user is never ignored.
#include <gtest/gtest.h>

#include "finder_fixture.h"
#include "startup/config_shared.h"
#include "startup/startup.h"

namespace {

class Ignore : public FinderTest {};

XMSG Header(const char* from, const char* to, const char* subj, NETADDR orig) {
  XMSG x;
  std::snprintf(x.from, sizeof x.from, "%s", from);
  std::snprintf(x.to, sizeof x.to, "%s", to);
  std::snprintf(x.subj, sizeof x.subj, "%s", subj);
  x.orig = orig;
  return x;
}

TEST_F(Ignore, EachKindOfRuleMatches) {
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
    rule.areas = c.areas;
    EXPECT_TRUE(IgnorePatternValid(rule)) << c.pattern;
    EXPECT_EQ(IgnoreRuleMatches(rule, Header(c.from, "All", c.subj, c.orig), c.area), c.ignored)
        << c.pattern << " / " << c.from << " / " << c.subj;
  }
}

TEST_F(Ignore, ConfigurationLinesAndMailToTheUser) {
  std::vector<std::string> messages;
  configMessageLog = &messages;
  for (const char* line : {"NAME \"Sysop Name\"", "IGNORE FROM \"Ivan *\" AREAS RU.* SU.*",
                           "IGNORE ADDRESS 2:5020/*", "IGNORE SUBJECT \"buy now\"", "IGNORE WHOM \"x\"",
                           "IGNORE ADDRESS 2:50x0/1", "IGNORE FROM \"Bob\" SOMEWHERE"}) {
    std::string copy = line;
    ParseConfigLine(copy.data());
  }
  configMessageLog = nullptr;
  ASSERT_EQ(settings.ignoreRules.size(), 3u);
  EXPECT_EQ(settings.ignoreRules[0].pattern, "Ivan *");
  EXPECT_EQ(settings.ignoreRules[0].areas, (std::vector<std::string>{"RU.*", "SU.*"}));
  EXPECT_EQ(settings.ignoreRules[1].kind, IgnoreRule::ADDRESS);
  EXPECT_EQ(settings.ignoreRules[2].kind, IgnoreRule::SUBJECT);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_NE(messages[0].find("IGNORE needs FROM, ADDRESS or SUBJECT"), std::string::npos) << messages[0];
  EXPECT_NE(messages[1].find("IGNORE without a valid name, address or subject"), std::string::npos) << messages[1];
  EXPECT_NE(messages[2].find("IGNORE takes AREAS"), std::string::npos) << messages[2];

  Area* area = Configure("NET", "/tmp/z", MSGTYPE_SDM);
  EXPECT_TRUE(IsIgnored(Header("Anyone", "All", "Hi", {2, 5020, 9, 0}), area));
  // Mail to one of the user's names never is.
  EXPECT_FALSE(IsIgnored(Header("Anyone", "SYSOP NAME", "Hi", {2, 5020, 9, 0}), area));
}

}  // namespace
