// Start-up and configuration: the entry point and main loop, the readers of
// kelpo.cfg, squish.cfg, areas.bbs and fidoconfig, the echolog.
//
//   kelpo_main.cpp     KelpoMain: the order of start-up
//   command_line.cpp   -c, -p, --help, --version
//   startup_screen.cpp the start-up screen
//   main_loop.cpp      area list and area visit until the user leaves
//   dispatcher.cpp     DispatchCommand: the commands screens hand on
//   shutdown.cpp       echolog, sign-off, exit code
//   config_reader.cpp  ReadConfig; config_line.cpp its keyword table;
//   area_line.cpp      area lines and -P; quoted_text.cpp, config_words.cpp
//   squish_cfg.cpp     ReadSquishCfg; areas_bbs.cpp ReadAreasBbs
//   config_charset.cpp the configured texts into the local code page
//   fidoconfig_*.cpp   the husky tossers' fidoconfig (FIDOCONFIG), see
//                      fidoconfig.h
//   line_reader.cpp    LineReader
//   tool_commands.cpp  RunToolCommand: the reader's commands the tools run
//   index_idle.cpp     StartIndexing: the search index kept up to date in
//                      the key reader's waits
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/model.h"

// The whole program; returns the exit code.
int KelpoMain(int argc, char** argv);

// The Settings record to fill (defined with it in model): start-up writes
// it, everything else reads `settings`.
Settings& StartUpSettings();

// Paints the start-up screen (also used by tests).
void PaintStartupScreen();
// After the configuration: the areas whose directory is missing (they cannot
// be opened) and the *.MSG areas whose directory is made on first use, one
// line each, and their painting on the start-up screen.
struct AreaFolderReport {
  std::vector<std::string> lines;
  bool missing = false;  // some area cannot be opened: start-up waits for a key
};
AreaFolderReport AreaFolderLines();
void PaintAreaFolderLines(const std::vector<std::string>& lines);

void ReadConfig();
void ParseConfigLine(char* line);
// Every keyword kelpo.cfg takes, the colour keys included (the manual page
// and the example configuration are checked against it).
std::vector<std::string> ConfigKeywords();
void ParseAreaLine(char* rest, word kind);
void ApplyAkaSwitch(Area* area, const char* options);
std::string QuotedText(const char* text);
void ReadSquishCfg();
void ReadAreasBbs();
int WriteEcholog();

// The command line as KelpoMain reads it: "-cDIR" or "-c DIR" (also "/c"),
// "-p" (also "/p"), "--help", "--version"; everything else is ignored.
struct CommandLine {
  std::string homeDir;  // empty when no -c switch gave one
  bool pause = false;
  bool help = false;
  bool version = false;
};
CommandLine ParseCommandLine(int argc, char** argv);
// What --help and --version print.
const char* UsageText();
const char* VersionText();

// Alternates between the area list and the area visit until the user leaves.
void RunMainLoop();

// The dispatcher (installed by KelpoMain with InstallDispatcher): runs a
// command that a screen handed on and says where that screen goes next.
// Command::Unhandled for a command whose subsystem is not there (the reader
// beeps); Command::KeepReading back into the reader where it was;
// Command::ShowAgain reloads the shown message; ShowNumber (record.target),
// LeaveArea or AreaClosed move the visit on.
//
// Adding a command: give it a value in `Command` (model/model.h) with a
// comment naming its key; make the screen that owns the key return it
// (a row of the reader key table, reader/reader_keys.cpp, for a reader key; keep it in
// the StartsSubsystem range); add its case here, calling the subsystem with
// what the CommandRecord holds (SavePosition before and RestorePosition
// after a command that may add or remove messages); test it through the
// visit with this dispatcher installed.
Command DispatchCommand(CommandRecord& record);
// The state of the run that the dispatcher owns and hands to the screens it
// starts; the main loop hands it to the area list and the area visit.
RunState& DispatcherRunState();
// The commands of the message tools (tool_commands.cpp); Unhandled for any
// other.
Command RunToolCommand(RunState& run, CommandRecord& record);
// A message chosen on a screen that spans the areas (a search hit, a thread):
// ShowNumber when it is in the area being read, else Command::VisitArea with
// RunState::visitRequest set.
Command OpenFoundMessage(RunState& run, CommandRecord& record, Area* area, UMSGID uid);
// Echolog, library close, plain screen with the sign-off line, terminal
// restored; returns the exit code.
int Shutdown();
// The sign-off line (the program and version, and the credit text).
const char* SignOffText();

// Appends an area at the end of the area list.
void AppendArea(Area* area);

// Only a regular file of at most 64 MiB opens; otherwise why (when given)
// says what was wrong: "not a regular file: PATH", the cap, or the system's
// reason.
struct LineReader;
LineReader* LineReaderOpen(const char* fileName, std::string* why = nullptr);
// The next line without its line end, or nullptr at the end of the file. The
// text stays valid until the next call. A line longer than the buffer comes
// in pieces, unless the reader skips long lines: then it is left out and
// counted (LineReaderLongLines, with the number of the first).
char* LineReaderNext(LineReader* reader);
void LineReaderSkipLongLines(LineReader* reader);
long LineReaderLongLines(LineReader* reader, long* first);
// The number of the line handed out last (1 for the first).
long LineReaderLineNumber(LineReader* reader);
// While a configuration file is read line by line, its errors name the file
// and the line: the reader is set for the time of its loop.
void SetConfigPlace(const std::string& file, LineReader* reader);
void LineReaderClose(LineReader* reader);
// Says once that a file's long lines were left out, when there were any.
void ReportLongLines(LineReader* reader, const std::string& name);

// Opens the search index (a notice when it was made anew), queues every area
// and lets the key reader's waits bring it up to date.
void StartIndexing();
