// The IGNORE lines of kelpo.cfg: the rules they give, the errors of the
// wrong ones, and that mail to the user is never ignored.
#include <gtest/gtest.h>

#include "finder/finder_fixture.h"
#include "startup/config_shared.h"
#include "startup/startup.h"

namespace {

class Ignore : public FinderTest {};


TEST_F(Ignore, ConfigurationLinesAndMailToTheUser) {
  // The NAME line below must count as the first name of a new reading.
  ResetConfigLineState();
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
  EXPECT_TRUE(IsIgnored(MailHeader("Anyone", "All", "Hi", {2, 5020, 9, 0}), area));
  // Mail to one of the user's names never is.
  EXPECT_FALSE(IsIgnored(MailHeader("Anyone", "SYSOP NAME", "Hi", {2, 5020, 9, 0}), area));
}

}  // namespace
