// The external editor: run it on the exchange file, see whether the file was
// saved, and read the text back into a stored body (CR line ends, paragraphs
// joined, transport lines trimmed, an origin line for echomail).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compose/compose.h"
#include "message/message.h"
#include "screen/screen.h"

namespace {

// Larger than any message a tosser passes on; a file this big is a mistake
// (a log pasted whole, a wrong file saved over the exchange file).
constexpr off_t MAX_EXCHANGE_BYTES = 16L * 1024 * 1024;
constexpr size_t READ_PIECE = 1023;

struct FileState {
  bool exists = false;
  off_t size = 0;
  std::string content;
};

bool ReadWhole(int fd, off_t size, std::string* out) {
  out->resize((size_t)size);
  size_t got = 0;
  while (got < out->size()) {
    ssize_t n = ReadSome(fd, out->data() + got, out->size() - got);
    if (n <= 0) break;
    got += (size_t)n;
  }
  out->resize(got);
  return got == (size_t)size;
}

FileState StateOf(const std::string& path) {
  FileState state;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return state;
  struct stat st;
  if (fstat(fd, &st) == 0) {
    state.exists = true;
    state.size = st.st_size;
    if (S_ISREG(st.st_mode) && st.st_size <= MAX_EXCHANGE_BYTES) ReadWhole(fd, st.st_size, &state.content);
  }
  close(fd);
  return state;
}

// Whether the editor left the text as it was given: the content decides, not
// the stamp (an editor that writes on leaving without a change gives the
// untouched template back, which is no message).
bool SameText(const FileState& a, const FileState& b) {
  return a.exists == b.exists && a.size == b.size && a.size <= MAX_EXCHANGE_BYTES && a.content == b.content;
}

bool IsBatchName(const std::string& editor) {
  if (editor.size() < 3) return false;
  std::string tail = editor.substr(editor.size() - 3);
  return strcasecmp(tail.c_str(), "cmd") == 0 || strcasecmp(tail.c_str(), "btm") == 0;
}

bool IsParagraphStarter(const std::string& line) {
  if (line.empty()) return true;
  char c = line[0];
  return c == ' ' || c == '-' || c == '*' || c == '.' || c == ',';
}

// The length of a line as the editor showed it.
size_t Characters(const std::string& line, bool utf8) {
  if (!utf8) return line.size();
  size_t n = 0;
  for (unsigned char c : line) n += (c & 0xC0) != 0x80;
  return n;
}

void CloseParagraph(std::string& out) {
  if (!out.empty() && out.back() == ' ')
    out.back() = '\r';
  else
    out += '\r';
}

}  // namespace

std::string EditorCommand() {
  if (!settings.editor.empty()) return settings.editor;
  for (const char* name : {"VISUAL", "EDITOR"}) {
    const char* value = getenv(name);
    if (value && *value) return value;
  }
  // Nothing chosen: the system's own choice, else the editors Debian installs.
  for (const char* name : {"sensible-editor", "nano", "vi"})
    if (FoundOnPath(name)) return name;
  return "vi";
}

std::string ReadBackText(const std::string& text, int width, bool utf8) {
  const size_t longLine = (size_t)std::max(1, width - 20);
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 16);
  bool open = false;
  bool block = false;
  long lines = 0;
  for (size_t pos = 0; pos < text.size();) {
    if (++lines > 100 && lines % 25 == 1) SpinStep(screenRows - 1, screenCols - 1, 7);
    size_t lf = text.find('\n', pos);
    size_t end = lf == std::string::npos ? text.size() : lf + 1;
    if (end - pos > READ_PIECE) {
      end = pos + READ_PIECE;
      // A piece ends between characters.
      while (utf8 && end > pos + 1 && ((unsigned char)text[end] & 0xC0) == 0x80) end--;
    }
    std::string line = text.substr(pos, end - pos);
    pos = end;
    bool complete = false;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || (unsigned char)line.back() == 0x8D)) {
      line.pop_back();
      complete = true;
    }

    if (open && IsParagraphStarter(line)) {
      CloseParagraph(out);
      open = false;
    }
    if (line.compare(0, 2, "~~") == 0) {
      block = !block;
      continue;
    }
    if (block || IsQuoteLine(line.c_str()) || (!line.empty() && line.back() == '~') ||
        strncasecmp(line.c_str(), "CC:", 3) == 0) {
      if (!line.empty() && line.back() == '~') line.pop_back();
      out += line;
      out += '\r';
      open = false;
    } else if (Characters(line, utf8) < longLine) {
      out += line;
      if (!out.empty() && !line.empty() && out.back() == ' ')
        out.back() = '\r';
      else
        out += '\r';
      open = false;
    } else {
      out += line;
      if (complete) out += ' ';
      open = true;
    }
  }
  return out;
}

namespace {

// The origin line check of a finished echomail body, with its warning.
bool OriginMissing(std::string& body) {
  bool tooLong = false;
  bool missing = CheckOriginLine(body, &tooLong);
  if (tooLong) Notice("Warning, Origin line too long!!");
  return missing;
}

}  // namespace

bool FinishBody(std::string& body, bool echomail, const char* originText) {
  if (body.size() < 2) return false;
  TrimTransportLines(body);
  if (echomail && OriginMissing(body)) {
    Notice("Warning! No (valid) Origin line detected, adding one..");
    std::string origin = originText ? originText : "";
    for (char& c : origin)
      if (c == '\n') c = '\r';
    // The check took the text's last line end away: the origin text's own
    // leading one then makes the blank line before the tear line.
    if (!body.empty() && body.back() != '\r') body += '\r';
    body += origin;
  }
  return true;
}

bool EditMessageText(EditSession& session, bool echomail, const char* originText, std::string* body) {
  session.lost = 0;
  session.utf8.clear();
  const std::string path = session.path;
  if (path.empty()) return false;  // the file could not be made (said)
  FileState before = StateOf(path);
  std::string editor = EditorCommand();

  if (!session.charset.empty())
    Notice(Format("The editor gets the text in %s: the terminal's %s lacks some of it", session.charset.c_str(),
                    TerminalCharset().c_str())
                 .c_str());
  SetCursorShape(2);
  FillRect(0, 0, screenRows - 1, screenCols - 1, 7, ' ');
  SetCursorPos(2, 0);
  int result;
  bool throughShell = IsBatchName(editor) || editor.find_first_of(" \t") != std::string::npos;
  if (throughShell) {
    // A value with blanks is a command line of its own ("vim -c 'set tw=72'"),
    // as other mail programs on this system run it.
    std::string line = editor + " " + ShellQuote(path);
    PrintAt(0, 0, 7, Format("Executing (batch) %s..", line.c_str()).c_str());
    PushScreen();
    result = RunCommandLine(line);
  } else {
    PrintAt(0, 0, 7, Format("Executing (direct) %s %s", editor.c_str(), path.c_str()).c_str());
    PushScreen();
    result = RunProgram({editor, path});
  }
  SetCursorShape(0);
  PopScreen();
  PrintAt(2, 0, 7, "Back in Kelpo..");

  // The interpreter reports a command it cannot find or run as 127 or 126.
  if (result == -1 || (throughShell && (result == 127 || result == 126))) {
    // Which editor, and why: a missing program is the usual cause.
    int err = errno;
    DiscardExchangeFile(session);
    const char* why = result == 127 ? "command not found"
                      : result == 126 ? "not executable"
                      : err != ENOENT ? strerror(err)
                      : editor.find('/') == std::string::npos ? "not found on PATH"
                                                              : "no such file";
    Notice(Format("Error spawning editor (%s)! %s", editor.c_str(), why).c_str());
    return false;
  }
  if (result > 128 && result < 128 + 65) {
    Notice(FitFileMessage(Format("Editor ended by signal %d, text kept in %%s", result - 128).c_str(), path,
                            screenCols - 8)
                 .c_str());
    KeepExchangeFile(session);
    return false;
  }
  FileState after = StateOf(path);
  // Nothing typed: the template goes, so that files do not pile up.
  if (!after.exists || (before.exists && SameText(before, after))) {
    DiscardExchangeFile(session);
    return false;
  }

  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) close(fd);
    Notice("Can't open input file!");
    KeepExchangeFile(session);
    return false;
  }
  if (st.st_size > MAX_EXCHANGE_BYTES) {
    close(fd);
    Notice(FitFileMessage("Text too long to store, kept in %s", path, screenCols - 8).c_str());
    KeepExchangeFile(session);
    return false;
  }
  std::string raw;
  bool ok = ReadWhole(fd, st.st_size, &raw);
  close(fd);
  if (!ok) {
    Notice("Can't open input file!");
    KeepExchangeFile(session);
    return false;
  }
  PrintAt(4, 0, 7, "Reading message..");
  int lost = 0;
  std::string local;
  const bool utf8 = !session.charset.empty() || TerminalIsUtf8() || !TerminalIsEightBit();
  std::string_view text(raw);
  if (utf8 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (session.charset.empty())
    local = TerminalToLocal(raw, &lost);
  else
    local = ConvertToLocal(text, session.charset, &lost);
  *body = ReadBackText(local, screenCols);
  session.lost = lost;
  if (lost > 0 && utf8) {
    // The same text whole, for a caller that stores it in UTF-8.
    session.utf8 = ReadBackText(ConvertToUtf8(text, "UTF-8"), screenCols, true);
    TrimTransportLines(session.utf8);
    if (echomail && OriginMissing(session.utf8)) {
      std::string origin;
      ConvertFromLocal(originText ? originText : "", "UTF-8", &origin);
      for (char& c : origin)
        if (c == '\n') c = '\r';
      session.utf8 += origin;
    }
  }
  if (!FinishBody(*body, echomail, originText)) {
    DiscardExchangeFile(session);
    return false;
  }
  return true;
}

void SayCharsLost(const EditSession& session) {
  // Said rather than hidden: the stored text differs from what was typed.
  if (session.lost > 0)
    Notice(Format("%d character(s) not in code page %s, stored as ?", session.lost, LocalCodepage().c_str()).c_str());
}
