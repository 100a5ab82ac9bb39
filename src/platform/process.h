// Programs and command lines run on the handed-over terminal
// (child_process.cpp).
// Part of platform.h, which other folders include.
#pragma once

#include <string>
#include <vector>

// Child processes on the real terminal: curses is left for the child and the
// screen is repainted whole afterwards. The result is the child's exit status
// (0-255), 128 + the signal that ended it, or -1 with errno when it could not
// be started (program missing, not executable).
int RunProgram(const std::vector<std::string>& argv);  // argv[0] looked up in PATH
// Whether PROGRAM (a name without '/') is an executable file in a directory of
// PATH, as RunProgram would find it.
bool FoundOnPath(const std::string& program);
// A configured command line (editor, tools) through /bin/sh -c, whatever the
// login shell: its words are quoted for a POSIX shell.
int RunCommandLine(const std::string& line);
// The interpreter itself (COMSPEC, else SHELL, else /bin/sh), interactive.
int RunInterpreter();
std::string InterpreterPath();
// TEXT as one word for /bin/sh, whatever it holds.
std::string ShellQuote(const std::string& text);
