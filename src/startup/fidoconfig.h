// Private to the configuration readers: the husky tossers' own configuration
// file ("fidoconfig"), read without the screen. The results are values; the
// import (fidoconfig_import.cpp) turns them into Areas and shows the messages.
//
//   fidoconfig_locate.cpp      where the file is: FIDOCONFIG, the usual places
//   fidoconfig_preprocess.cpp  lines, comments, set/[VAR], if.., include
//   fidoconfig_expand.cpp      [VAR] expansion and the if expressions
//   fidoconfig_areas.cpp       keyword lines: Sysop, Address, the area lines
//   fidoconfig_import.cpp      the areas, names and addresses into Settings
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "msgapi/msgapi.h"

// A message about one line: the file as it was opened, the physical line
// (0 when the message is about the file as a whole).
struct FidoMessage {
  std::string file;
  long line = 0;
  std::string text;
  bool fatal = false;  // the main file itself could not be read
};

// One keyword line after comments, conditionals and expansion.
struct FidoLine {
  std::string file;
  long line = 0;
  std::string text;
  size_t messagesBefore = 0;  // pre-processor messages that came before it
};

// Looks up an environment variable: nullptr when it is not set.
using FidoEnvironment = std::function<const char*(const char*)>;
// The process environment.
FidoEnvironment ProcessEnvironment();

struct FidoText {
  std::vector<FidoLine> lines;
  std::vector<FidoMessage> messages;
};

// Pre-processes the main file and everything it includes. Relative include
// names are taken from the current directory, as the husky tools take them.
// Back-quoted commands are never run.
FidoText PreprocessFidoConfig(const std::string& mainFile, const FidoEnvironment& env);

// The files to try, in order, when kelpo.cfg names none: $FIDOCONFIG, the
// usual places, then "config" beside $FIDOCONFIG.
std::vector<std::string> FidoConfigCandidates(const FidoEnvironment& env);
// The first candidate that is a readable regular file; "" when none is.
std::string FindFidoConfig(const FidoEnvironment& env);

enum class FidoKind { Echo, Net, Local, Bad, Dupe };
enum class FidoBase { Squish, Msg, Jam, Passthrough };

struct FidoArea {
  std::string tag;
  FidoKind kind = FidoKind::Echo;
  FidoBase type = FidoBase::Squish;
  std::string path;  // as written; empty for a passthrough area without one
  bool hasDescription = false;
  std::string description;
  bool akaGiven = false;  // -a; otherwise `aka` is the file's first Address
  NETADDR aka;
  std::string akaText;
  bool hidden = false;
  std::string file;
  long line = 0;
};

struct FidoConfig {
  bool hasSysop = false;
  std::string sysop;
  std::string name;
  std::vector<NETADDR> addresses;
  std::vector<std::string> addressTexts;  // as written, domain included
  std::string echoTossLog;
  std::vector<FidoArea> areas;  // file order, includes spliced in
  std::vector<FidoMessage> messages;
};

// Reads the keyword lines of a pre-processed configuration; its messages and
// the pre-processor's come out in the order of the lines.
FidoConfig ParseFidoLines(const FidoText& text);
// Both steps; a main file that cannot be read gives a fatal message.
FidoConfig ReadFidoConfig(const std::string& mainFile, const FidoEnvironment& env);

// "zone:net/node[.point][@domain]" with zone, net and node required.
bool ParseFidoAddress(const std::string& text, NETADDR* address);

// Variables of one parse: names without regard to case, then the environment.
struct FidoVariables {
  std::unordered_map<std::string, std::string> values;  // lower-case names
  FidoEnvironment env;
};
// Expands [NAME] once (results are not scanned again). False when the text
// holds a back-quoted command or grows past the line limit; `problem` says
// which. Undefined names become empty and are listed in `undefined`.
bool ExpandFidoText(const std::string& text, const FidoVariables& vars, std::string* out,
                    std::vector<std::string>* undefined, std::string* problem);
// The expression of an if/elseif line, already expanded. False in `*ok`
// when it has no operator.
bool EvaluateFidoCondition(const std::string& expression, bool* ok);
// Case-insensitive match with * and ?.
bool FidoPatternMatch(const std::string& text, const std::string& pattern);

// ASCII lower case, and blanks and TABs off both ends.
std::string FidoLower(const std::string& text);
std::string FidoTrim(const std::string& text);

// The longest line, in bytes, that expansion may produce.
inline constexpr size_t kFidoLineLimit = 65536;

// What the import passes on to the start-up screen and ReadConfig.
struct FidoImport {
  bool wanted = false;  // kelpo.cfg named a fidoconfig file
  std::string path;
  FidoConfig config;
};
// Reads the file that FIDOCONFIG asked for, shows its messages, and fills in
// the name, addresses and echolog that kelpo.cfg left out.
FidoImport LoadFidoConfig();
// Appends the usable areas (hidden ones last); skipped ones are counted on
// the start-up screen.
void ImportFidoConfigAreas(const FidoImport& import);
// True when the FIDOCONFIG line came before the SQUISHCFG line.
bool FidoConfigBeforeSquishCfg();
