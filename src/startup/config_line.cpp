// ParseConfigLine: one statement of kelpo.cfg, dispatched through the
// keyword table below (searched in order; the first match wins).
#include <cstring>

#include "compose/compose.h"
#include "finder/finder.h"
#include "screen/screen.h"
#include "startup/config_shared.h"
#include "startup/fidoconfig.h"
#include "startup/startup.h"

namespace {

// What the reading of one configuration has counted so far; a new reading
// starts it afresh (ResetConfigLineState).
struct ConfigLineState {
  // AddName and AddAddress use these counts as the next free slot in the fixed arrays names and
  // akas, so they also hold how many entries the current reading has filled.
  int nameCount = 0;
  int akaCount = 0;
  // Zero means no scan was asked for; otherwise it holds the key code that SetStartupScan chose.
  int startupScanKey = 0;
  // Which of SQUISHCFG and FIDOCONFIG came first: their areas follow that
  // order.
  int importOrder = 0, squishCfgOrder = 0, fidoConfigOrder = 0;
};
ConfigLineState parse;

// The value word: up to a blank, TAB or line end; "" when there is none.
char* ValueWord(char* rest) {
  // NextWord moves the pointer it is given, so it works on a copy and the caller's rest stays
  // where it was.
  char* cursor = rest;
  char* word = NextWord(&cursor);
  // With no word the result points at the terminator of rest instead of being null, so handlers
  // can test *t or compare the text without a null check.
  return word ? word : rest + strlen(rest);
}

// Selects how ParseConfigLine prepares the value before it calls the handler. A new form also
// needs its own case in the switch there.
enum class ValueForm { Word, Rest, Quoted, YesNo, YesNoAsk };

// `text` is the value for Word, Rest and Quoted; `choice` is 0/1 for
// YesNo and 0/1/2 for YesNoAsk.
struct Keyword {
  const char* name;
  ValueForm form;
  // A plain function pointer, so the lambdas in kKeywords cannot capture anything; what they must
  // remember goes into parse or StartUpSettings(). For YesNo and YesNoAsk, text is null and must
  // not be read.
  void (*apply)(char* text, int choice);
};

void SetFlag(dword bit, int on) {
  if (on)
    StartUpSettings().flags |= bit;
  else
    StartUpSettings().flags &= ~bit;
}

// The limit counts bytes; a shorter text comes back whole.
std::string Cut(const char* text, size_t chars) { return std::string(text).substr(0, chars); }

// Paths keep their full length; one the system cannot open is refused.
std::string PathValue(const char* text, const char* keyword) {
  std::string path = text;
  // A refused path becomes the empty string, so the setting ends up empty instead of holding a
  // shortened name.
  return ConfigPathFits(path, keyword) ? path : std::string();
}

// Only spaces and TABs at the two ends go, those inside stay: " a b\t" gives "a b". A text of
// nothing but blanks gives "".
std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

void AddName(char* name, int) {
  // NAME and ALIAS both come here and share one counter, so their slots follow the order of the
  // lines. The test must come before the increment below, which indexes the array.
  if (parse.nameCount >= MAX_NAMES) {
    ConfigError("Too many Names defined! Skipping %s", name);
    return;
  }
  NameEntry& entry = StartUpSettings().names[parse.nameCount++];
  entry.name = Cut(name, 39);
  // The hash is taken from the cut name, so that both describe the same text. ConfigTextsToLocal
  // computes it again when it converts the name.
  entry.hash = SquishHash(entry.name.c_str());
}

void AddAddress(char* value, int) {
  if (!*value) return;
  // The slot number matters beyond this list: ApplyAkaSwitch stores it as the area's akaIndex. An
  // area line with -P can match only the addresses entered before it.
  if (parse.akaCount >= MAX_AKAS) {
    ConfigError("Too many AKA's defined! Skipping %s", value);
    return;
  }
  StartUpSettings().akas[parse.akaCount++] = ReadConfigAddress(value);
}

// name, addressee, address, subject: the name ends at a comma, the addressee
// and the address at a comma, TAB or line end, the subject at a TAB or line
// end. Blanks around a field do not belong to it.
void AddMacro(char* rest, int) {
  const std::string line = rest;
  size_t pos = 0;
  bool ended = false;
  // Each call takes the next field and steps over the character that ended it. "boss, Sysop,
  // 2:5020/1, Hello, all" gives "boss", "Sysop", "2:5020/1" and "Hello, all"; the last keeps its
  // comma because the subject does not stop at one.
  auto field = [&](const char* stops) {
    if (ended) return std::string();
    size_t stop = line.find_first_of(stops, pos);
    std::string text;
    if (stop == std::string::npos) {
      text = line.substr(pos);
      // pos stays put at the last field, so without this flag the next call would return the same
      // text again.
      ended = true;
    } else {
      text = line.substr(pos, stop - pos);
      pos = stop + 1;
    }
    return Trim(text);
  };
  std::string name = field(",");
  std::string toName = field(",\t\r\n");
  // Only the name and the addressee are required. Fields missing at the end of the line come back
  // empty and leave the macro's address and subject at their defaults.
  if (name.empty() || toName.empty()) {
    ConfigError("Illegal macro format in %s", rest);
    return;
  }
  std::string address = field(",\t\r\n");
  std::string subject = field("\t\r\n");

  Macro macro;
  macro.name = name.substr(0, 19);
  macro.toName = toName.substr(0, 35);
  // The subject is taken only together with an address: "boss, Sysop, , Hello" stores neither.
  if (!address.empty()) {
    ParseAddress(address.c_str(), &macro.address, -1);
    if (!subject.empty()) macro.subject = subject.substr(0, 71);
  }
  StartUpSettings().macros.push_back(std::move(macro));
}

struct ColorKey {
  const char* name;
  // A pointer to member lets SetColor write the right field of the scheme straight from the table,
  // without a branch for each colour.
  word ColorScheme::*field;
};

constexpr ColorKey kColorKeys[] = {
    {"COLOR_ASBAR", &ColorScheme::asBar},         {"COLOR_ASFRAME", &ColorScheme::asFrame},
    {"COLOR_ASTEXT", &ColorScheme::asText},       {"COLOR_ASHIGH", &ColorScheme::asHigh},
    {"COLOR_ASSPECIAL", &ColorScheme::asSpecial}, {"COLOR_MSGHEADER", &ColorScheme::msgHeader},
    {"COLOR_MSGLINE", &ColorScheme::msgLine},     {"COLOR_MSGTEXT", &ColorScheme::msgText},
    {"COLOR_MSGQUOTE", &ColorScheme::msgQuote},   {"COLOR_MSGORIGIN", &ColorScheme::msgOrigin},
    {"COLOR_MSGKLUDGE", &ColorScheme::msgKludge}, {"COLOR_MSGBAR", &ColorScheme::msgBar},
    {"COLOR_MSGSPECIAL", &ColorScheme::msgSpecial}, {"COLOR_POPFRAME", &ColorScheme::popFrame},
    {"COLOR_POPTEXT", &ColorScheme::popText},
};

void SetColor(const std::string& keyword, const char* value) {
  // A keyword without a value keeps the colour that is already set.
  if (!*value) return;
  for (const ColorKey& key : kColorKeys)
    if (keyword == key.name) {
      StartUpSettings().colors.*key.field = LeadingDecimal(value);
      return;
    }
}

// The local code page that mail is read into and written from: an 8-bit
// charset as iconv names it.
// IGNORE FROM "name", IGNORE ADDRESS 2:5020/*, IGNORE SUBJECT "words", each
// optionally followed by AREAS and the tags it is limited to.
void AddIgnoreRule(char* rest, int) {
  // A copy of the whole statement for the error messages, taken before NextWord starts to work
  // through rest.
  std::string line = rest;
  char* cursor = rest;
  char* kind = NextWord(&cursor);
  IgnoreRule rule;
  if (kind && !strcasecmp(kind, "FROM")) rule.kind = IgnoreRule::FROM;
  else if (kind && !strcasecmp(kind, "ADDRESS")) rule.kind = IgnoreRule::ADDRESS;
  else if (kind && !strcasecmp(kind, "SUBJECT")) rule.kind = IgnoreRule::SUBJECT;
  else {
    ConfigError("Error: IGNORE needs FROM, ADDRESS or SUBJECT: %s", line.c_str());
    return;
  }
  while (*cursor == ' ' || *cursor == '\t') ++cursor;
  // In quotes the text may contain blanks; without them it is a single word. IGNORE SUBJECT "for
  // sale" AREAS A B gives the pattern "for sale" and the areas A and B.
  if (*cursor == '"') {
    char* close = strchr(cursor + 1, '"');
    if (!close) {
      ConfigError("Illegal line format in %s", line.c_str());
      return;
    }
    rule.pattern.assign(cursor + 1, (size_t)(close - cursor - 1));
    // Continues behind the closing quote, so that the next word read is AREAS and not part of the
    // pattern.
    cursor = close + 1;
  } else if (char* word = NextWord(&cursor)) {
    rule.pattern = word;
  }
  if (char* word = NextWord(&cursor)) {
    if (strcasecmp(word, "AREAS") != 0) {
      ConfigError("Error: IGNORE takes AREAS and tags after its text: %s", line.c_str());
      return;
    }
    while (char* tag = NextWord(&cursor)) rule.areas.push_back(tag);
  }
  // A line without any text gets this far with an empty pattern. The rule is added only after this
  // check, so a refused one leaves the list as it was.
  if (!IgnorePatternValid(rule)) {
    ConfigError("Error: IGNORE without a valid name, address or subject: %s", line.c_str());
    return;
  }
  StartUpSettings().ignoreRules.push_back(rule);
}

void SetCodepage(char* name, int) {
  if (!SetLocalCodepage(name)) ConfigError("Invalid value (%s) for Codepage keyword!", name);
}

void SetIbmpcCodepage(char* name, int) {
  if (!SetIbmpcCharset(name)) ConfigError("Invalid value (%s) for Ibmpc_Codepage keyword!", name);
}

// AREA_CODEPAGE <tag> <charset>: for any area, whichever file defines it.
void SetAreaCodepage(char* rest, int) {
  const std::string line = Trim(rest);
  char* cursor = rest;
  char* tag = NextWord(&cursor);
  char* name = tag ? NextWord(&cursor) : nullptr;
  // A missing tag, a missing charset and a name that CharsetFromKludge answers with "" all end as
  // an empty string, so one test covers them. Past that test tag cannot be null.
  std::string charset = name ? CharsetFromKludge(name) : "";
  if (charset.empty()) {
    ConfigError("Invalid value (%s) for Area_Codepage keyword!", line.c_str());
    return;
  }
  // The key is the tag in upper case, so a lookup has to use the same form. A later line for the
  // same tag replaces the earlier charset.
  StartUpSettings().areaCodepages[UpperCase(tag)] = charset;
}

void SetStartupScan(char* value, int) {
  if (!strcasecmp(value, "yes"))
    parse.startupScanKey = K_ALT_S;
  else if (!strcasecmp(value, "personal"))
    parse.startupScanKey = K_ALT_P;
  else if (strcasecmp(value, "no"))
    ConfigError("Invalid value (%s) for Startup_Scan keyword!", value);
}

// Names must be in upper case, because ParseConfigLine converts the keyword before it compares. An
// entry starting with COLOR would never be reached, since that prefix is handled before this table
// is searched.
const Keyword kKeywords[] = {
    {"ECHOAREA", ValueForm::Rest, [](char* t, int) { ParseAreaLine(t, AREA_ECHOMAIL); }},
    {"ADDRESS", ValueForm::Word, AddAddress},
    {"NETAREA", ValueForm::Rest, [](char* t, int) { ParseAreaLine(t, AREA_NETMAIL); }},
    {"LOCALAREA", ValueForm::Rest, [](char* t, int) { ParseAreaLine(t, AREA_LOCAL); }},
    {"MACRO", ValueForm::Rest, AddMacro},
    {"NAME", ValueForm::Quoted, AddName},
    {"ALIAS", ValueForm::Quoted, AddName},
    {"ORIGIN", ValueForm::Quoted, [](char* t, int) { StartUpSettings().origin = Cut(t, 65); }},
    {"SIGNOFF", ValueForm::Quoted, [](char* t, int) { StartUpSettings().signoff = Cut(t, 200); }},
    {"NODELIST", ValueForm::Word,
     [](char* t, int) { StartUpSettings().nodelistDir = StripSeparator(PathValue(t, "NODELIST")); }},
    {"FDNODELIST", ValueForm::Word,
     [](char* t, int) { StartUpSettings().fdNodelistDir = StripSeparator(PathValue(t, "FDNODELIST")); }},
    {"FIDOUSER", ValueForm::Word, [](char* t, int) { StartUpSettings().fidoUserFile = PathValue(t, "FIDOUSER"); }},
    {"SQUISHCFG", ValueForm::Word,
     [](char* t, int) {
       StartUpSettings().squishCfgPath = PathValue(t, "SQUISHCFG");
       // The increment comes first, so the first import keyword gets 1 and 0 keeps meaning "not
       // given".
       parse.squishCfgOrder = ++parse.importOrder;
     }},
    {"FIDOCONFIG", ValueForm::Word,
     [](char* t, int) {
       // Three outcomes: no word leaves the path empty and switches fidoConfig on, an accepted
       // name sets both, and a refused name leaves the path empty and fidoConfig off.
       StartUpSettings().fidoConfigPath = PathValue(t, "FIDOCONFIG");
       // A name refused as too long must not turn into a search elsewhere.
       StartUpSettings().fidoConfig = !*t || !StartUpSettings().fidoConfigPath.empty();
       parse.fidoConfigOrder = ++parse.importOrder;
     }},
    {"ECHOLOG", ValueForm::Word, [](char* t, int) { StartUpSettings().echologPath = PathValue(t, "ECHOLOG"); }},
    // The whole value is the command line, as $VISUAL is: "ed.sh --flag".
    {"EDITOR", ValueForm::Rest, [](char* t, int) { StartUpSettings().editor = PathValue(Trim(t).c_str(), "EDITOR"); }},
    {"HELLO", ValueForm::Quoted, [](char* t, int) { StartUpSettings().hello = Cut(t, 200); }},
    {"REPHELLO", ValueForm::Quoted, [](char* t, int) { StartUpSettings().repHello = Cut(t, 200); }},
    {"FOLLOWHELLO", ValueForm::Quoted, [](char* t, int) { StartUpSettings().followHello = Cut(t, 200); }},
    {"SHOWKLUDGES", ValueForm::YesNo, [](char*, int on) { SetFlag(SHOWKLUDGES, on); }},
    {"ARCMAILATTACH", ValueForm::YesNo, [](char*, int on) { StartUpSettings().arcmailAttach = (uint8_t)on; }},
    {"ASK_CONFIRMATION", ValueForm::YesNo,
     [](char*, int on) {
       // Only "yes" has an effect: "no" does not clear what CONFIRM_DELETE or CONFIRM_EXIT
       // switched on. Either of those can still clear its own bit on a later line.
       if (on) StartUpSettings().flags |= CONFIRM_DELETE | CONFIRM_EXIT;
     }},
    {"CONFIRM_DELETE", ValueForm::YesNo, [](char*, int on) { SetFlag(CONFIRM_DELETE, on); }},
    {"CONFIRM_EXIT", ValueForm::YesNo, [](char*, int on) { SetFlag(CONFIRM_EXIT, on); }},
    {"PERSONAL_SKIP_RECEIVED", ValueForm::YesNo,
     [](char*, int on) { SetFlag(PERSONAL_SKIP_RECEIVED, on); }},
    {"INTLFORCE", ValueForm::YesNo, [](char*, int on) { SetFlag(INTLFORCE, on); }},
    {"NETMAIL_TEARLINE", ValueForm::YesNo, [](char*, int on) { SetFlag(NETMAIL_TEARLINE, on); }},
    {"MOVE_NOTES", ValueForm::YesNo, [](char*, int on) { SetFlag(MOVE_NOTES, on); }},
    {"END_OF_AREA_MENU", ValueForm::YesNo, [](char*, int on) { SetFlag(END_OF_AREA_MENU, on); }},
    {"SWAP_ON_EDIT", ValueForm::YesNo, [](char*, int on) { StartUpSettings().swapOnEdit = (uint8_t)on; }},
    {"SWAP_ON_SHELL", ValueForm::YesNo, [](char*, int on) { StartUpSettings().swapOnShell = (uint8_t)on; }},
    {"AKAMATCHING", ValueForm::YesNo, [](char*, int on) { StartUpSettings().akaMatching = (uint8_t)on; }},
    {"WRITENAME", ValueForm::Word, [](char* t, int) { StartUpSettings().writeName = PathValue(t, "WRITENAME"); }},
    // A printer command ("|lpr -P laser") is the rest of the line; a device
    // or file name is one word.
    {"PRINTER", ValueForm::Rest,
     [](char* t, int) { StartUpSettings().printer = Cut(t[0] == '|' ? Trim(t).c_str() : ValueWord(t), 255); }},
    // Maintenance entries run these instead of the built-in operations.
    {"PACK_COMMAND", ValueForm::Rest, [](char* t, int) { StartUpSettings().packCommand = Trim(t); }},
    {"REINDEX_COMMAND", ValueForm::Rest, [](char* t, int) { StartUpSettings().reindexCommand = Trim(t); }},
    {"FIX_COMMAND", ValueForm::Rest, [](char* t, int) { StartUpSettings().fixCommand = Trim(t); }},
    {"INSPECT_COMMAND", ValueForm::Rest, [](char* t, int) { StartUpSettings().inspectCommand = Trim(t); }},
    {"RENUMBER_COMMAND", ValueForm::Rest, [](char* t, int) { StartUpSettings().renumberCommand = Trim(t); }},
    {"STARTUP_SCAN", ValueForm::Word, SetStartupScan},
    {"KILL_ORIGINAL", ValueForm::YesNoAsk, [](char*, int v) { StartUpSettings().killOriginal = (uint8_t)v; }},
    {"ZONEGATE", ValueForm::YesNoAsk, [](char*, int v) { StartUpSettings().zonegate = (uint8_t)v; }},
    {"SQUISH_OFFSET", ValueForm::Word, [](char* t, int) { StartUpSettings().squishOffset = LeadingDecimal(t); }},
    {"CODEPAGE", ValueForm::Word, SetCodepage},
    {"IBMPC_CODEPAGE", ValueForm::Word, SetIbmpcCodepage},
    {"AREA_CODEPAGE", ValueForm::Rest, SetAreaCodepage},
    {"IGNORE", ValueForm::Rest, AddIgnoreRule},
    {"LASTREAD", ValueForm::Word, [](char* t, int) { StartUpSettings().lastreadName = Cut(t, 19); }},
};

int YesNoAsk(const char* value) {
  if (!strcasecmp(value, "no")) return 0;
  if (!strcasecmp(value, "yes")) return 1;
  if (!strcasecmp(value, "ask")) return 2;
  // A wrong or missing value is reported and then counts as "no".
  ConfigError("Error: %s should be 'Yes', 'No' or 'Ask'!", value);
  return 0;
}

}  // namespace

void ResetConfigLineState() {
  // Without this a second reading would go on filling names and akas behind the entries of the
  // first and reach their limits early. The settings themselves are not cleared here.
  parse = ConfigLineState{};
  ResetLocalCodepage();
}

int StartupScanKey() { return parse.startupScanKey; }

// Lists both tables, because the colour keywords are not part of kKeywords.
std::vector<std::string> ConfigKeywords() {
  std::vector<std::string> names;
  for (const Keyword& k : kKeywords) names.push_back(k.name);
  for (const ColorKey& key : kColorKeys) names.push_back(key.name);
  return names;
}

// FIDOCONFIG on the first import line and SQUISHCFG on the second give 1 and 2, hence true.
// FIDOCONFIG alone is also true; without it the result is false.
bool FidoConfigBeforeSquishCfg() { return parse.fidoConfigOrder && (!parse.squishCfgOrder || parse.fidoConfigOrder < parse.squishCfgOrder); }

void ParseConfigLine(char* line) {
  if (!line) return;
  char* cursor = line;
  char* first = NextWord(&cursor);
  // Blank lines and comment lines end here without a message.
  if (!first || first[0] == ';') return;
  std::string keyword = UpperCase(first);
  // May point at the terminator when nothing follows the keyword, but is never null.
  char* rest = cursor + strspn(cursor, CONFIG_BLANKS);

  // The prefix alone decides, so a COLOR name missing from kColorKeys changes nothing and does not
  // reach the message about unknown keywords.
  if (keyword.compare(0, 5, "COLOR") == 0) {
    SetColor(keyword, ValueWord(rest));
    return;
  }
  for (const Keyword& k : kKeywords) {
    if (keyword != k.name) continue;
    switch (k.form) {
      case ValueForm::Word:
        k.apply(ValueWord(rest), 0);
        break;
      case ValueForm::Rest:
        k.apply(rest, 0);
        break;
      case ValueForm::Quoted: {
        // A keyword with nothing after it has no text to complain about.
        std::string value = QuotedText(*rest ? rest : nullptr);
        // The handler gets a pointer into value, which is gone after this case, so it must copy
        // what it keeps.
        k.apply(value.data(), 0);
        break;
      }
      case ValueForm::YesNo:
        // Anything other than "yes", a missing value included, counts as off and is not reported,
        // unlike in YesNoAsk.
        k.apply(nullptr, strcasecmp(ValueWord(rest), "yes") == 0);
        break;
      case ValueForm::YesNoAsk:
        k.apply(nullptr, YesNoAsk(ValueWord(rest)));
        break;
    }
    return;
  }
  ConfigError("Unknown keyword: %s!", keyword.c_str());
}
