// A small JSON reader for the fixture manifests. Strings come back as bytes:
// each code point below 256 is one byte, as the manifests encode message text.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Parses JSON text by recursive descent into a tree of Json values. Parse runs a Parser over the
// text: Value looks at the next character, calls itself for nested members and elements, and moves
// the shared position i past what it read. Errors clear the shared ok flag, which also ends the
// loops over members and elements.
struct Json {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool b = false;
  double num = 0;
  std::string str;
  std::vector<Json> arr;
  std::map<std::string, Json> obj;

  const Json& operator[](const std::string& key) const {
    // A missing key gives this shared null value, so lookups can be chained without a check; an
    // index outside the array throws instead.
    static const Json none;
    auto it = obj.find(key);
    return it == obj.end() ? none : it->second;
  }
  const Json& operator[](size_t i) const { return arr.at(i); }
  uint64_t u() const { return (uint64_t)num; }
  bool has(const std::string& key) const { return obj.count(key) != 0; }
};

namespace json_mini {

struct Parser {
  // Only a reference, so the text must outlive the parser.
  const std::string& s;
  size_t i = 0;
  bool ok = true;

  void Ws() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t')) ++i;
  }
  // Skips white space even when the character does not match. A mismatch is no error by itself;
  // the caller decides.
  bool Eat(char c) {
    Ws();
    if (i < s.size() && s[i] == c) return ++i, true;
    return false;
  }
  unsigned Hex4() {
    unsigned v = 0;
    for (int k = 0; k < 4 && i < s.size(); ++k, ++i) {
      char c = s[i];
      // Setting bit 0x20 folds letters to lower case, so both 'A' and 'a' give 10.
      v = v * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return v;
  }
  std::string Str() {
    std::string out;
    ++i;  // opening quote
    while (i < s.size() && s[i] != '"') {
      char c = s[i++];
      if (c != '\\') {
        out += c;
        continue;
      }
      char e = s[i++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          unsigned cp = Hex4();
          if (cp > 255) ok = false;  // the manifests hold bytes only
          out += (char)cp;
          break;
        }
        // Covers the quote, the backslash and the slash, which stand for themselves.
        default: out += e;
      }
    }
    ++i;
    return out;
  }
  Json Value() {
    Json v;
    Ws();
    if (i >= s.size()) return ok = false, v;
    char c = s[i];
    if (c == '{') {
      v.kind = Json::Object;
      ++i;
      // The empty object is handled first, because the loop below expects a key.
      if (Eat('}')) return v;
      do {
        Ws();
        std::string key = Str();
        if (!Eat(':')) ok = false;
        // If a key occurs twice, the later value replaces the earlier one.
        v.obj[key] = Value();
      } while (ok && Eat(','));
      if (!Eat('}')) ok = false;
    } else if (c == '[') {
      v.kind = Json::Array;
      ++i;
      if (Eat(']')) return v;
      do v.arr.push_back(Value());
      while (ok && Eat(','));
      if (!Eat(']')) ok = false;
    } else if (c == '"') {
      v.kind = Json::String;
      v.str = Str();
    } else if (s.compare(i, 4, "null") == 0) {
      // The kind stays Null, its default.
      i += 4;
    } else if (s.compare(i, 4, "true") == 0) {
      v.kind = Json::Bool, v.b = true, i += 4;
    } else if (s.compare(i, 5, "false") == 0) {
      v.kind = Json::Bool, i += 5;
    } else {
      size_t used = 0;
      v.kind = Json::Number;
      // Converts from a copy of at most 32 characters; used tells how many of them belonged to the
      // number.
      v.num = std::stod(s.substr(i, 32), &used);
      i += used;
    }
    return v;
  }
};

// Parses text; *ok is false on malformed input.
inline Json Parse(const std::string& text, bool* ok) {
  Parser p{text};
  Json v = p.Value();
  *ok = p.ok;
  return v;
}

}  // namespace json_mini
