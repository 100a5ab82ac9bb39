// Deliberately damaged bases (tests/data/damaged, built by make_damaged.py
// with the expected results in expected.txt): each damage is an error for the
// messages concerned, the rest stays readable, and nothing writes into it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "json_mini.h"
#include "msgapi/msgapi.h"
#include "squish_validate.h"
#include "support/test_support.h"

namespace {

struct Expectation {
  std::string name;
  bool opens = false;
  std::vector<std::pair<dword, std::string>> results;
};

std::vector<Expectation> Expectations() {
  std::vector<Expectation> out;
  std::istringstream in(ReadFile(TestData("damaged/expected.txt")));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    Expectation e;
    std::string open, item;
    words >> e.name >> open;
    e.opens = open == "open";
    while (words >> item) {
      size_t eq = item.find('=');
      e.results.push_back({(dword)std::stoul(item.substr(0, eq)), item.substr(eq + 1)});
    }
    out.push_back(e);
  }
  return out;
}

// What the reader gets for message n: ok, noent, badf or readfail.
std::string Outcome(MSGA* area, dword n, std::string* body) {
  MSGH* h = MsgOpenMsg(area, MOPEN_READ, n);
  if (!h) return msgapierr == MERR_NOENT ? "noent" : msgapierr == MERR_BADF ? "badf" : "other";
  int32_t len = MsgGetTextLen(h), clen = MsgGetCtrlLen(h);
  std::string text(len, '\0'), ctrl(clen, '\0');
  XMSG x;
  int32_t got = MsgReadMsg(h, &x, 0, len, text.data(), clen, ctrl.data());
  MsgCloseMsg(h);
  *body = text;
  return got == len ? "ok" : "readfail";
}

}  // namespace

TEST(SquishDamaged, EachDamageIsAnErrorForItsMessagesOnly) {
  std::vector<Expectation> all = Expectations();
  ASSERT_GE(all.size(), 10u);
  for (const Expectation& e : all) {
    SCOPED_TRACE(e.name);
    bool ok = false;
    std::string source = e.name == "free-loop" ? "echo-killed" : "echo";
    Json manifest =
        json_mini::Parse(ReadFile(TestData("fixtures/squish/" + source + ".json")), &ok);
    TempDir dir;
    CopySquishBase("damaged", e.name, dir.path);
    std::string base = dir / e.name;
    std::string sqd = ReadFile(base + ".sqd"), sqi = ReadFile(base + ".sqi");
    MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
    if (!e.opens) {
      EXPECT_EQ(area, nullptr);
      EXPECT_EQ(msgapierr, MERR_BADF);
      EXPECT_EQ(ReadFile(base + ".sqd"), sqd);
      continue;
    }
    ASSERT_NE(area, nullptr);
    for (const auto& [n, want] : e.results) {
      std::string body;
      EXPECT_EQ(Outcome(area, n, &body), want) << "message " << n;
      if (want == "ok") {
        EXPECT_EQ(body, manifest["messages"][n - 1]["body"].str) << n;
      }
    }
    for (word type : {UID_EXACT, UID_PREV, UID_NEXT})
      for (UMSGID uid : {1u, 6u, 12u, 999u}) MsgUidToMsgn(area, uid, type);
    // Readers and lookups never write; removing a damaged message is refused
    // without touching the files.
    EXPECT_EQ(ReadFile(base + ".sqd"), sqd);
    EXPECT_EQ(ReadFile(base + ".sqi"), sqi);
    for (const auto& [n, want] : e.results)
      if (want == "badf") {
        EXPECT_EQ(MsgKillMsg(area, n), -1) << n;
        EXPECT_EQ(ReadFile(base + ".sqd"), sqd);
        EXPECT_EQ(ReadFile(base + ".sqi"), sqi);
      }
    // Adding still terminates and leaves the readable messages readable.
    MSGH* h = MsgOpenMsg(area, MOPEN_CREATE, 0);
    if (h) {
      XMSG x;
      MsgWriteMsg(h, 0, &x, "new", 4, 4, 0, nullptr);
      MsgCloseMsg(h);
    }
    for (const auto& [n, want] : e.results) {
      std::string body;
      if (want == "ok") {
        EXPECT_EQ(Outcome(area, n, &body), "ok") << "after adding, " << n;
      }
    }
    EXPECT_EQ(MsgCloseArea(area), 0);
  }
}
