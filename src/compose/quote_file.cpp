// The exchange file before the editor runs: the quoted reply, the template of
// a new message and the text of a change, with greetings and initials.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <string>
#include <tuple>
#include <vector>

#include "compose/compose.h"
#include "message/message.h"
#include "screen/screen.h"

namespace {

// Builds the text that the editor starts with and puts it into one exchange file under the home
// directory. Each public writer pairs a text builder with WriteExchangeFile, so a later call
// replaces what an earlier one left. A reply walks the original's formatted lines, adds initials
// and wraps long paragraphs again; a new message gets only greeting and signoff; a change copies
// the lines without kludges. QuoteInitials and ExpandGreeting return static buffers that their
// next call overwrites, so a result has to be used or copied before that.
constexpr size_t INITIALS_MAX = 9;
constexpr size_t GREETING_MAX = 299;
constexpr int QUOTE_WIDTH = 60;

// A prefix test that ignores case; at the end of a template the NUL fails the comparison, so
// nothing behind it is read.
bool TokenAt(const char* p, const char* token) { return strncasecmp(p, token, strlen(token)) == 0; }

std::string FirstWord(const char* text) {
  const char* blank = strchr(text, ' ');
  return blank ? std::string(text, (size_t)(blank - text)) : std::string(text);
}

// Spinner every 25 lines from the 101st, as long writes show their progress.
void CountLine(long* lines) {
  ++*lines;
  if (*lines > 100 && *lines % 25 == 1) SpinStep(screenRows - 1, screenCols - 1, 7);
}

bool IsKludge(const Line* line) { return (line->lineFlags & LINE_KLUDGE) != 0; }
bool IsQuote(const Line* line) { return (line->lineFlags & LINE_QUOTE) != 0; }

// `marks`: the control bytes that the quote of a message with characters
// the local code page lacks uses as its own marks (none of them is in the
// message's texts); empty for any other text.

// A letter of the local code page (Cyrillic and accented Latin too),
// whatever the locale Kelpo runs under; a quote's mark stands for a letter.
bool IsNameLetter(unsigned char c, std::string_view marks) {
  if (c != 0 && marks.find((char)c) != std::string_view::npos) return true;
  if (c < 0x80) return isalpha(c) != 0;
  if (IsLocalControl(c)) return false;
  static locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
  wint_t cp = (wint_t)LocalGlyph(c);
  return unicode ? iswalpha_l(cp, unicode) != 0 : FoldCase(c) != c;
}

// The text of a received line as it goes into the exchange file: no control
// byte of a stranger's travels on; only the quote's own marks pass.
std::string Clean(const char* text, std::string_view marks) {
  if (marks.empty()) return WithoutControls(text, KEEP_TAB);
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (marks.find(*p) != std::string_view::npos)
      out += *p;
    else
      out += WithoutControls(std::string_view(p, 1), KEEP_TAB);
  }
  return out;
}

void QuotedText(std::string& out, const std::string& initials, const char* text, std::string_view marks) {
  if (*text == '\0') {
    out += '\n';
    return;
  }
  out += initials;
  out += "> ";
  out += Clean(text, marks);
  out += '\n';
}

// Each text gets an exchange file of its own, created exclusively: two
// Kelpos started on one program directory never write into each other's,
// and a text that could not be stored stays under its name while the next
// one is written.

// A new, empty file named like kelpo-XXXXXX.msg in dir, readable by the user
// alone (quoted netmail is nobody else's to read); "" when none can be made.
std::string CreateIn(const std::string& dir) {
  if (dir.empty()) return "";
  std::string path = dir + (dir.back() == '/' ? "" : "/") + "kelpo-XXXXXX.msg";
  int fd = mkostemps(path.data(), 4, O_CLOEXEC);
  if (fd < 0) return "";
  close(fd);
  return path;
}

bool WriteWhole(const std::string& path, const std::string& data) {
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data.data(), data.size());
  int saved = errno;
  if (close(fd) != 0 && ok) return false;
  errno = saved;
  return ok;
}

}  // namespace

EditSession NewExchangeFile() {
  EditSession session;
  // The program directory first, where the user looks for a kept text; a
  // directory Kelpo cannot write into gives way to the user's runtime or
  // temporary directory.
  std::vector<std::string> dirs = {settings.homeDir};
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"})
    if (const char* value = getenv(name); value && *value) dirs.push_back(value);
  dirs.push_back("/tmp");
  for (const std::string& dir : dirs) {
    session.path = CreateIn(dir);
    if (!session.path.empty()) break;
  }
  return session;
}

void KeepExchangeFile(EditSession& session) { session.kept = true; }

void DiscardExchangeFile(EditSession& session) {
  if (!session.path.empty() && !session.kept) unlink(session.path.c_str());
  session.kept = true;
}

std::string QuoteInitials(const char* name, std::string_view marks) {
  std::string initials;
  if (!name) return initials;
  // Letters only: a name from a stranger may begin with ESC or a digit.
  size_t i = 0;
  while (name[i] != '\0' && !IsNameLetter((unsigned char)name[i], marks)) ++i;
  if (name[i] == '\0') return initials;
  initials += name[i];
  for (++i; name[i] != '\0' && initials.size() < INITIALS_MAX; ++i) {
    char c = name[i];
    if (c != ' ' && c != '.' && c != '_') continue;
    char next = name[i + 1];
    if (next == '\0') break;
    if (c == '.' && next == ' ') continue;
    if (!IsNameLetter((unsigned char)next, marks)) continue;
    initials += next;
    ++i;  // the character taken is not a separator of its own
  }
  return initials;
}

std::string ExpandGreeting(const char* templ, const XMSG* header, std::string_view marks) {
  std::string out;
  const char* none = "";
  const std::string toName = header ? Clean(header->to, marks) : none;
  const std::string fromName = header ? Clean(header->from, marks) : none;
  const char* to = toName.c_str();
  const char* from = fromName.c_str();
  for (const char* p = templ ? templ : none; *p && out.size() < GREETING_MAX;) {
    if (*p == '%') {
      ++p;
      // One percent sign may expand several tokens that follow each other.
      for (bool found = true; found;) {
        found = false;
        if (TokenAt(p, "to")) {
          out += to, p += 2, found = true;
        }
        if (TokenAt(p, "fto")) {
          out += FirstWord(to), p += 3, found = true;
        }
        if (TokenAt(p, "from")) {
          out += from, p += 4, found = true;
        }
        if (TokenAt(p, "ffrom")) {
          out += FirstWord(from), p += 5, found = true;
        }
      }
    } else if (p[0] == '\\' && p[1] == 'n') {
      out += '\n';
      p += 2;
    } else {
      out += *p++;
    }
  }
  if (out.size() > GREETING_MAX) out.resize(GREETING_MAX);
  return out;
}

std::string QuoteText(const RunState& run, MessageText* original, Area* area, const char* note, int mode,
                      std::string_view marks) {
  std::string out;
  bool netmail = area->kind == AREA_NETMAIL;
  if ((original->textFlags & TEXT_GATEDREPLY) && netmail)
    out += Format("TO: %s\n\n", Clean(original->replyAddr, marks).c_str());
  if (note && *note) out += Format("%s\n\n", note);
  const std::string& greeting = mode == MODE_FOLLOWUP ? AreaTexts.followHello : AreaTexts.repHello;
  out += Format("%s\n\n", ExpandGreeting(greeting.c_str(), &original->header, marks).c_str());
  std::string initials = QuoteInitials(original->header.from, marks);

  const size_t longLine = (size_t)std::max(1, screenCols - 20);
  long lines = 0;
  for (Line* line = original->lines; line;) {
    CountLine(&lines);
    const char* text = line->text;
    if (IsKludge(line)) {
      if (KludgesShown(run)) out += Format("%s> %s\n", initials.c_str(), Clean(text, marks).c_str());
      line = line->next;
    } else if (IsQuote(line)) {
      out += Clean(text, marks);
      out += '\n';
      line = line->next;
    } else if (strlen(text) < longLine ||
               ((line->lineFlags & LINE_ORIGIN) && initials.size() + 2 + strlen(text) <= 79)) {
      // An origin line that fits a line with its prefix stays whole: wrapped,
      // its address would stand alone on the next line.
      QuotedText(out, initials, text, marks);
      line = line->next;
    } else {
      // A long line starts a paragraph: join it with the lines that follow
      // and wrap it anew, narrower, so the quote prefix fits.
      std::string paragraph = text;
      paragraph += ' ';
      line = line->next;
      while (line && !IsKludge(line) && !IsQuote(line) && line->text[0] != '\0') {
        CountLine(&lines);
        size_t length = strlen(line->text);
        paragraph += line->text;
        line = line->next;
        if (length < longLine) break;
        paragraph += ' ';
      }
      LineList wrapped = FormatLines(paragraph.data(), QUOTE_WIDTH);
      for (Line* w = wrapped.get(); w; w = w->next) QuotedText(out, initials, w->text, marks);
    }
  }
  out += Format("\n%s\n", ExpandGreeting(AreaTexts.signoff.c_str(), nullptr).c_str());
  if (!netmail)
    out += OriginText(run.currentAkaIndex);
  else if (settings.flags & NETMAIL_TEARLINE)
    out += "\n" TEAR_LINE;
  return out;
}

std::string NewTemplateText(const RunState& run, XMSG* header, Area* area) {
  std::string out = Format("%s\n\n", ExpandGreeting(AreaTexts.hello.c_str(), header).c_str());
  out += Format("\n\n%s\n", ExpandGreeting(AreaTexts.signoff.c_str(), nullptr).c_str());
  if (area->kind != AREA_NETMAIL)
    out += OriginText(run.currentAkaIndex);
  else if (settings.flags & NETMAIL_TEARLINE)
    out += "\n" TEAR_LINE "\n";
  return out;
}

std::string ChangeText(MessageText* message, std::vector<KeptChar>* kept) {
  std::string out;
  const std::vector<KeptChar>& held = message->kept.body;
  for (Line* line = message->lines; line; line = line->next) {
    if (IsKludge(line)) continue;
    if (kept && !held.empty() && line->text >= message->body) {
      // The characters the code page lacks go with the text to the editor.
      size_t start = (size_t)(line->text - message->body), length = std::strlen(line->text);
      for (const KeptChar& k : held)
        if (k.at >= start && k.at < start + length) kept->push_back({(uint32_t)(out.size() + k.at - start), k.codepoint});
    }
    out += Clean(line->text, {});
    out += '\n';
  }
  return out;
}

// TEXT as UTF-8 with the kept characters over their '?'.
std::string Utf8WithKept(const std::string& text, const std::vector<KeptChar>& kept) {
  std::string out;
  size_t from = 0;
  for (const KeptChar& k : kept) {
    if (k.at < from || k.at >= text.size() || text[k.at] != '?') continue;
    std::string piece;
    ConvertFromLocal(std::string_view(text).substr(from, k.at - from), "UTF-8", &piece);
    out += piece;
    out += CodepointToUtf8(k.codepoint);
    from = k.at + 1;
  }
  std::string rest;
  ConvertFromLocal(std::string_view(text).substr(from), "UTF-8", &rest);
  return out + rest;
}

bool WriteExchangeFile(EditSession* session, const std::string& text, const char* failure,
                       const std::vector<KeptChar>& kept = {}) {
  // An editor speaks the locale's charset; where that lacks characters of the
  // text, UTF-8 keeps every one of them through an editor that changes nothing.
  *session = NewExchangeFile();
  session->charset = TerminalHolds(text) && (kept.empty() || TerminalIsUtf8()) ? "" : "UTF-8";
  std::string content = LocalToTerminal(text);
  if (!session->charset.empty() || TerminalIsUtf8()) content = Utf8WithKept(text, kept);
  if (session->path.empty() || !WriteWhole(session->path, content)) {
    int saved = errno;
    DiscardExchangeFile(*session);
    Notice(Format("%s (%s)", failure, strerror(saved)).c_str());
    return false;
  }
  return true;
}

// The quote, with the characters of the original that the local code page
// lacks in *kept by their place in it. Each '?' that stands for one is
// marked for the quoting with a control byte that the texts do not hold:
// one byte for all of the body (quoting moves and wraps text but keeps its
// order), one for each such character of the names (greetings and initials
// repeat them). Without bytes enough they stay '?'.
std::string QuoteKeepingChars(const RunState& run, MessageText* original, Area* area, const char* note, int mode,
                              std::vector<KeptChar>* kept) {
  const KeptChars& held = original->kept;
  char* text = original->body;
  size_t length = !text ? 0 : std::strlen(original->bodySource ? original->bodySource : text);
  if (held.body.empty() && held.from.empty() && held.to.empty()) return QuoteText(run, original, area, note, mode);
  bool used[32] = {};
  auto note_used = [&used](const char* p, size_t n) {
    for (size_t i = 0; i < n; i++)
      if ((unsigned char)p[i] < 32) used[(unsigned char)p[i]] = true;
  };
  XMSG& h = original->header;
  note_used(text ? text : "", length);
  note_used(h.from, strnlen(h.from, sizeof h.from));
  note_used(h.to, strnlen(h.to, sizeof h.to));
  note_used(note ? note : "", note ? std::strlen(note) : 0);
  std::vector<char> marks;
  for (int c = 2; c < 32; c++)
    if (!used[c] && c != '\t' && c != '\n' && c != '\r') marks.push_back((char)c);
  // What each mark stands for: the body's in order, a name's one each.
  struct Marked {
    char* at;
    uint32_t codepoint;
  };
  std::vector<Marked> body, names;
  std::vector<uint32_t> nameChars;  // by mark, after the body's
  size_t nextMark = 0;
  if (!held.body.empty() && nextMark < marks.size()) {
    for (const KeptChar& k : held.body)
      if (k.at < length && text[k.at] == '?') body.push_back({text + k.at, k.codepoint});
    for (const Marked& m : body) *m.at = marks[0];
    nextMark = 1;
  }
  for (auto [field, size, list] : {std::tuple<char*, size_t, const std::vector<KeptChar>*>{h.from, sizeof h.from, &held.from},
                                   {h.to, sizeof h.to, &held.to}})
    for (const KeptChar& k : *list)
      if (k.at < size && field[k.at] == '?' && nextMark < marks.size()) {
        names.push_back({field + k.at, k.codepoint});
        field[k.at] = marks[nextMark++];
        nameChars.push_back(k.codepoint);
      }
  std::string out =
      QuoteText(run, original, area, note, mode, std::string_view(marks.data(), nextMark));
  for (const Marked& m : body) *m.at = '?';
  for (const Marked& m : names) *m.at = '?';
  size_t nextBody = 0;
  for (size_t i = 0; i < out.size(); i++) {
    if ((unsigned char)out[i] >= 32 || !std::count(marks.begin(), marks.begin() + nextMark, out[i])) continue;
    size_t index = (size_t)(std::find(marks.begin(), marks.end(), out[i]) - marks.begin());
    uint32_t cp = 0;
    if (index == 0 && !body.empty())
      cp = nextBody < body.size() ? body[nextBody++].codepoint : 0;
    else
      cp = nameChars[index - (body.empty() ? 0 : 1)];
    out[i] = '?';
    if (cp) kept->push_back({(uint32_t)i, cp});
  }
  return out;
}

bool WriteQuoteFile(const RunState& run, MessageText* original, Area* area, const char* note, int mode,
                    EditSession* session) {
  std::vector<KeptChar> kept;
  std::string text = QuoteKeepingChars(run, original, area, note, mode, &kept);
  return WriteExchangeFile(session, text, "Error opening output file", kept);
}

bool WriteNewTemplate(const RunState& run, XMSG* header, Area* area, EditSession* session) {
  return WriteExchangeFile(session, NewTemplateText(run, header, area), "Error opening output file!");
}

bool WriteChangeFile(MessageText* message, EditSession* session) {
  std::vector<KeptChar> kept;
  std::string text = ChangeText(message, &kept);
  return WriteExchangeFile(session, text, "Error opening output file!", kept);
}
