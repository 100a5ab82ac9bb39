// Private to the configuration readers (config_*.cpp, area_line.cpp,
// squish_cfg.cpp, areas_bbs.cpp): what they share beside startup.h.
#pragma once

#include <string>
#include <vector>

#include "model/model.h"

// Word delimiters of the configuration files.
inline constexpr const char* CONFIG_BLANKS = " \t\r\n";

// Shows an ordinary configuration error (waits for a key, then reading goes
// on). `fmt` holds at most one %s, filled with `arg` cut so that the whole
// message fits the 87 characters of the message buffer.
void ConfigError(const char* fmt, const char* arg);
// The same message text, without showing it.
std::string ConfigMessageText(const char* fmt, const char* arg);
// Shows a fatal configuration error: the box ends the program with 254.
void ConfigFatal(const char* fmt, const char* arg);

// Tests: when set, every configuration message is appended here as well.
extern std::vector<std::string>* configMessageLog;

// Reads "zone:net/node.point" as the configuration file writes addresses:
// each part a decimal number, reading stops at the first part that does not
// fit, the parts not read stay 0.
NETADDR ReadConfigAddress(const char* text);

// The counters of names and addresses and the start-up scan key, back to
// none (ReadConfig does this before the first line).
void ResetConfigLineState();
// After the files are read: the configured texts (names, origin, greetings,
// macros, area descriptions) into the local code page (config_charset.cpp).
void ConfigTextsToLocal();
// The key that STARTUP_SCAN asked for, 0 for none.
int StartupScanKey();

// The word with one trailing "/" (or else one trailing "\\") removed.
std::string StripSeparator(const std::string& path);
// The decimal number at the start of `text` in 16 bits, 0 when there is none.
word LeadingDecimal(const char* text);

// A new Area with the defaults of the data model.
Area* NewArea();
// `word` cut to 79 characters, one trailing separator removed.
std::string AreaPath(const char* word);
// False, after a configuration error naming `what`, for a path longer than
// the system can open.
bool ConfigPathFits(const std::string& path, const char* what);
// The next word of `*cursor` (delimited by CONFIG_BLANKS, leading ones
// skipped), NUL-terminated in place; nullptr when there is none. `*cursor`
// moves behind the word's delimiter (or to its end).
char* NextWord(char** cursor);
// True when an area with this tag (compared without regard to case) is in
// the area list.
bool AreaTagKnown(const std::string& tag);

// The pass-through tags of squish.cfg, kept while the imports run.
void AddPassThruTag(const std::string& tag);
bool IsPassThruTag(const std::string& tag);
void FreePassThruTags();

// "(name)" for the start-up screen, cut to `width` characters with the last
// two turned into "..".
std::string StartupFileLabel(const std::string& name, size_t width);
// Directory and name joined with "/"; just the name when dir is empty.
std::string JoinPath(const std::string& dir, const std::string& name);
// Upper-case copy (ASCII letters only; other bytes stay).
std::string UpperCase(const std::string& text);
