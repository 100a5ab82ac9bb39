// The search index kept up to date while the user reads: opened at start-up,
// every area queued, and the indexing run in short steps whenever the key
// reader waits, with its progress at the right of the status line.
#include <chrono>

#include "finder/finder.h"
#include "screen/screen.h"
#include "startup/startup.h"

namespace {

// One step's share of the wait: short enough that a typed key is answered
// at once.
constexpr int kStepMs = 20;
// Indexing that is over sooner than this shows nothing.
constexpr int kQuietMs = 300;

using Clock = std::chrono::steady_clock;

struct IdleState {
  bool opened = false;
  bool running = false;
  bool shown = false;
  Clock::time_point since;
  std::string notice;
};
IdleState idle;

void ShowProgress() {
  IndexProgress p = IndexStatus();
  std::string text = p.todo > 0 ? Format(" Indexing %ld of %ld ", p.done, p.todo)
                                : Format(" Indexing: %d areas to look at ", p.areasLeft);
  if (!idle.notice.empty()) text = " " + idle.notice + " -" + text;
  if ((int)text.size() > screenCols) text = text.substr(text.size() - (size_t)screenCols);
  PrintAt(screenRows - 1, screenCols - (int)text.size(), settings.colors.msgBar, text.c_str());
  idle.shown = true;
  TermPresentIfDue();
}

// The index is opened at the first wait, so that start-up does not wait for
// it.
bool OpenAtFirstWait() {
  idle.opened = true;
  std::string notice;
  if (!IndexOpen(&notice)) {
    if (!notice.empty()) TimedNotice(notice.c_str(), 18);
    return false;
  }
  idle.notice = notice;
  IndexQueueAll();
  return true;
}

bool IdleIndexStep() {
  if (!idle.opened && !OpenAtFirstWait()) {
    SetIdleWork(nullptr);
    return false;
  }
  // Work goes on while the step says so (after the messages, the file is
  // given back its unused pages).
  if (!idle.running && !IndexBusy()) return false;
  if (!idle.running) {
    idle.running = true;
    idle.since = Clock::now();
  }
  bool more = IndexStep(kStepMs);
  if (more) {
    if (idle.shown || Clock::now() - idle.since > std::chrono::milliseconds(kQuietMs)) ShowProgress();
    return true;
  }
  idle.running = false;
  idle.notice.clear();
  if (idle.shown) {
    // What the progress covered comes back.
    idle.shown = false;
    RepaintScreens();
  }
  return false;
}

}  // namespace

void StartIndexing() {
  idle = IdleState{};
  SetIdleWork(IdleIndexStep);
}
