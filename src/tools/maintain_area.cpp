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

// The user's choice becomes a Job, which then runs either as a configured shell command or as a
// library call chosen by the area's base type. MaintainArea drives this: it stores the lastread
// and closes the handle before the job touches the files, then opens the area again and recounts
// it. An area that can't be opened again, or has no messages left, ends in LeaveArea with an empty
// handle. The order of Job's values matters, because the picked menu row is cast to a Job and the
// Job indexes the titles in RunBuiltIn.
enum class Job { PACK, REINDEX, FIX, INSPECT, RENUMBER };

// Returns a reference into settings, not a copy. RENUMBER breaks out so that the function ends in
// a return, and without a default label a compiler can warn about a Job that has no case.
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

// Only the difference between two calls means anything. The monotonic clock keeps that difference
// right when the system time is set during a long job.
double NowSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + ts.tv_nsec / 1e9;
}

// Takes the most specific account first: the state text, then the errno the caller saved, then
// msgapierr alone. msgapierr is read here directly, so no other library call may come between the
// failure and this one.
std::string FailureText(const char* what, int error) {
  // A state left by another program comes with its own account.
  if (!squishStateText.empty()) return Format("%s failed. %s", what, squishStateText.c_str());
  // A write past the file-size limit or onto a full disk names its cause.
  if (msgapierr == MERR_NODS && (error == EFBIG || error == ENOSPC || error == EDQUOT))
    return Format("%s: writing failed (%s); the area is unchanged.", what, strerror(error));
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

// Prints from row 2, below the title, and gives each part between newlines its own row. With
// "ab\ncd" the first pass prints "ab" and sets at to 3, the second prints "cd" and sets it to 6,
// past the size of 5. Because the test is <=, an empty string still takes one blank row.
void ShowResultLines(const std::vector<std::string>& lines) {
  int row = 2;
  for (const std::string& l : lines)
    for (size_t at = 0; at <= l.size();) {
      size_t end = l.find('\n', at);
      if (end == std::string::npos) end = l.size();
      PrintAt(row++, 0, 7, l.substr(at, end - at).c_str());
      at = end + 1;
    }
}

// The library does the work; the screen says what it kept and how long it
// took.
void RunBuiltIn(Job job, Area* area) {
  static const char* const kWhat[] = {"Pack", "Re-index", "Fix", "Inspect", "Renumber"};
  const char* what = kWhat[(int)job];
  PrintAt(0, 0, 7, Format("%s of %s (%s)...", what, area->tag.c_str(), area->path.c_str()).c_str());
  // Brings the title to the terminal now, since nothing more is drawn until the library call
  // returns.
  TermPresent();
  double start = NowSeconds();
  int32_t kept = -1;
  MsgAreaReport report;
  std::vector<std::string> dropped;
  // Cleared so that a value left by an earlier call can't be reported as the cause of this
  // failure.
  errno = 0;
  const bool jam = (area->baseType & MSGTYPE_JAM) != 0;
  const char* path = area->path.c_str();
  switch (job) {
    case Job::PACK: kept = jam ? JamPackArea(path, area->baseType) : MsgPackArea(path); break;
    case Job::REINDEX: kept = jam ? JamReindexArea(path, area->baseType) : MsgReindexArea(path); break;
    case Job::FIX: kept = jam ? JamFixArea(path, area->baseType) : MsgFixAreaTelling(path, &dropped); break;
    case Job::INSPECT: kept = jam ? JamInspectArea(path, area->baseType, &report) : MsgInspectArea(path, &report); break;
    // Needs no JAM variant: MaintainArea picks RENUMBER only for MSGTYPE_SDM areas.
    case Job::RENUMBER: kept = MsgRenumberArea(path, settings.lastreadName.c_str()); break;
  }
  // Saved at once, before later calls can change errno.
  int error = errno;
  double took = NowSeconds() - start;
  // Only a negative count is a failure; 0 is a job that succeeded and kept no messages.
  if (kept < 0) {
    ShowResultLines({FailureText(what, error)});
  } else if (job == Job::INSPECT && (area->baseType & MSGTYPE_JAM)) {
    // Here chainMessages is the leading count and messages is the header's claim; the other branch
    // leads with messages.
    ShowResultLines({
        Format("Messages: %u (the header says %u)", (unsigned)report.chainMessages, (unsigned)report.messages),
        Format("Text file: %llu bytes; %u deleted messages (%llu bytes a pack gives back)",
               (unsigned long long)report.dataBytes, (unsigned)report.freeFrames,
               (unsigned long long)report.freeBytes),
        Format("Headers: %s", report.chainOk ? "sound" : "damaged or stale bytes between them (run the fix)"),
        Format("Index: %s", report.indexOk ? "matches the headers" : "does not match the headers (re-index or fix)"),
    });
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
    std::vector<std::string> lines = {Format("%s done: %d messages kept, %.2f seconds.", what, (int)kept, took)};
    if (job == Job::FIX) {
      // Every message the fix left out, and why; as many as the screen holds.
      lines.push_back(dropped.empty() ? "No message was dropped."
                                      : Format("Messages dropped: %d", (int)dropped.size()));
      // On 25 rows room is 17: the two summary lines take rows 2 and 3, the entries rows 4 to 20
      // and the "more" line row 21, clear of the prompt on row 24. The comparison comes before the
      // subtraction so that a tiny screen can't wrap the unsigned value.
      const size_t room = screenRows > 8 ? (size_t)screenRows - 8 : 1;
      for (size_t i = 0; i < dropped.size() && i < room; ++i) lines.push_back("  " + dropped[i]);
      if (dropped.size() > room) lines.push_back(Format("  ... and %d more", (int)(dropped.size() - room)));
    }
    ShowResultLines(lines);
  }
}

// The tool runs on the real terminal; its output, and how it ended, stay
// there until the user has read them: that prompt is the only one.
void RunCommand(const std::string& line) {
  PrintAt(0, 0, 7, Format("Executing: \"%s\"", line.c_str()).c_str());
  SetCursorPos(2, 0);
  // The title and the command arrive as $1 and $2 instead of being pasted into the script, so
  // their quotes and percent signs can't alter it. The command gets an inner shell, so an exit in
  // it still leads to the status line and the prompt. A status above 128 is read as 128 plus the
  // signal, so 130 shows as signal 2.
  static const char* const kScript =
      "printf '%s\\n\\n' \"$1\"; /bin/sh -c \"$2\"; s=$?; "
      "if [ $s -gt 128 ]; then printf '\\nThe command was ended by signal %d; the area is opened again.\\n' $((s - 128)); "
      "else printf '\\nThe command ended with exit status %d.\\n' $s; fi; "
      "printf 'Press Enter to return to Kelpo'; read _; exit $s";
  int status = RunProgram({"/bin/sh", "-c", kScript, "kelpo", "Executing: \"" + line + "\"", line});
  // Negative means the program couldn't be run; a command's own non-zero status has already been
  // shown by the script.
  if (status < 0) Notice(Format("Can't run the command: %s", strerror(errno)).c_str());
}

}  // namespace

// Expands %p to the quoted path, %t to the quoted tag and %% to a percent sign; other pairs stay
// as written. A command without %p gets the path appended. In "%%p" the first two characters are
// used up together, giving a literal "%p" that doesn't count as the path.
std::string MaintenanceCommandLine(const std::string& command, const Area* area) {
  std::string out;
  bool havePath = false;
  for (size_t i = 0; i < command.size(); ++i) {
    // A lone percent sign at the very end is kept, as there is no character after it to read.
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

MaintainResult MaintainArea(Area* area, AreaHandle& handle, UMSGID lastread) {
  Job job;
  if (area->baseType & MSGTYPE_SDM) {
    if (!AskYesNo("Sure you want to renumber? (y/N)")) return MaintainResult::GoOn;
    job = Job::RENUMBER;
  } else {
    const std::vector<std::string> items = {" Pack message area     ", " Re-index message area ",
                                            " Fix message area      ", " Inspect message area  "};
    int choice = PickList(items, 5, 21, 23, 56, HELP_MOVE_UPKEEP);
    if (choice < 0) return MaintainResult::GoOn;
    // Rows 0 to 3 become PACK to INSPECT, so a new row must match Job's order.
    job = (Job)choice;
  }
  // From the area list there is no visit: no lastread to keep, no handle.
  if (handle) {
    ShowFault(WriteLastread(area, lastread));
    // release() gives up ownership first, so the AreaHandle won't close the same area a second
    // time. If closing fails, the job isn't run.
    if (MsgCloseArea(handle.release()) != 0) {
      TimedNotice("Error closing area!", 0, NOTICE_STAYS);
      return MaintainResult::GoOn;
    }
  }

  // Paired with PopScreen below; a return added in between would leave the saved screen on the
  // stack.
  PushScreen();
  SetCursorShape(2);
  FillRect(0, 0, screenRows - 1, screenCols - 1, 7, ' ');
  const std::string& command = CommandOf(job);
  if (command.empty()) {
    RunBuiltIn(job, area);
    SetCursorShape(0);
    PrintLine(screenRows - 1, 0, settings.colors.msgBar, "Press any key to return to Kelpo");
    GetKey();
  } else {
    // The tool's own prompt is the one: its output stayed until Enter.
    RunCommand(MaintenanceCommandLine(command, area));
    SetCursorShape(0);
  }
  PopScreen();

  // Also done when no handle came in, because the recount needs an open area.
  handle.reset(MsgOpenArea(area->path.c_str(), MSGAREA_CRIFNEC, area->baseType));
  if (!handle) {
    Notice("Error re-opening area!");
    return MaintainResult::LeaveArea;
  }
  if (RefreshAreaCounts(area, handle.get()) > 0 && handle->num_msg > 0) return MaintainResult::GoOn;
  handle.reset();
  return MaintainResult::LeaveArea;
}
