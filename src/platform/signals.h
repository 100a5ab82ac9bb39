// Signal handlers and the one fatal way out (signals.cpp).
// Part of platform.h, which other folders include.
#pragma once

// Signals: SIGTERM, SIGHUP and SIGINT only note a leave request and SIGWINCH
// a resize, for the key reader to act on; crash signals restore the terminal
// and end the program with their signal. Called once, before TermOpen.
void InstallSignalHandlers();
bool LeaveRequested();
// The signal that asked to leave, 0 when none did (Alt-X while too small).
int LeaveSignal();
void RequestLeave(int sig);
// The one way out when the program cannot go on: terminal restored by
// write(2) of sequences saved when it was opened (safe in a signal handler),
// "kelpo: MESSAGE" on stderr when MESSAGE is not empty, _exit(exitCode).
[[noreturn]] void FatalExit(const char* message, int exitCode);
