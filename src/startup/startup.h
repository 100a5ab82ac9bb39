// Start-up and configuration: the entry point and main loop, the readers of
// kelpo.cfg, squish.cfg and areas.bbs, the echolog.
#pragma once

#include <memory>
#include <string>

#include "startup/settings.h"

// The whole program; returns the exit code.
int KelpoMain(int argc, char** argv);

// Paints the start-up screen (also used by tests).
void PaintStartupScreen();

void ReadConfig();
void ParseConfigLine(char* line);
void ParseAreaLine(char* rest, word kind);
void ApplyAkaSwitch(Area* area, const char* options);
const char* QuotedText(const char* text);
void ReadSquishCfg();
void ReadAreasBbs();
int WriteEcholog();

// Appends an area at the end of the area list.
void AppendArea(Area* area);

struct LineReader;
LineReader* LineReaderOpen(const char* fileName);
// The next line without its line end, or nullptr at the end of the file. The
// text stays valid until the next call.
char* LineReaderNext(LineReader* reader);
void LineReaderClose(LineReader* reader);
