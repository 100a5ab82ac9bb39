// Two Kelpos started on one program directory (two logins of one sysop)
// writing at the same time: each text reaches the base whole and as its own
// editor left it, and none is lost. The editor is a real script that takes
// its time, so that both run at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "e2e/compose_node.h"
#include "e2e/tmux_session.h"
#include "msgapi/msgapi.h"
#include "support/test_support.h"

namespace {

constexpr int kWait = 15000;
constexpr int kRounds = 30;

dword Count(const std::string& base) {
  MSGA* area = MsgOpenArea(base.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
  if (!area) return 0;
  dword n = area->num_msg;
  MsgCloseArea(area);
  return n;
}

bool WaitCount(const std::string& base, dword count) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
  while (std::chrono::steady_clock::now() < end) {
    if (Count(base) >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(TwoKelpos, EachStoresItsOwnTextsInOneProgramDirectory) {
  TempDir root;
  MINF minf;
  minf.def_zone = 2;
  MsgOpenApi(&minf);
  std::string base = root / "echo";
  for (const char* ext : {".sqd", ".sqi"}) CopyTestData(std::string("fixtures/squish/echo") + ext, base + ext);
  ComposeNode node(root / "home");
  // The editor of each Kelpo counts its own runs, waits so that the other
  // Kelpo writes its exchange file meanwhile, and puts its mark on top.
  WriteFile(node.home + "/editor.sh",
            "#!/bin/sh\n"
            "d='" + node.home + "'\n"
            "n=$(cat \"$d/count.$WHO\" 2>/dev/null || echo 0); n=$((n+1))\n"
            "sleep 0.2\n"
            "{ printf 'Text %s %s.\\n' \"$WHO\" \"$n\"; cat \"$1\"; } > \"$1.$WHO\" && mv \"$1.$WHO\" \"$1\"\n"
            "echo $n > \"$d/count.$WHO\"\n");
  node.Config("ADDRESS 2:250/100\nECHOAREA \"Echo\" ECHO " + base + " -$\n");
  dword before = Count(base);

  std::string command = std::string(KELPO_BINARY) + " -c" + node.home;
  TmuxSession a = TmuxStart(command, 80, 25, node.home, {"WHO=A"});
  TmuxSession b = TmuxStart(command, 80, 25, node.home, {"WHO=B"});
  for (TmuxSession* s : {&a, &b}) {
    ASSERT_TRUE(TmuxWaitFor(*s, "Echo", kWait)) << TmuxCapture(*s);
    TmuxSendKey(*s, "Enter");
    ASSERT_TRUE(TmuxWaitFor(*s, "Area: Echo", kWait)) << TmuxCapture(*s);
  }
  // A quick reply goes straight to the editor: both editors run at once.
  for (int round = 1; round <= kRounds; ++round) {
    TmuxSend(a, "T");
    TmuxSend(b, "T");
    ASSERT_TRUE(WaitCount(base, before + 2 * (dword)round))
        << "round " << round << "\n" << TmuxCapture(a) << "\n" << TmuxCapture(b);
  }
  for (TmuxSession* s : {&a, &b}) {
    TmuxSendKey(*s, "M-x");
    EXPECT_EQ(TmuxWaitExit(*s, kWait), 0) << TmuxCapture(*s);
  }

  std::set<std::string> marks;
  std::vector<Message> stored = ReadArea(base, MSGTYPE_SQUISH);
  ASSERT_EQ(stored.size(), before + 2 * kRounds);
  for (size_t i = before; i < stored.size(); ++i) {
    const std::string& body = stored[i].body;
    std::string mark = body.substr(0, body.find('\r'));
    EXPECT_EQ(body.find("Text ", 1), std::string::npos) << "one editor's text only: " << body;
    marks.insert(mark);
  }
  for (const char* who : {"A", "B"})
    for (int n = 1; n <= kRounds; ++n)
      EXPECT_EQ(marks.count("Text " + std::string(who) + " " + std::to_string(n) + "."), 1u) << who << n;
  for (const std::string& name : ListDir(node.home))
    EXPECT_EQ(name.find(".msg"), std::string::npos) << "every stored text's file is gone: " << name;
}

}  // namespace
