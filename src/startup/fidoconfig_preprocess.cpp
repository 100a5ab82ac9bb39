// The pre-processor of fidoconfig files: physical lines with CR dropped and
// " \" continuations joined, comments, set, if/ifdef/ifndef/elseif/else/
// endif with one stack for all files, include, CommentChar; what is left are
// expanded keyword lines. Where the tossers' own parser loops or crashes
// (a recursive include, a last line ending in " \") this one reports and
// goes on; an "if" never closed is reported too.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "startup/fidoconfig.h"

namespace {

constexpr int kMaxIncludeDepth = 64;
// Far beyond any configuration; files in /proc claim to be regular and may
// be endless.
constexpr size_t kMaxFileSize = 64u << 20;
constexpr size_t kMaxExpression = 4096;

struct Branch {
  bool parentActive;  // the lines around the if are read
  bool taken;         // some branch so far was true
  bool active;        // the current branch is read
  bool elseSeen;
  std::string file;
  long line;
};

struct FileId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};

struct Preprocessor {
  FidoText result;
  FidoVariables vars;
  char commentChar = '#';
  std::vector<Branch> branches;
  std::vector<FileId> open;  // files being read, outermost first
  std::vector<FileId> seen;  // every file read so far
  std::unordered_set<std::string> reportedUndefined;

  bool Active() const { return branches.empty() || branches.back().active; }

  void Message(const std::string& file, long line, const std::string& text, bool fatal = false) {
    result.messages.push_back(FidoMessage{file, line, text, fatal});
  }
  void ReadFile(const std::string& name, const std::string& fromFile, long fromLine);
  void Logical(const std::string& file, long line, std::string text);
  bool Expand(const std::string& file, long line, const std::string& text, std::string* out);
  void Conditional(const std::string& file, long line, const std::string& keyword, const std::string& rest);
  bool Condition(const std::string& file, long line, const char* keyword, const std::string& expr);
  void Set(const std::string& file, long line, const std::string& rest);
  void CommentChar(const std::string& file, long line, const std::string& rest);
};

bool Blank(char c) { return c == ' ' || c == '\t'; }

bool StartsWith(const std::string& text, const char* word) {
  size_t n = strlen(word);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; i++)
    if (tolower((unsigned char)text[i]) != word[i]) return false;
  return true;
}

// `word` followed by a blank (the rest is returned in `rest`).
bool StartsWithWord(const std::string& text, const char* word, std::string* rest) {
  size_t n = strlen(word);
  if (!StartsWith(text, word) || text.size() <= n || !Blank(text[n])) return false;
  *rest = text.substr(n + 1);
  return true;
}

// The comment character starts a comment at the start of the line, or after
// a blank when white space or the end of the line follows it. Quotes do not
// protect it. Trailing white space goes too.
std::string StripComment(const std::string& text, char commentChar) {
  if (!text.empty() && text[0] == commentChar) return "";
  size_t end = text.size();
  for (size_t i = 1; i < text.size(); i++)
    if (text[i] == commentChar && Blank(text[i - 1]) && (i + 1 == text.size() || Blank(text[i + 1]))) {
      end = i;
      break;
    }
  while (end > 0 && Blank(text[end - 1])) end--;
  return text.substr(0, end);
}

// Up to one byte more than kMaxFileSize; false on a read error. Kept out of
// ReadFile, whose frame stays on the stack while its includes are read.
bool ReadAll(FILE* in, std::string* data) {
  std::vector<char> buf(65536);
  for (size_t n; data->size() <= kMaxFileSize && (n = fread(buf.data(), 1, buf.size(), in)) > 0;)
    data->append(buf.data(), n);
  return !ferror(in);
}

void Preprocessor::ReadFile(const std::string& name, const std::string& fromFile, long fromLine) {
  bool main = fromFile.empty();
  auto fail = [&](const std::string& why) {
    if (main)
      Message(name, 0, "Can't open config file " + name + ": " + why + "!", true);
    else
      Message(fromFile, fromLine, "Can't open include " + name + ": " + why + "!");
  };
  if ((int)open.size() >= kMaxIncludeDepth) {
    Message(fromFile, fromLine, "includes nested too deeply; " + name + " not read");
    return;
  }
  // Not blocking in open: a FIFO would wait there for a writer.
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  FILE* in = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (!in) {
    int saved = errno;
    if (fd >= 0) close(fd);
    fail(strerror(saved));
    return;
  }
  struct stat st;
  if (fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode)) {
    // A device or a pipe could be read for ever.
    fclose(in);
    fail("not a regular file");
    return;
  }
  FileId id{st.st_dev, st.st_ino};
  for (const FileId& o : open)
    if (o == id) {
      fclose(in);
      Message(fromFile, fromLine, "recursive include of " + name + " not followed");
      return;
    }
  for (const FileId& s : seen)
    if (s == id) {
      fclose(in);
      Message(fromFile, fromLine, "file " + name + " is included more than once; not read again");
      return;
    }
  std::string data;
  bool readError = !ReadAll(in, &data);
  fclose(in);
  if (readError || data.size() > kMaxFileSize) {
    fail(readError ? "read error" : "larger than 64 MiB");
    return;
  }
  open.push_back(id);
  seen.push_back(id);

  std::string logical;
  long lineNo = 0;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t lf = data.find('\n', pos);
    size_t end = lf == std::string::npos ? data.size() : lf;
    lineNo++;
    size_t from = logical.size();
    logical.append(data, pos, end - pos);
    if (logical.find('\r', from) != std::string::npos)
      logical.erase(std::remove(logical.begin() + (long)from, logical.end(), '\r'), logical.end());
    pos = lf == std::string::npos ? data.size() : lf + 1;
    size_t n = logical.size();
    if (n >= 2 && logical[n - 1] == '\\' && logical[n - 2] == ' ') {
      logical.pop_back();
      // A last line ending in " \" has nothing to join: it is read as it is.
      if (pos < data.size()) continue;
    }
    Logical(name, lineNo, std::move(logical));
    logical.clear();
  }
  open.pop_back();
}

bool Preprocessor::Expand(const std::string& file, long line, const std::string& text, std::string* out) {
  std::vector<std::string> undefined;
  std::string problem;
  bool ok = ExpandFidoText(text, vars, out, &undefined, &problem);
  if (!ok) {
    Message(file, line, problem);
    return false;
  }
  // Once per name: a missing MSGBASE would otherwise cost a box per area.
  for (const std::string& name : undefined)
    if (reportedUndefined.insert(name).second)
      Message(file, line, "variable [" + name + "] is not defined; replaced with nothing");
  return true;
}

bool Preprocessor::Condition(const std::string& file, long line, const char* keyword, const std::string& expr) {
  // Patterns are matched in time that grows with both lengths.
  if (expr.size() > kMaxExpression) {
    Message(file, line, std::string(keyword) + " expression longer than 4096 characters; taken as false");
    return false;
  }
  bool ok = true;
  bool value = EvaluateFidoCondition(expr, &ok);
  if (!ok) Message(file, line, std::string("bad '") + keyword + "' expression: '" + FidoTrim(expr) + "'");
  return value;
}

void Preprocessor::Conditional(const std::string& file, long line, const std::string& keyword,
                               const std::string& rest) {
  bool active = Active();
  if (keyword == "if" || keyword == "ifdef" || keyword == "ifndef") {
    Branch b{active, false, false, false, file, line};
    // Inside a false branch only the nesting counts: nothing is expanded.
    if (active) {
      std::string expr;
      bool value = false;
      if (Expand(file, line, rest, &expr)) {
        if (keyword == "if") {
          value = Condition(file, line, "if", expr);
        } else {
          std::string name = FidoTrim(expr);
          if (name.empty()) {
            Message(file, line, "bad " + keyword + ": no variable named");
          } else {
            const char* env = vars.env ? vars.env(name.c_str()) : nullptr;
            bool defined = vars.values.count(FidoLower(name)) || (env && *env);
            value = keyword == "ifdef" ? defined : !defined;
          }
        }
      }
      b.active = b.taken = value;
    }
    branches.push_back(b);
    return;
  }
  if (branches.empty() || (keyword != "endif" && branches.back().elseSeen)) {
    Message(file, line, "misplaced " + keyword + " ignored");
    return;
  }
  Branch& b = branches.back();
  if (keyword == "endif") {
    branches.pop_back();
  } else if (keyword == "else") {
    b.elseSeen = true;
    b.active = b.parentActive && !b.taken;
    b.taken = true;
  } else {  // elseif
    bool value = false;
    if (b.parentActive && !b.taken) {
      std::string expr;
      if (Expand(file, line, rest, &expr)) value = Condition(file, line, "elseif", expr);
    }
    b.active = value;
    b.taken = b.taken || value;
  }
}

void Preprocessor::Set(const std::string& file, long line, const std::string& rest) {
  std::string text;
  if (!Expand(file, line, rest, &text)) return;
  size_t eq = text.find('=');
  std::string name = eq == std::string::npos ? "" : FidoTrim(text.substr(0, eq));
  if (name.empty()) {
    Message(file, line, "incorrect set: " + FidoTrim(text));
    return;
  }
  // Blanks at the end of the line went with the comment step; those inside
  // the value stay.
  size_t start = text.find_first_not_of(" \t", eq + 1);
  std::string value = start == std::string::npos ? "" : text.substr(start);
  if (!value.empty() && value[0] == '"') {
    size_t close = 1;
    while (close < value.size() && !(value[close] == '"' && value[close - 1] != '\\')) close++;
    value = value.substr(1, close - 1);
  }
  if (value.empty())
    vars.values.erase(FidoLower(name));
  else
    vars.values[FidoLower(name)] = value;
}

void Preprocessor::CommentChar(const std::string& file, long line, const std::string& rest) {
  std::string value = FidoTrim(rest);
  if (value.size() == 1 && strchr("!#$%;", value[0])) {
    commentChar = value[0];
    vars.values[std::string(1, commentChar)] = std::string(1, commentChar);
    return;
  }
  Message(file, line, "CommentChar takes one of ! # $ % ; (kept " + std::string(1, commentChar) + ")");
}

void Preprocessor::Logical(const std::string& file, long line, std::string text) {
  size_t first = 0;
  while (first < text.size() && Blank(text[first])) first++;
  text = StripComment(text.substr(first), commentChar);
  if (text.empty()) return;

  std::string rest;
  // The tossers match these by prefix: "elsewhere" is an else, "endiffy" an
  // endif. Configurations were tested that way, so the same holds here.
  if (StartsWithWord(text, "ifdef", &rest)) return Conditional(file, line, "ifdef", rest);
  if (StartsWithWord(text, "ifndef", &rest)) return Conditional(file, line, "ifndef", rest);
  if (StartsWithWord(text, "if", &rest)) return Conditional(file, line, "if", rest);
  if (StartsWithWord(text, "elseif", &rest) || StartsWithWord(text, "elif", &rest))
    return Conditional(file, line, "elseif", rest);
  for (const char* bare : {"if", "ifdef", "ifndef", "elseif", "elif"})
    if (FidoTrim(text).size() == strlen(bare) && StartsWith(text, bare)) {
      // Nothing to test. An opening line still opens, so that its endif
      // closes it and not an outer one; what it guards is left out.
      if (Active()) Message(file, line, std::string("bad ") + bare + ": nothing to test");
      if (bare[0] == 'i') branches.push_back(Branch{Active(), true, false, false, file, line});
      else if (!branches.empty()) branches.back().active = false;
      return;
    }
  if (StartsWith(text, "else")) return Conditional(file, line, "else", "");
  if (StartsWith(text, "endif")) return Conditional(file, line, "endif", "");
  if (!Active()) return;

  if (StartsWithWord(text, "set", &rest)) return Set(file, line, rest);
  if (StartsWith(text, "include")) {
    std::string name;
    if (!Expand(file, line, text.substr(7), &name)) return;
    name = FidoTrim(name);
    if (name.empty()) {
      Message(file, line, "include without a file name");
      return;
    }
    return ReadFile(name, file, line);
  }
  if (StartsWithWord(text, "commentchar", &rest)) return CommentChar(file, line, rest);

  std::string expanded;
  if (!Expand(file, line, text, &expanded)) return;
  result.lines.push_back(FidoLine{file, line, std::move(expanded), result.messages.size()});
}

}  // namespace

FidoText PreprocessFidoConfig(const std::string& mainFile, const FidoEnvironment& env) {
  Preprocessor p;
  p.vars.env = env;
  size_t slash = mainFile.find_last_of('/');
  p.vars.values["os"] = "UNIX";
  p.vars.values["module"] = " ";
  p.vars.values["configdir"] = slash == std::string::npos ? "./" : mainFile.substr(0, slash + 1);
  for (const char* escape : {"[", "`", "\"", "'", "#"}) p.vars.values[escape] = escape;
  p.ReadFile(mainFile, "", 0);
  for (const Branch& b : p.branches) p.Message(b.file, b.line, "if without endif");
  return std::move(p.result);
}
