// Mail in CP866, KOI8-R, Latin-1, UTF-8 and CP1251, as crashmail tossed it,
// found by the words the reader shows, typed in any case.
#include <gtest/gtest.h>

#include "finder_fixture.h"

namespace {

class CharsetSearch : public FinderTest {};

TEST_F(CharsetSearch, EachCharsetIsFoundByTheShownWords) {
  CopyTestData("charset/msg", dir / "charset");
  Configure("CHARSET.ECHO", dir / "charset", MSGTYPE_SDM);
  struct Case {
    const char* codepage;
    const char* query;  // as typed, here in UTF-8
    std::multiset<std::string> from;
  } cases[] = {
      {"CP866", "москвы", {"Иван Петров"}},
      {"CP866", "БУЛОК", {"Пётр Сидоров"}},
      {"KOI8-R", "французских булок", {"Пётр Сидоров"}},
      {"ISO-8859-1", "GRÖßE größe", {"René Müller"}},
      {"ISO-8859-1", "from:rené", {"René Müller"}},
      {"ISO-8859-15", "from:ångström", {"Zoë Ångström"}},
      {"CP866", "привет", {"Иван Петров", "Zo? ?ngstr?m", "Test"}},
      {"KOI8-R", "эхо", {"Дмитрий"}},
      {"CP866", "наташа", {"Ольга"}},
      {"CP866", "наука", {"Борис"}},
  };
  for (const Case& c : cases) {
    IndexClose();
    ASSERT_TRUE(SetLocalCodepage(c.codepage));
    std::string notice;
    ASSERT_TRUE(IndexOpen(&notice));
    IndexQueueAll();
    IndexRunAll();
    int lost = 0;
    std::string local = ConvertToLocal(c.query, "UTF-8", &lost);
    std::multiset<std::string> from;
    for (const IndexHit& h : FindMessages(ParseQuery(local), 100)) {
      std::string shown;
      ASSERT_TRUE(ConvertFromLocal(h.from, "UTF-8", &shown));
      from.insert(shown);
    }
    EXPECT_EQ(from, c.from) << c.codepage << " " << c.query;
  }
}

}  // namespace
