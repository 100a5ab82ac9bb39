// The keyword lines of a fidoconfig file that a reader needs: Sysop, Name,
// Address, EchoTossLog, EchoAreaDefaults and the five kinds of area lines
// with their options. Every other keyword belongs to the tossers and is
// passed over; only one that looks like a misspelt keyword of ours is
// reported, because a misspelt area line would lose an area without a word.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "startup/fidoconfig.h"

namespace {

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) i++;
    size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') i++;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

std::string Unquote(const std::string& text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

// What an area line and the defaults line set.
struct Options {
  FidoBase type = FidoBase::Squish;
  bool passthrough = false;
  bool akaGiven = false;
  NETADDR aka;
  std::string akaText;
  bool hasDescription = false;
  std::string description;
  bool hidden = false;
};

// Options that take the next word as their argument, and those that stand
// alone; the tossers use them, a reader only parses past them.
const char* const kWithArgument[] = {"g", "p", "$m", "lr", "lw", "dupecheck", "dupehistory", "scan",
                                     "toonew", "tooold"};
const char* const kFlags[] = {
    "$", "0", "r", "w", "mandatory", "nomandatory", "manual", "nomanual", "pause", "nopause", "paused",
    "autoareapause", "noautoareapause", "pack", "nopack", "killread", "nokillread", "keepunread",
    "nokeepunread", "kill", "k", "nokill", "tinysb", "notinysb", "killsb", "nokillsb", "keepsb", "nokeepsb",
    "sbkeepall", "nosbkeepall", "link", "nolink", "ccoff", "noccoff", "ccon", "dosfile", "nodosfile",
    "debug", "nodebug"};
const char* const kListOptions[] = {"sbadd(", "sbign(", "sbstrip(", "sbkeep("};
const char* const kLinkOptions[] = {"r", "w", "mn", "def"};

bool InList(const std::string& name, const char* const* list, size_t count) {
  for (size_t i = 0; i < count; i++)
    if (name == list[i]) return true;
  return false;
}

// Keywords that this reader acts on, and tossers' keywords that a misspelling
// check would otherwise take for near misses of them.
const char* const kOwnKeywords[] = {"sysop", "address", "echotosslog", "echoarea", "netmailarea", "netarea",
                                    "localarea", "badarea", "dupearea", "echoareadefaults"};
const char* const kNearTossers[] = {"filearea", "bbsarea", "fileareadefaults", "areagroupdefaults",
                                    "linkdefaults", "nolinkdefaults", "address", "name"};

// Edit distance with adjacent transpositions, stopping early past `limit`.
size_t Distance(const std::string& a, const std::string& b, size_t limit) {
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); i++) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); j++) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); i++)
    for (size_t j = 1; j <= b.size(); j++) {
      size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

bool LooksMisspelt(const std::string& keyword) {
  if (InList(keyword, kNearTossers, std::size(kNearTossers))) return false;
  for (const char* own : kOwnKeywords) {
    size_t limit = strlen(own) < 8 ? 1 : 2;
    if (Distance(keyword, own, limit) <= limit) return true;
  }
  return false;
}

struct Reader {
  FidoConfig config;
  bool defaultsSeen = false;
  Options defaults;
  // AreaGroup NAME PATTERNS and AreaGroupDefaults NAME OPTIONS (lower-case
  // names): an echo, bad or dupe area whose tag matches a pattern of a group
  // with defaults starts from those instead of EchoAreaDefaults.
  std::vector<std::pair<std::string, std::string>> groupPatterns;  // name, pattern
  std::unordered_map<std::string, Options> groupDefaults;
  bool earlyReported = false;
  long badIndex = -1, dupeIndex = -1;
  const FidoLine* lines = nullptr;  // all of them, and the one being read
  const FidoLine* current = nullptr;
  std::vector<std::pair<size_t, FidoMessage>> errors;  // with the index of their line

  void Error(const std::string& text) {
    errors.push_back({(size_t)(current - lines), FidoMessage{current->file, current->line, text, false}});
  }
  // Reads options from words[i...]; `defaultsLine` allows "passthrough".
  void ReadOptions(const std::vector<std::string>& words, size_t i, Options* o, bool defaultsLine);
  size_t ReadDescription(const std::vector<std::string>& words, size_t i, Options* o);
  void Area(FidoKind kind, const std::string& keyword, const std::vector<std::string>& words);
  void Line(const FidoLine& line);
};

size_t Reader::ReadDescription(const std::vector<std::string>& words, size_t i, Options* o) {
  if (i >= words.size()) {
    Error("Error in area description!");
    return i;
  }
  const std::string& first = words[i];
  o->hasDescription = true;
  if (first[0] != '"') {
    o->description = first;
    return i + 1;
  }
  // Words up to the first one that ends in a quote, joined with one blank.
  std::string text = first;
  bool closed = first.size() > 1 && first.back() == '"';
  size_t j = i + 1;
  for (; !closed && j < words.size(); j++) {
    text += " " + words[j];
    closed = words[j].back() == '"';
  }
  text.erase(0, 1);
  // Without its closing quote the text runs to the end of the line; the
  // tossers then lose its last character, which helps nobody.
  if (closed) text.pop_back();
  o->description = text;
  return j;
}

void Reader::ReadOptions(const std::vector<std::string>& words, size_t i, Options* o, bool defaultsLine) {
  bool afterLink = false;
  while (i < words.size()) {
    const std::string& word = words[i];
    if (word[0] != '-') {
      if (defaultsLine && FidoLower(word) == "passthrough") {
        o->passthrough = true;
      } else if (isdigit((unsigned char)word[0]) || word[0] == '*') {
        afterLink = true;  // a link: the tossers' business
      } else {
        Error("Error in areaOptions token=" + word + "!");
      }
      i++;
      continue;
    }
    std::string name = FidoLower(word.substr(1));
    bool hasArg = i + 1 < words.size();
    if (afterLink && InList(name, kLinkOptions, std::size(kLinkOptions))) {
      i++;
      continue;
    }
    afterLink = false;
    if (name == "d") {
      i = ReadDescription(words, i + 1, o);
      continue;
    }
    if (name == "b" || name == "a" || InList(name, kWithArgument, std::size(kWithArgument))) {
      if (!hasArg) {
        Error("the argument of " + word + " is missing");
        return;
      }
      const std::string& arg = words[i + 1];
      if (name == "b") {
        std::string base = FidoLower(arg);
        FidoBase type = base == "squish" ? FidoBase::Squish : base == "msg" ? FidoBase::Msg : FidoBase::Jam;
        if (base != "squish" && base != "msg" && base != "jam")
          Error("MsgBase type " + arg + " not valid after -b");
        else
          o->type = type;
      } else if (name == "a") {
        NETADDR aka;
        if (!ParseFidoAddress(arg, &aka)) {
          Error("the address after -a is invalid: " + arg);
        } else {
          o->akaGiven = true;
          o->aka = aka;
          o->akaText = arg;
        }
      }
      i += 2;
      continue;
    }
    if (name == "pass")
      o->passthrough = true;
    else if (name == "hide" || name == "h")
      o->hidden = true;
    else if (name == "nohide")
      o->hidden = false;
    else if (!InList(name, kFlags, std::size(kFlags)) &&
             std::none_of(std::begin(kListOptions), std::end(kListOptions),
                          [&](const char* p) { return name.compare(0, strlen(p), p) == 0; }))
      Error("unknown area option \"" + word + "\"!");
    i++;
  }
}

void Reader::Area(FidoKind kind, const std::string& keyword, const std::vector<std::string>& words) {
  if ((kind == FidoKind::Echo || kind == FidoKind::Net) && config.addresses.empty() && !earlyReported) {
    // The tossers stop here; areas without -a take the first Address of the
    // whole file in this reader, so it is worth a word but no more.
    earlyReported = true;
    Error("The main address must be defined before any areas!");
  }
  if (words.size() < 2) {
    Error(std::string("The area tag is missing in ") + keyword + "!");
    return;
  }
  FidoArea area;
  area.tag = Unquote(words[1]);
  area.kind = kind;
  area.file = current->file;
  area.line = current->line;
  bool passthroughWord = words.size() > 2 && FidoLower(words[2]) == "passthrough";
  if (area.tag.empty() || words.size() < 3 ||
      (!passthroughWord && words[2].find('/') == std::string::npos)) {
    // The tossers take whatever lies in memory for a missing path; a base
    // opened there would be someone else's file.
    Error("A pathname is missing " + keyword + "!");
    return;
  }
  if (!passthroughWord) area.path = words[2];

  bool takesDefaults = kind == FidoKind::Echo || kind == FidoKind::Bad || kind == FidoKind::Dupe;
  const Options* group = nullptr;
  for (const auto& [name, pattern] : groupPatterns) {
    auto found = groupDefaults.find(name);
    if (found != groupDefaults.end() && FidoPatternMatch(area.tag, pattern)) {
      group = &found->second;
      break;
    }
  }
  Options o;
  if (takesDefaults && group) {
    o = *group;
  } else if (takesDefaults && defaultsSeen) {
    o = defaults;
  } else if (defaultsSeen && defaults.hasDescription) {
    o.hasDescription = true;
    o.description = defaults.description;
  }
  if (passthroughWord) o.passthrough = true;
  ReadOptions(words, 3, &o, false);

  area.type = o.passthrough ? FidoBase::Passthrough : o.type;
  area.hasDescription = o.hasDescription;
  area.description = o.description;
  area.akaGiven = o.akaGiven;
  area.aka = o.aka;
  area.akaText = o.akaText;
  area.hidden = o.hidden;

  // One bad and one dupe area: a second line replaces the first.
  long* single = kind == FidoKind::Bad ? &badIndex : kind == FidoKind::Dupe ? &dupeIndex : nullptr;
  if (single && *single >= 0) {
    config.areas[(size_t)*single] = std::move(area);
    return;
  }
  if (single) *single = (long)config.areas.size();
  config.areas.push_back(std::move(area));
}

void Reader::Line(const FidoLine& line) {
  current = &line;
  std::vector<std::string> words = Words(line.text);
  if (words.empty()) return;
  std::string keyword = FidoLower(words[0]);
  size_t restAt = line.text.find_first_not_of(" \t", line.text.find(words[0]) + words[0].size());
  std::string rest = restAt == std::string::npos ? "" : line.text.substr(restAt);

  if (keyword == "sysop") {
    config.hasSysop = true;
    config.sysop = Unquote(rest);
  } else if (keyword == "name") {
    config.name = Unquote(rest);
  } else if (keyword == "address") {
    NETADDR address;
    if (words.size() < 2 || !ParseFidoAddress(words[1], &address)) {
      Error("The address after Address is invalid!");
      return;
    }
    config.addresses.push_back(address);
    config.addressTexts.push_back(words[1]);
  } else if (keyword == "echotosslog") {
    if (words.size() > 1) config.echoTossLog = words[1];
  } else if (keyword == "echoareadefaults") {
    defaultsSeen = true;
    defaults = Options{};
    defaults.type = FidoBase::Msg;
    if (FidoLower(rest).compare(0, 3, "off") != 0) ReadOptions(words, 1, &defaults, true);
  } else if (keyword == "areagroup") {
    if (words.size() < 3) {
      Error("AreaGroup needs a name and at least one pattern");
      return;
    }
    for (size_t i = 2; i < words.size(); i++) groupPatterns.push_back({FidoLower(words[1]), words[i]});
  } else if (keyword == "areagroupdefaults") {
    if (words.size() < 2) {
      Error("AreaGroupDefaults needs a group name");
      return;
    }
    Options group;
    group.type = FidoBase::Msg;
    if (words.size() > 2 && FidoLower(words[2]).compare(0, 3, "off") != 0) ReadOptions(words, 2, &group, true);
    groupDefaults[FidoLower(words[1])] = group;
  } else if (keyword == "echoarea") {
    Area(FidoKind::Echo, words[0], words);
  } else if (keyword == "netmailarea" || keyword == "netarea") {
    Area(FidoKind::Net, words[0], words);
  } else if (keyword == "localarea") {
    Area(FidoKind::Local, words[0], words);
  } else if (keyword == "badarea") {
    Area(FidoKind::Bad, words[0], words);
  } else if (keyword == "dupearea") {
    Area(FidoKind::Dupe, words[0], words);
  } else if (LooksMisspelt(keyword)) {
    Error("unrecognized: " + line.text);
  }
}

}  // namespace

bool ParseFidoAddress(const std::string& text, NETADDR* address) {
  NETADDR a;
  word* parts[] = {&a.zone, &a.net, &a.node, &a.point};
  const char separators[] = ":/.";
  size_t p = 0;
  int read = 0;
  for (int i = 0; i < 4; i++) {
    if (i > 0) {
      if (p >= text.size() || text[p] != separators[i - 1]) break;
      p++;
    }
    size_t start = p;
    unsigned long value = 0;
    while (p < text.size() && isdigit((unsigned char)text[p]) && p - start < 6)
      value = value * 10 + (unsigned long)(text[p++] - '0');
    if (p == start || value > 0xFFFF) return false;
    *parts[i] = (word)value;
    read++;
  }
  if (read < 3) return false;
  if (p < text.size() && text[p] != '@') return false;
  *address = a;
  return true;
}

FidoConfig ParseFidoLines(const FidoText& text) {
  Reader r;
  r.lines = text.lines.data();
  for (const FidoLine& line : text.lines) r.Line(line);
  // Both kinds of messages in the order of the lines they are about.
  size_t next = 0;
  for (const auto& [index, message] : r.errors) {
    for (; next < text.messages.size() && next < text.lines[index].messagesBefore; next++)
      r.config.messages.push_back(text.messages[next]);
    r.config.messages.push_back(message);
  }
  for (; next < text.messages.size(); next++) r.config.messages.push_back(text.messages[next]);
  // Areas without -a take the first Address of the whole file, wherever it
  // stands: a later Address line changes nothing about them.
  for (FidoArea& area : r.config.areas)
    if (!area.akaGiven && !r.config.addresses.empty()) area.aka = r.config.addresses[0];
  return std::move(r.config);
}

FidoConfig ReadFidoConfig(const std::string& mainFile, const FidoEnvironment& env) {
  return ParseFidoLines(PreprocessFidoConfig(mainFile, env));
}
