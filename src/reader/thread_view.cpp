// The thread view: the conversation of the shown message as a tree, one
// line a message (indented by its depth, with date, sender and subject),
// unread messages marked, the shown one highlighted.
#include <algorithm>
#include <ctime>
#include <map>

#include "finder/finder.h"
#include "reader/reader.h"
#include "screen/screen.h"
#include "store/store.h"

namespace {

constexpr int kMaxIndent = 16;
constexpr int kCatchUpMs = 2000;

}  // namespace

bool ThreadView(MessageText* message, Area* area, MSGA* handle, UMSGID lastread, Area** pickedArea,
                UMSGID* pickedUid) {
  if (!message) return false;
  // Links of mail indexed a moment ago count too.
  IndexCatchUp(kCatchUpMs, KeyWaiting);
  std::vector<ThreadEntry> thread = BuildThread(area, handle, message->uid);
  if (thread.empty()) {
    Beep();
    return false;
  }
  // Unread: beyond the lastread of its area (here: beyond what this visit
  // has shown, too).
  std::map<Area*, UMSGID> lastreads;
  auto unread = [&](const ThreadEntry& e) {
    auto at = lastreads.find(e.area);
    if (at == lastreads.end()) {
      UMSGID seen = ReadLastread(e.area);
      if (e.area == area) seen = std::max(seen, lastread);
      at = lastreads.emplace(e.area, seen).first;
    }
    return e.uid > at->second;
  };
  ListScreenSpec spec;
  for (size_t i = 0; i < thread.size(); ++i)
    if (thread[i].current) spec.current = i;
  spec.title = Format(" Thread of \"%s\": %zu message%s", message->header.subj, thread.size(),
                      thread.size() == 1 ? "" : "s");
  spec.hint = " Enter: read the message   Esc: back   *: unread";
  spec.count = [&thread] { return thread.size(); };
  spec.line = [&](size_t i) {
    const ThreadEntry& e = thread[i];
    std::string indent((size_t)std::min(e.depth, kMaxIndent) * 2, ' ');
    std::string where = e.area == area ? "" : "[" + e.area->tag + "] ";
    return Format("%c%s %s  %-20.20s  %s%s", unread(e) ? '*' : ' ', indent.c_str(), IndexDateText(e.date).c_str(),
                  e.from.c_str(), where.c_str(), e.subj.c_str());
  };
  spec.attr = [&thread](size_t i) { return thread[i].current ? settings.colors.asSpecial : settings.colors.msgText; };
  spec.helpPage = HELP_READER;
  PushScreen();
  long pick = RunListScreen(spec);
  PopScreen();
  if (pick < 0) return false;
  *pickedArea = thread[(size_t)pick].area;
  *pickedUid = thread[(size_t)pick].uid;
  return true;
}
