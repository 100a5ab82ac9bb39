// The fixture test on the Squish base "echo", for the tests of the
// message-base library and every layer above it.
#include <string>

#include "msgapi/msgapi.h"
#include "support/test_support.h"

void SquishEchoTest::SetUp() {
  for (const char* ext : {".sqd", ".sqi"})
    WriteFile(dir / "echo" + ext, ReadFile(TestData(std::string("fixtures/squish/echo") + ext)));
  area = MsgOpenArea((dir / "echo").c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  ASSERT_NE(area, nullptr);
}

void SquishEchoTest::TearDown() {
  if (area) {
    MsgUnlock(area);
    EXPECT_EQ(MsgCloseArea(area), 0);
  }
}
