// The program: command line, terminal, start-up screen, configuration, the
// main loop and shutdown.
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <vector>

#include "screen/screen.h"
#include "startup/startup.h"

namespace {

std::string CurrentDirectory() {
  std::vector<char> buf(4096);
  if (!getcwd(buf.data(), buf.size())) return ".";
  return buf.data();
}

}  // namespace

int KelpoMain(int argc, char** argv) {
  InstallNewHandler();
  InstallSignalHandlers();
  CommandLine commandLine = ParseCommandLine(argc, argv);
  if (commandLine.help) {
    fputs(UsageText(), stdout);
    return 0;
  }
  if (commandLine.version) {
    fputs(VersionText(), stdout);
    return 0;
  }

  std::string error;
  if (!TermOpen(&error)) {
    // Nothing was started and the terminal is as it was: an ordinary failure.
    fprintf(stderr, "kelpo: %s\n", error.c_str());
    return 1;
  }
  SetCursorShape(0);
  {
    // The start-up screen lays itself out again if the terminal is resized
    // while the configuration is read or the pause waits.
    bool configRead = false;
    AreaFolderReport folders;
    auto paint = [&configRead, &folders] {
      PaintStartupScreen();
      if (!configRead) return;
      PaintAreaFolderLines(folders.lines);
      PrintAt(21, 32, 0x71, " Press a key.. ");
    };
    PaintLayer startupLayer(paint);
    paint();
    TermPresent();

    StartUpSettings().homeDir = commandLine.homeDir;
    // The current directory is taken whole: cut to the width of a -c value it
    // would name another directory.
    if (StartUpSettings().homeDir.empty()) StartUpSettings().homeDir = CurrentDirectory();
    ReadConfig();
    if (LeaveRequested()) {
      // Ended while starting: nothing was read yet that needs keeping.
      TermClose();
      return 128 + (LeaveSignal() ? LeaveSignal() : SIGTERM);
    }

    MINF minf;
    minf.def_zone = settings.akas[0].zone;
    MsgOpenApi(&minf);
    StartIndexing();

    configRead = true;
    folders = AreaFolderLines();
    PaintAreaFolderLines(folders.lines);
    PrintAt(21, 32, 0x71, " Press a key.. ");
    // An area that cannot be opened is said before the list hides it.
    if (commandLine.pause || folders.missing) ReadKeyboard();
  }
  if (LeaveRequested() && LeaveSignal() != 0) {
    TermClose();
    return 128 + LeaveSignal();
  }

  InstallDispatcher(DispatchCommand);
  InstallReporter(&ScreenReporter());
  RunMainLoop();
  int exitCode = Shutdown();
  // Ended by a signal (a closed ssh session, kill): the place was kept and
  // the echolog written, and the caller learns the signal as a shell would.
  if (LeaveSignal() != 0) return 128 + LeaveSignal();
  return exitCode;
}
