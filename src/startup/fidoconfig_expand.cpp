// [NAME] expansion and the expressions of if/elseif lines.
#include <cctype>
#include <cstdlib>

#include "startup/fidoconfig.h"

namespace {

// Turns a configuration line into its final text and judges conditions on it. ExpandFidoText
// replaces bracketed names in one pass from left to right; EvaluateFidoCondition expects text that
// has been through that, splits it at the first operator outside quotes and compares the trimmed
// halves. Comparisons ignore letter case byte by byte, and no state is kept between calls.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i])) return false;
  return true;
}

}  // namespace

std::string FidoLower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) c = (char)tolower((unsigned char)c);
  return lower;
}

std::string FidoTrim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The pointer belongs to the environment and may go stale when that changes, so callers copy the
// text at once.
FidoEnvironment ProcessEnvironment() {
  return [](const char* name) -> const char* { return getenv(name); };
}

bool ExpandFidoText(const std::string& text, const FidoVariables& vars, std::string* out,
                    std::vector<std::string>* undefined, std::string* problem) {
  out->clear();
  out->reserve(text.size());
  // The next ']' and '`' at or after the cursor, looked up again only once
  // the cursor passed them, so that a line of unclosed '[' stays linear.
  size_t close = text.find(']'), quote = text.find('`');
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (close != std::string::npos && close <= i) close = text.find(']', i + 1);
    if (quote != std::string::npos && quote <= i) quote = text.find('`', i + 1);
    // The cursor's own back-quote is already passed here, so `quote` is set only if a second one
    // follows; a lone one is copied as text.
    if (c == '`' && quote != std::string::npos) {
      // The tossers would run this through the shell; a file we only read
      // never makes us run anything.
      if (problem) *problem = "a back-quoted command is not run; line skipped";
      return false;
    }
    if (c != '[' || close == std::string::npos) {
      out->push_back(c);
      i++;
    } else {
      // The name runs to the first ']', so "[a[b]" looks up "a[b". An empty name is not asked of
      // the environment and counts as undefined.
      std::string name = text.substr(i + 1, close - i - 1);
      auto found = vars.values.find(FidoLower(name));
      const char* value = nullptr;
      if (found != vars.values.end())
        value = found->second.c_str();
      else if (vars.env && !name.empty())
        value = vars.env(name.c_str());
      if (value)
        out->append(value);
      else if (undefined)
        undefined->push_back(name);
      i = close + 1;
    }
    // Checked after each step, so `out` may overshoot by one value, and it holds partial text on
    // failure.
    if (out->size() > kFidoLineLimit) {
      if (problem) *problem = "line too long after expanding variables; skipped";
      return false;
    }
  }
  return true;
}

bool FidoPatternMatch(const std::string& text, const std::string& pattern) {
  size_t t = 0, p = 0, starP = std::string::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || tolower((unsigned char)pattern[p]) ==
                                                       tolower((unsigned char)text[t]))) {
      t++;
      p++;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
    } else if (starP != std::string::npos) {
      // Lets the latest '*' take one more character and tries again: "abcbd" against "a*bd" fails
      // at 'c', then matches once the star holds "bc".
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') p++;
  return p == pattern.size();
}

bool EvaluateFidoCondition(const std::string& expression, bool* ok) {
  std::string expr = FidoTrim(expression);
  bool negate = false;
  size_t from = 0;
  // Each leading "not" flips the result, so two cancel out. The length test keeps the reads after
  // the word in range.
  while (expr.size() - from > 4 && SameText(expr.substr(from, 3), "not") &&
         (expr[from + 3] == ' ' || expr[from + 3] == '\t')) {
    negate = !negate;
    from = expr.find_first_not_of(" \t", from + 4);
    if (from == std::string::npos) from = expr.size();
  }
  expr.erase(0, from);
  bool quoted = false;
  for (size_t i = 0; i + 1 < expr.size(); i++) {
    // Quotes only hide operators; they stay in the operands, so "a" in quotes differs from a bare
    // a.
    if (expr[i] == '"') quoted = !quoted;
    if (quoted) continue;
    char a = expr[i], b = expr[i + 1];
    if (!((a == '=' || a == '!') && (b == '=' || b == '~'))) continue;
    std::string left = FidoTrim(expr.substr(0, i)), right = FidoTrim(expr.substr(i + 2));
    bool value;
    if (b == '=')
      value = SameText(left, right) == (a == '=');
    else
      // The tossers' parser has =~ and !~ the other way round from its
      // manual; configurations in use were tested against the parser.
      value = FidoPatternMatch(left, right) == (a == '!');
    *ok = true;
    // For "not abc=~a*" the pattern matches, `value` is false, and the negation gives true.
    return value != negate;
  }
  *ok = false;
  return false;
}
