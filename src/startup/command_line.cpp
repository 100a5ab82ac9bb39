// Reading the command line: the program directory and the pause switch.
#include <cctype>
#include <cstring>

#include "startup/startup.h"

namespace {

// One trailing separator off (both kinds, for configurations carried over
// from other systems); the directory is never shortened. The root directory
// keeps its slash: without it the name would mean "not given".
std::string ProgramDirectory(const char* text) {
  std::string dir(text);
  if (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  return dir;
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine result;
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (!arg) continue;
    if (strcmp(arg, "--help") == 0) {
      result.help = true;
      continue;
    }
    if (strcmp(arg, "--version") == 0) {
      result.version = true;
      continue;
    }
    if ((arg[0] != '-' && arg[0] != '/') || arg[1] == '\0') continue;
    switch (tolower((unsigned char)arg[1])) {
      case 'c': {
        const char* dir = arg + 2;
        // "-c DIR" as two words, the way Linux programs take an option value.
        if (*dir == '\0' && i + 1 < argc && argv[i + 1]) dir = argv[++i];
        if (*dir != '\0') result.homeDir = ProgramDirectory(dir);
        break;
      }
      case 'p':
        result.pause = true;
        break;
      default:
        break;
    }
  }
  return result;
}

const char* UsageText() {
  return "Usage: kelpo [-cDIR | -c DIR] [-p]\n"
         "A full-screen reader and editor for FidoNet message areas (Squish and *.MSG).\n"
         "\n"
         "  -cDIR, -c DIR  the program directory, which holds kelpo.cfg\n"
         "                 (default: the current directory)\n"
         "  -p             pause on the start-up screen until a key is pressed\n"
         "  --help         show this text and exit\n"
         "  --version      show the version and exit\n"
         "\n"
         "kelpo.cfg may take the areas from the tosser's configuration: SQUISHCFG\n"
         "names a squish.cfg, FIDOCONFIG [FILE] the husky fidoconfig (without FILE:\n"
         "$FIDOCONFIG, else /etc/ftn/config, /etc/husky/config, /etc/fido/config);\n"
         "its Sysop and Address lines serve when kelpo.cfg has no NAME or ADDRESS.\n"
         "\n"
         "Switches may also begin with '/' (/c, /p). The exit code tells which mail\n"
         "was written when an echolog is configured: 1 netmail, 2 echomail, 4 local\n"
         "(added up); 254 after a fatal error; 128 + the signal after SIGTERM, SIGHUP\n"
         "or SIGINT, which leave as Alt-X does (the place in the area is kept).\n"
         "\n"
         "ESCDELAY (milliseconds, default 25) sets how long a lone Esc waits for the\n"
         "rest of a key's sequence.\n";
}

const char* VersionText() { return KELPO_PROGRAM "\n"; }
