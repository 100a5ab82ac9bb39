// Carbon copies: the CC: lines at the top of a netmail body, each naming
// recipients directly, by address, through the address book or the nodelists,
// or through a list file; one netmail copy per recipient, written before the
// composed message.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "screen/screen.h"
#include "store/store.h"

namespace {

// A list file is a short text; anything larger was typed by mistake.
constexpr off_t MAX_LIST_BYTES = 1024 * 1024;

std::string Trim(const std::string& text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(start, end - start + 1);
}

void CopyField(char* field, size_t size, const std::string& text) {
  size_t length = std::min(text.size(), size - 1);
  memcpy(field, text.data(), length);
  field[length] = '\0';
}

void ShowFileError(const char* format, const std::string& path) {
  Notice(FitFileMessage(format, path, screenCols - 8).c_str());
}

// The recipients of a list file, or none after a message. Only a
// regular file is read: a FIFO or a device would hang or never end.
bool ReadListFile(const std::string& path, std::vector<std::string>* recipients) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    if (fd >= 0) close(fd);
    ShowFileError("Can't open %s!", path);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    ShowFileError("not a regular file: %s", path);
    return false;
  }
  if (st.st_size > MAX_LIST_BYTES) {
    close(fd);
    ShowFileError("%s is too large for a list of recipients!", path);
    return false;
  }
  std::string text((size_t)st.st_size, '\0');
  size_t got = 0;
  while (got < text.size()) {
    ssize_t n = ReadSome(fd, text.data() + got, text.size() - got);
    if (n <= 0) break;
    got += (size_t)n;
  }
  close(fd);
  text.resize(got);
  for (unsigned char c : text) {
    if (c == 0 || (c < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != 0x1A)) {
      ShowFileError("%s is not a text file!", path);
      return false;
    }
  }
  bool tooLong = false;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // No name or address is this long: the line is not a recipient.
    if (line.size() > 255) {
      tooLong = true;
      continue;
    }
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '\x1A') continue;
    recipients->push_back(line);
  }
  if (tooLong) ShowFileError("Lines over 255 characters in %s were skipped!", path);
  if (recipients->empty() && !tooLong) ShowFileError("No recipients in %s!", path);
  return true;
}

// Fills the copy's to and dest from the recipient's text; false (after a
// message) when the recipient cannot be found.
bool ResolveRecipient(const std::string& recipient, Area* area, XMSG* copy) {
  size_t hash = recipient.find('#');
  if (hash != std::string::npos) {
    // "Name #2:250/201": the blank before the address is no part of the name.
    CopyField(copy->to, sizeof copy->to, Trim(recipient.substr(0, hash)));
    ParseAddress(recipient.c_str() + hash + 1, &copy->dest, area->akaIndex);
    return true;
  }
  CopyField(copy->to, sizeof copy->to, recipient);
  if (LookupMacro(copy) != 0) return true;
  if (LookupAndPickNode(copy, area->akaIndex, false)) return true;
  Notice(Format("%s not found in nodelist!", copy->to).c_str());
  return false;
}

// One copy to one recipient, counted in *sent when written. False when the
// user gave up the lock: the carbon copies end there.
bool WriteCopy(const std::string& recipient, Area* area, MSGA* handle, const XMSG& composed, const std::string& text,
               const std::string& chrs, int* sent) {
  XMSG copy{};
  copy.attr = composed.attr | MSGKILL;
  memcpy(copy.from, composed.from, sizeof copy.from);
  memcpy(copy.subj, composed.subj, sizeof copy.subj);
  copy.orig = composed.orig;
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  copy.date_written = copy.date_arrived = TmDate_to_DosDate(&local);
  if (!ResolveRecipient(recipient, area, &copy)) return true;
  MatchAka(&copy);

  std::string control = BuildControlInfo(nullptr, &copy, true);
  if (!chrs.empty()) control += "\x01" + chrs;
  ApplyZonegate(&copy, &control);
  ApplyDirectFlag(&copy, &control);
  AddRoutingKludges(&copy, &control);

  std::optional<FileFault> failure;
  AreaLock lock(handle, ScreenLockWait());
  const bool locked = lock.Held();
  if (locked) [&] {
    MsgHandle msg{MsgOpenMsg(handle, MOPEN_CREATE, 0)};
    if (!msg) {
      failure = AreaFault("Error creating message!", handle);
      return;
    }
    dword length = (dword)text.size() + 1;
    if (MsgWriteMsg(msg.get(), 0, &copy, text.c_str(), length, length, (dword)control.size() + 1, control.c_str()) != 0) {
      msg.reset();  // closed before the files are looked at for the cause
      failure = AreaFault("Error writing message!", handle);
      return;
    }
    // The close finishes the write: its failure is the write's.
    if (MsgCloseMsg(msg.release()) != 0) {
      failure = AreaFault("Error writing message!", handle);
      return;
    }
    area->mailEntered = 1;
    ++*sent;
  }();
  lock.Release();
  ShowFault(failure);
  return locked;
}

// Every recipient of every CC: line in turn, until the user gives up a lock.
void WriteCopies(const std::vector<std::string>& lines, Area* area, MSGA* handle, const XMSG& header,
                 const std::string& text, const std::string& chrs, int* sent) {
  for (const std::string& line : lines) {
    size_t pos = 0;
    while (pos <= line.size()) {
      size_t comma = line.find(',', pos);
      if (comma == std::string::npos) comma = line.size();
      std::string item = Trim(line.substr(pos, comma - pos));
      pos = comma + 1;
      std::vector<std::string> recipients;
      if (!item.empty() && item[0] == '<') {
        ReadListFile(Trim(item.substr(1)), &recipients);
      } else if (!item.empty()) {
        recipients.push_back(item);
      }
      for (const std::string& recipient : recipients)
        if (!WriteCopy(recipient, area, handle, header, text, chrs, sent)) return;
    }
  }
}

}  // namespace

std::vector<std::string> CarbonCopyLines(const std::string& body) {
  std::vector<std::string> lines;
  size_t pos = 0;
  for (;;) {
    while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t' || body[pos] == '\r')) ++pos;
    if (pos >= body.size() || strncasecmp(body.c_str() + pos, "CC:", 3) != 0) break;
    size_t end = body.find('\r', pos);
    if (end == std::string::npos) end = body.size();
    lines.push_back(body.substr(pos + 3, end - pos - 3));
    pos = end;
  }
  return lines;
}

void CarbonCopies(Area* area, MSGA* handle, XMSG* header, const std::string& body, const std::string& chrs) {
  std::vector<std::string> lines = CarbonCopyLines(body);
  if (lines.empty()) return;
  const std::string text = Format("--> Note: Original was to: %s\r\r", header->to) + body;
  int sent = 0;
  WriteCopies(lines, area, handle, *header, text, chrs, &sent);
  if (sent > 0)
    TimedNotice(Format(sent == 1 ? "Copy sent to %d address" : "Copies sent to %d addresses", sent).c_str(), 6);
}
