// Threads from reply links and MSGID/REPLY kludges, within an area and
// across areas, from the index and from the headers of the open area.
#include <gtest/gtest.h>

#include <filesystem>

#include "finder_fixture.h"

namespace {

class Threads : public FinderTest {
 protected:
  void SetUp() override {
    FinderTest::SetUp();
    echo = dir / "echo";
    other = dir / "other";
    Configure("ECHO", echo, MSGTYPE_SQUISH);
    Configure("OTHER", other, MSGTYPE_SQUISH);
  }
  // Writes a message with its MSGID (and REPLY), and links it to its
  // parent's uid in the same area when given.
  UMSGID Post(const std::string& path, const std::string& from, const std::string& id, const std::string& reply,
              UMSGID parent, int day, word type = MSGTYPE_SQUISH) {
    std::string ctrl = "\x01MSGID: " + id + (reply.empty() ? "" : "\x01REPLY: " + reply);
    EXPECT_TRUE(AddMail(path, type, Mail{from, "All", "Topic", "Text.\r", 2024, 5, day, ctrl}));
    MSGA* a = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, type);
    UMSGID uid = MsgMsgnToUid(a, a->num_msg);
    if (parent) {
      MSGEDIT edit;
      edit.set_replyto = true;
      edit.replyto = parent;
      MSGKEY key;
      XMSG x = StoredHeader(a, a->num_msg);
      MsgMakeKey(a, a->num_msg, &x, ctrl.c_str(), (dword)ctrl.size(), &key);
      EXPECT_EQ(MsgEditKey(a, &key, &edit), 0);
      // And the parent's reply slot, as tossers link them.
      dword pn = MsgUidToMsgn(a, parent, UID_EXACT);
      MSGH* msg = MsgOpenMsg(a, MOPEN_READ, pn);
      XMSG px;
      char pctrl[200] = {};
      MsgReadMsg(msg, &px, 0, 0, nullptr, sizeof pctrl - 1, pctrl);
      MsgCloseMsg(msg);
      MSGKEY pkey;
      MsgMakeKey(a, pn, &px, pctrl, (dword)std::strlen(pctrl), &pkey);
      MSGEDIT link;
      link.add_reply = uid;
      EXPECT_EQ(MsgEditKey(a, &pkey, &link), 0);
    }
    MsgCloseArea(a);
    return uid;
  }
  // "depth:from" of each line, "!" after the current one.
  std::vector<std::string> Tree(const std::string& path, UMSGID uid) {
    Area* area = FirstArea(settings.areas);
    while (area && area->path != path) area = area->next;
    MSGA* a = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, area->baseType);
    std::vector<std::string> out;
    for (const ThreadEntry& e : BuildThread(area, a, uid))
      out.push_back(std::to_string(e.depth) + ":" + e.from + (e.current ? "!" : ""));
    MsgCloseArea(a);
    return out;
  }
  std::string echo, other;
};

TEST_F(Threads, LinksKludgesCrosspostsAndMissingParents) {
  UMSGID root = Post(echo, "Root", "1:1/1 1", "", 0, 1);
  UMSGID a = Post(echo, "A", "1:1/1 2", "1:1/1 1", root, 2);
  // Linked by the kludge alone.
  Post(echo, "B", "1:1/1 3", "1:1/1 2", 0, 3);
  // Linked by the reply link alone.
  Post(echo, "C", "", "", root, 4);
  // Its parent is gone: a branch of its own, with its own answer.
  UMSGID orphan = Post(echo, "Orphan", "1:1/1 5", "1:1/1 99", 0, 5);
  Post(echo, "D", "1:1/1 6", "1:1/1 5", orphan, 6);
  // In another area: an answer by kludge, and a crosspost of B (same MSGID).
  UMSGID there = Post(other, "E", "1:1/1 7", "1:1/1 3", 0, 7);
  Post(other, "B", "1:1/1 3", "1:1/1 2", 0, 3);
  Update();

  std::vector<std::string> whole = {"0:Root", "1:A!", "2:B", "3:E", "1:C"};
  EXPECT_EQ(Tree(echo, a), whole);
  EXPECT_EQ(Tree(other, there), (std::vector<std::string>{"0:Root", "1:A", "2:B", "3:E!", "1:C"}));
  EXPECT_EQ(Tree(echo, orphan + 1), (std::vector<std::string>{"0:Orphan", "1:D!"}));

  // Without the index the open area's own links still give its part.
  IndexClose();
  std::filesystem::remove_all(dir / "cache");
  EXPECT_EQ(Tree(echo, a), (std::vector<std::string>{"0:Root", "1:A!", "1:C"}));
}

TEST_F(Threads, AJamThreadIsShownAndJoinsOtherFormats) {
  std::string jam = dir / "jam";
  Configure("JAM", jam, MSGTYPE_JAM | MSGTYPE_ECHO);
  UMSGID root = Post(jam, "Root", "1:1/1 1", "", 0, 1, MSGTYPE_JAM);
  UMSGID a = Post(jam, "A", "1:1/1 2", "1:1/1 1", root, 2, MSGTYPE_JAM);
  // Linked by the reply link alone, and by the kludge alone.
  Post(jam, "B", "", "", a, 3, MSGTYPE_JAM);
  Post(jam, "C", "1:1/1 4", "1:1/1 1", 0, 4, MSGTYPE_JAM);
  // An answer in a Squish area, by its kludge.
  UMSGID there = Post(echo, "D", "1:1/1 5", "1:1/1 2", 0, 5);
  Update();
  std::vector<std::string> whole = {"0:Root", "1:A!", "2:B", "2:D", "1:C"};
  EXPECT_EQ(Tree(jam, a), whole);
  EXPECT_EQ(Tree(echo, there), (std::vector<std::string>{"0:Root", "1:A", "2:B", "2:D!", "1:C"}));
  // From the open JAM area's own links, without the index.
  IndexClose();
  std::filesystem::remove_all(dir / "cache");
  EXPECT_EQ(Tree(jam, a), (std::vector<std::string>{"0:Root", "1:A!", "2:B"}));
}

TEST_F(Threads, LinksInACircleStillShowEveryMessage) {
  UMSGID x = Post(echo, "X", "1:1/1 1", "1:1/1 2", 0, 1);
  Post(echo, "Y", "1:1/1 2", "1:1/1 1", 0, 2);
  Update();
  std::vector<std::string> tree = Tree(echo, x);
  EXPECT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0].substr(0, 2), "0:");
}

}  // namespace
