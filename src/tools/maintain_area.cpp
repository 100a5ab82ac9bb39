// The maintenance menu of an area. Each menu entry runs the
// command that kelpo.cfg gives it (PACK_COMMAND, REINDEX_COMMAND,
// FIX_COMMAND, INSPECT_COMMAND, RENUMBER_COMMAND) or, when none is set, the
// library's own operation. The area is closed meanwhile and opened again.
#include <errno.h>
#include <time.h>

#include <cstdlib>
#include <cstring>

#include "screen/screen.h"
#include "store/store.h"
#include "tools/tools.h"

namespace {

enum class Job { PACK, REINDEX, FIX, INSPECT, RENUMBER };

const std::string& CommandOf(Job job) {
  switch (job) {
    case Job::PACK: return settings.packCommand;
    case Job::REINDEX: return settings.reindexCommand;
    case Job::FIX: return settings.fixCommand;
    case Job::INSPECT: return settings.inspectCommand;
    case Job::RENUMBER: break;
  }
  return settings.renumberCommand;
}

double NowSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + ts.tv_nsec / 1e9;
}

std::string FailureText(const char* what) {
  switch (msgapierr) {
    case MERR_SHARE:
      return Format("%s: the area is in use by another program; try again later.", what);
    case MERR_BADF:
      return Format("%s: the area is damaged; the fix can repair it.", what);
    case MERR_NODS:
      return Format("%s: writing failed (disk full?); the area is unchanged.", what);
    case MERR_NOENT:
      return Format("%s: the area's files are missing.", what);
  }
  return Format("%s failed (error %d); the area is unchanged.", what, msgapierr);
}

void ShowResultLines(const std::vector<std::string>& lines) {
  int row = 2;
  for (const std::string& l : lines) PrintAt(row++, 0, 7, l.c_str());
}

// The library does the work; the screen says what it kept and how long it
// took.
void RunBuiltIn(Job job, Area* area) {
  static const char* const kWhat[] = {"Pack", "Re-index", "Fix", "Inspect", "Renumber"};
  const char* what = kWhat[(int)job];
  PrintAt(0, 0, 7, Format("%s of %s (%s)...", what, area->tag.c_str(), area->path.c_str()).c_str());
  TermPresent();
  double start = NowSeconds();
  int32_t kept = -1;
  MsgAreaReport report;
  switch (job) {
    case Job::PACK: kept = MsgPackArea(area->path.c_str()); break;
    case Job::REINDEX: kept = MsgReindexArea(area->path.c_str()); break;
    case Job::FIX: kept = MsgFixArea(area->path.c_str()); break;
    case Job::INSPECT: kept = MsgInspectArea(area->path.c_str(), &report); break;
    case Job::RENUMBER: kept = MsgRenumberArea(area->path.c_str(), settings.lastreadName.c_str()); break;
  }
  double took = NowSeconds() - start;
  if (kept < 0) {
    ShowResultLines({FailureText(what)});
  } else if (job == Job::INSPECT) {
    ShowResultLines({
        Format("Messages: %u (the chain reaches %u)", (unsigned)report.messages, (unsigned)report.chainMessages),
        Format("Data file: %llu bytes, %u killed messages' frames (%llu bytes a pack gives back)",
               (unsigned long long)report.dataBytes, (unsigned)report.freeFrames,
               (unsigned long long)report.freeBytes),
        Format("Message chain: %s", report.chainOk ? "sound" : "damaged (run the fix)"),
        Format("Index: %s", report.indexOk ? "matches the chain" : "does not match the chain (re-index or fix)"),
    });
  } else {
    ShowResultLines({Format("%s done: %d messages kept, %.2f seconds.", what, (int)kept, took)});
  }
}

// The tool runs on the real terminal; its output stays there until the
// user has read it.
void RunCommand(const std::string& line) {
  PrintAt(0, 0, 7, Format("Executing: \"%s\"", line.c_str()).c_str());
  SetCursorPos(2, 0);
  static const char* const kScript =
      "printf '%s\\n\\n' \"$1\"; \"$2\" -c \"$3\"; s=$?; "
      "printf '\\nPress Enter to return to Kelpo'; read _; exit $s";
  int status = RunProgram({"/bin/sh", "-c", kScript, "kelpo", "Executing: \"" + line + "\"", InterpreterPath(), line});
  if (status < 0) {
    PrintAt(2, 0, 7, Format("Can't run the command: %s", strerror(errno)).c_str());
  } else if (status > 128) {
    PrintAt(2, 0, 7, Format("The command was ended by signal %d; the area is opened again.", status - 128).c_str());
  } else {
    PrintAt(2, 0, 7, Format("The command ended with exit status %d.", status).c_str());
  }
}

}  // namespace

std::string MaintenanceCommandLine(const std::string& command, const Area* area) {
  std::string out;
  bool havePath = false;
  for (size_t i = 0; i < command.size(); ++i) {
    if (command[i] != '%' || i + 1 == command.size()) {
      out += command[i];
      continue;
    }
    char c = command[++i];
    if (c == 'p') {
      out += ShellQuote(area->path);
      havePath = true;
    } else if (c == 't') {
      out += ShellQuote(area->tag);
    } else if (c == '%') {
      out += '%';
    } else {
      out += '%';
      out += c;
    }
  }
  if (!havePath) out += " " + ShellQuote(area->path);
  return out;
}

MaintainResult MaintainArea(Area* area, MSGA*& handle, UMSGID lastread) {
  Job job;
  if (area->baseType & MSGTYPE_SDM) {
    if (!AskYesNo("Sure you want to renumber? (y/N)")) return MaintainResult::GoOn;
    job = Job::RENUMBER;
  } else {
    const char* const entries[] = {" Pack message area     ", " Re-index message area ", " Fix message area      ",
                                   " Inspect message area  "};
    char** items = static_cast<char**>(XCalloc(5, sizeof(char*)));
    for (int i = 0; i < 4; ++i) items[i] = XStrdup(entries[i]);
    int choice = PickList(items, 5, 21, 23, 56, HELP_MOVE_UPKEEP);
    FreePickList(items);
    if (choice < 0) return MaintainResult::GoOn;
    job = (Job)choice;
  }
  ShowFault(WriteLastread(area, lastread));
  if (MsgCloseArea(handle) != 0) {
    TimedNotice("Error closing area!", 0, NOTICE_STAYS);
    return MaintainResult::GoOn;
  }
  handle = nullptr;

  PushScreen();
  SetCursorShape(2);
  FillRect(0, 0, screenRows - 1, screenCols - 1, 7, ' ');
  const std::string& command = CommandOf(job);
  if (command.empty()) RunBuiltIn(job, area);
  else RunCommand(MaintenanceCommandLine(command, area));
  SetCursorShape(0);
  PrintLine(screenRows - 1, 0, settings.colors.msgBar, "Press any key to return to Kelpo");
  GetKey();
  PopScreen();

  handle = MsgOpenArea(area->path.c_str(), MSGAREA_CRIFNEC, area->baseType);
  if (!handle) {
    Notice("Error re-opening area!");
    return MaintainResult::LeaveArea;
  }
  if (RefreshAreaCounts(area, handle) > 0 && handle->num_msg > 0) return MaintainResult::GoOn;
  MsgCloseArea(handle);
  handle = nullptr;
  return MaintainResult::LeaveArea;
}
