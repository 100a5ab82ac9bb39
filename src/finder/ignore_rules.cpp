// Ignore rules: which messages the reader and list mode show collapsed. A
// rule never deletes anything; mail to one of the user's names is never
// ignored, and a message the user opened from its collapsed line stays open
// for the rest of the run.
#include <cctype>
#include <cstdlib>
#include <set>
#include <utility>

#include "finder/finder.h"
#include "platform/platform.h"

namespace {

// Folding goes byte by byte, so pattern and text must both pass through here before Glob or Words
// can compare them exactly.
std::string Folded(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = (char)FoldCase((uint8_t)c);
  return out;
}

// Glob match with * and ?, on texts already folded.
bool Glob(const char* p, const char* t) {
  // Only the latest * is remembered: on a mismatch it swallows one more byte and matching resumes
  // behind it. With "*bc" on "abbc", the * first takes "a", fails at the second b, then takes "ab"
  // and matches.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*t) {
    if (*p == '*') {
      star = p++;
      resume = t;
    } else if (*p == '?' || *p == *t) {
      ++p;
      ++t;
    } else if (star) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == '\0';
}

// Bytes from 0x80 up all count as part of a word, so national letters of an 8-bit code page don't
// split one.
bool IsWordByte(unsigned char c) { return std::isalnum(c) || c >= 0x80; }

std::set<std::string> Words(const std::string& folded) {
  std::set<std::string> words;
  std::string w;
  // The added blank ends a word that runs to the end of the text; without it the last word would
  // be lost.
  for (unsigned char c : folded + " ") {
    if (IsWordByte(c)) {
      w += (char)c;
    } else if (!w.empty()) {
      words.insert(w);
      w.clear();
    }
  }
  return words;
}

// Each part of zone:net/node.point: -1 for any.
struct AddressPattern {
  long part[4] = {-1, -1, -1, -1};
  bool ok = false;
};

AddressPattern ParseAddressPattern(const std::string& text) {
  AddressPattern a;
  std::string s = text;
  size_t i = 0;
  // Starting at 1 keeps each part in step with its separator: "5020/77" fills net and node and
  // leaves the zone at -1.
  int first = s.find(':') == std::string::npos ? 1 : 0;  // no zone: any zone
  const char seps[] = {':', '/', '.'};
  bool any = false;
  for (int k = first; k < 4; ++k) {
    // Running out of text early is allowed: "2:5020" leaves node and point at -1 and so covers the
    // whole net.
    if (i >= s.size()) {
      // "2:5020/77" names the node itself, point 0; parts after a * are any.
      if (k == 3 && !any) a.part[3] = 0;
      break;
    }
    if (s[i] == '*') {
      any = true;
      ++i;
    } else {
      char* end = nullptr;
      long v = std::strtol(s.c_str() + i, &end, 10);
      // A negative number must be refused, since -1 in a part means any.
      if (end == s.c_str() + i || v < 0 || v > 65535) return a;
      a.part[k] = v;
      i = (size_t)(end - s.c_str());
    }
    if (i < s.size()) {
      if (k == 3 || s[i] != seps[k]) return a;
      ++i;
    }
  }
  if (i < s.size()) return a;
  a.ok = true;
  return a;
}

bool AreaMatches(const IgnoreRule& rule, const Area* area) {
  // A rule without areas holds everywhere; one that lists areas can't match when the area is null.
  if (rule.areas.empty()) return true;
  if (!area) return false;
  std::string tag = area->tag;
  for (char& c : tag) c = (char)std::toupper((unsigned char)c);
  for (std::string p : rule.areas) {
    for (char& c : p) c = (char)std::toupper((unsigned char)c);
    if (Glob(p.c_str(), tag.c_str())) return true;
  }
  return false;
}

bool ToUsersName(const XMSG& header) {
  for (const NameEntry& n : settings.names) {
    // The first empty name ends the list; names after it aren't looked at.
    if (n.name.empty()) break;
    if (CompareFolded(n.name.c_str(), header.to) == 0) return true;
  }
  return false;
}

}  // namespace

bool IgnorePatternValid(const IgnoreRule& rule) {
  // An empty address would parse as ok with every part -1, which matches any sender, so it is
  // refused first.
  if (rule.pattern.empty()) return false;
  return rule.kind != IgnoreRule::ADDRESS || ParseAddressPattern(rule.pattern).ok;
}

bool IgnoreRuleMatches(const IgnoreRule& rule, const XMSG& header, const Area* area) {
  if (!AreaMatches(rule, area)) return false;
  switch (rule.kind) {
    case IgnoreRule::FROM:
      return Glob(Folded(rule.pattern).c_str(), Folded(header.from).c_str());
    case IgnoreRule::ADDRESS: {
      AddressPattern a = ParseAddressPattern(rule.pattern);
      const long have[4] = {header.orig.zone, header.orig.net, header.orig.node, header.orig.point};
      if (!a.ok) return false;
      for (int k = 0; k < 4; ++k)
        if (a.part[k] >= 0 && a.part[k] != have[k]) return false;
      return true;
    }
    case IgnoreRule::SUBJECT: {
      std::set<std::string> want = Words(Folded(rule.pattern));
      std::set<std::string> have = Words(Folded(header.subj));
      // A pattern of punctuation alone has no words, and the loop below would then accept every
      // subject.
      if (want.empty()) return false;
      // Whole words in any order: "sale car" matches "Car for sale" but not "Cars for sale".
      for (const std::string& w : want)
        if (!have.count(w)) return false;
      return true;
    }
  }
  return false;
}

bool IsIgnored(const XMSG& header, const Area* area) {
  if (settings.ignoreRules.empty() || ToUsersName(header)) return false;
  for (const IgnoreRule& rule : settings.ignoreRules)
    if (IgnoreRuleMatches(rule, header, area)) return true;
  return false;
}

bool ShowCollapsed(const RunState& run, const MessageText* message, const Area* area) {
  if (run.showIgnored || !message || (message->textFlags & TEXT_TOUSER)) return false;
  if (run.expandedIgnored.count({area, message->uid})) return false;
  return IsIgnored(message->header, area);
}

// The key must be the same area pointer and uid that ShowCollapsed looks up.
void ExpandIgnored(RunState& run, const Area* area, UMSGID uid) { run.expandedIgnored.insert({area, uid}); }
