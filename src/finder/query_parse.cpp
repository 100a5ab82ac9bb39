// The query line taken apart: words, "phrases", from:, to:, subj:, area: and
// date: terms, -term to leave out, word* for words that begin so. Words and
// phrases become one FTS5 expression over the word table; area: and date:
// become filters.
#include <cctype>
#include <cstdlib>
#include <ctime>

#include "finder/finder.h"
#include "finder/index_internal.h"

namespace {

// SplitTerms moves the minus sign, field name and closing star into the flags, so Phrase sees bare
// text; area: and date: values keep their star.
struct Term {
  bool exclude = false;
  std::string field;  // "", "from", "to", "subj", "area", "date"
  std::string value;
  bool prefix = false;
};

// Splits the line into terms; false with *error on an open quote.
bool SplitTerms(const std::string& text, std::vector<Term>* terms, std::string* error) {
  size_t i = 0, n = text.size();
  while (i < n) {
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= n) break;
    Term t;
    // A minus is a sign only with something right after it; before a blank or at the end of the
    // line it stays part of the value.
    if (text[i] == '-' && i + 1 < n && text[i + 1] != ' ') {
      t.exclude = true;
      ++i;
    }
    size_t start = i;
    while (i < n && std::isalpha((unsigned char)text[i])) ++i;
    if (i < n && text[i] == ':' && i > start) {
      std::string f = text.substr(start, i - start);
      for (char& c : f) c = (char)std::tolower((unsigned char)c);
      if (f == "subject") f = "subj";
      if (f == "from" || f == "to" || f == "subj" || f == "area" || f == "date") {
        t.field = f;
        ++i;
      } else {
        // An unknown name before the colon is no field: going back to start keeps re:door whole as
        // one word.
        i = start;
      }
    } else {
      i = start;
    }
    if (i < n && text[i] == '"') {
      size_t close = text.find('"', i + 1);
      if (close == std::string::npos) {
        *error = "A phrase lacks its closing quote: " + text.substr(i);
        return false;
      }
      t.value = text.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      size_t end = i;
      while (end < n && text[end] != ' ' && text[end] != '\t') ++end;
      t.value = text.substr(i, end - i);
      i = end;
    }
    // The star of an area: value stays, since AreaWanted matches it as a wildcard. Inside quotes
    // it counts as well: "new do*" gives the value new do with prefix set.
    if (t.field != "area" && t.field != "date" && !t.value.empty() && t.value.back() == '*') {
      t.prefix = true;
      t.value.pop_back();
    }
    // A from: with nothing behind it, or a lone *, leaves an empty value and adds no term.
    if (!t.value.empty()) terms->push_back(t);
  }
  return true;
}

// Bytes from 0x80 up belong to UTF-8 characters, which isalnum may not accept. When this fails,
// Phrase returns an empty string and ParseQuery skips the term.
bool HasWordCharacter(const std::string& folded) {
  for (unsigned char c : folded)
    if (std::isalnum(c) || c >= 0x80) return true;
  return false;
}

// The term as an FTS5 string: folded, in UTF-8, quotes doubled.
std::string Phrase(const Term& t) {
  std::string folded = IndexText(t.value.data(), t.value.size(), false);
  while (!folded.empty() && folded.back() == '\n') folded.pop_back();
  if (!HasWordCharacter(folded)) return "";
  std::string out = "\"";
  for (char c : folded) {
    // Within an FTS5 string a doubled quote stands for one quote; a single one would end the
    // string early.
    if (c == '"') out += '"';
    out += c == '\n' ? ' ' : c;
  }
  out += '"';
  // The star must stand outside the quotes to be the FTS5 prefix mark; it applies to the last word
  // of the phrase.
  if (t.prefix) out += " *";
  if (t.field == "from") return "fromname : " + out;
  if (t.field == "to") return "toname : " + out;
  if (t.field == "subj") return "subj : " + out;
  return out;
}

// timegm reads the fields as UTC, so the machine's time zone does not move the limits.
int64_t Utc(int year, int month, int day) {
  struct tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  return (int64_t)timegm(&tm);
}

// "2024", "2024-03" or "2024-03-05": the first second of that time and the
// first second after it.
bool ParseDay(const std::string& s, int64_t* from, int64_t* to) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // The %c catches anything behind a full date: 2024-03-05x gives 4 and is refused.
  int got = std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail);
  if (got < 1 || got > 3 || y < 1970 || y > 2107) return false;
  // The length must fit the number of parts read, which refuses 2024-3 (two parts, 6 characters).
  if (s.size() != (got == 1 ? 4u : got == 2 ? 7u : 10u)) return false;
  if (got >= 2 && (m < 1 || m > 12)) return false;
  if (got == 3 && (d < 1 || d > 31)) return false;
  if (got == 1) {
    *from = Utc(y, 1, 1);
    *to = Utc(y + 1, 1, 1);
  } else if (got == 2) {
    *from = Utc(y, m, 1);
    *to = m == 12 ? Utc(y + 1, 1, 1) : Utc(y, m + 1, 1);
  } else {
    *from = Utc(y, m, d);
    *to = *from + 86400;
  }
  return true;
}

// Narrows the span already in q, so several date: terms must all hold. One side of a range may be
// empty: 2024.. sets only dateFrom.
bool ParseDates(const std::string& value, Query* q) {
  size_t dots = value.find("..");
  int64_t a = 0, b = 0, c = 0, d = 0;
  if (dots == std::string::npos) {
    if (!ParseDay(value, &a, &b)) return false;
    q->dateFrom = std::max(q->dateFrom, a);
    // dateTo is the last second inside the span, while ParseDay gives the first one after it.
    q->dateTo = std::min(q->dateTo, b - 1);
    return true;
  }
  std::string first = value.substr(0, dots), last = value.substr(dots + 2);
  if (first.empty() && last.empty()) return false;
  if (!first.empty()) {
    if (!ParseDay(first, &a, &b)) return false;
    q->dateFrom = std::max(q->dateFrom, a);
  }
  if (!last.empty()) {
    if (!ParseDay(last, &c, &d)) return false;
    q->dateTo = std::min(q->dateTo, d - 1);
  }
  return true;
}

}  // namespace

// For -spam from:bob news* the match becomes (fromname : "bob" AND "news" *) NOT ("spam"). On
// failure error is set and match stays unset.
Query ParseQuery(const std::string& text) {
  Query q;
  std::vector<Term> terms;
  if (!SplitTerms(text, &terms, &q.error)) return q;
  std::string wanted, unwanted;
  for (const Term& t : terms) {
    if (t.field == "area") {
      std::string tag = t.value;
      for (char& c : tag) c = (char)std::toupper((unsigned char)c);
      q.areaPatterns.push_back(tag);
      continue;
    }
    if (t.field == "date") {
      if (!ParseDates(t.value, &q)) {
        q.error = "Not a date: " + t.value + " (write 2024, 2024-03 or 2024-03-05, a range as 2024-01..2024-06)";
        return q;
      }
      continue;
    }
    std::string p = Phrase(t);
    if (p.empty()) continue;
    std::string& into = t.exclude ? unwanted : wanted;
    into += t.exclude ? " NOT (" + p + ")" : (into.empty() ? "" : " AND ") + p;
  }
  // NOT in FTS5 needs a left side, so exclusions cannot stand alone, even beside an area: or date:
  // term.
  if (wanted.empty() && !unwanted.empty()) {
    q.error = "Give a word to look for, not only words to leave out";
    return q;
  }
  if (!wanted.empty()) q.match = "(" + wanted + ")" + unwanted;
  if (q.match.empty() && q.areaPatterns.empty() && q.dateFrom == 0 && q.dateTo == INT64_MAX)
    q.error = "Nothing to look for";
  return q;
}
