/*
 * Builds and inspects small Squish bases through the message library, so that tests can start a
 * visit from known data. WriteSquishBase saves each message and links a reply both ways before it
 * goes on to the next, so a message must come after the one it answers. The lastread helpers turn
 * a uid into the bytes of the .sql file beside the base and back.
 */
#include "reader/visit_support.h"

#include "platform/platform.h"
#include "support/headless.h"

Area SquishArea(const std::string& path) {
  Area area;
  area.path = path;
  area.tag = "TEST.ECHO";
  area.description = "Test echo";
  area.baseType = MSGTYPE_SQUISH;
  area.kind = AREA_ECHOMAIL;
  return area;
}

bool WriteSquishBase(const std::string& path, const std::vector<TestMessage>& messages) {
  MINF minf;
  MsgOpenApi(&minf);
  MSGA* area = MsgOpenArea(path.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
  if (!area) return false;
  // The lock result seeds ok, which any later failure clears; the loop then stops, but unlock and
  // close still run.
  bool ok = MsgLock(area) == 0;
  for (const TestMessage& m : messages) {
    if (!ok) break;
    XMSG x;
    snprintf(x.from, sizeof x.from, "%s", m.from.c_str());
    snprintf(x.to, sizeof x.to, "%s", m.to.c_str());
    snprintf(x.subj, sizeof x.subj, "%s", m.subject.c_str());
    x.orig = {2, 250, 1, 0};
    x.dest = {2, 250, 100, 0};
    x.date_written = {(word)((45 << 9) | (1 << 5) | 5), (word)(14 << 11)};
    x.date_arrived = x.date_written;
    x.replyto = m.replyTo;
    MSGH* msg = MsgOpenMsg(area, MOPEN_CREATE, 0);
    ok = msg && MsgWriteMsg(msg, 0, &x, m.body.data(), (dword)m.body.size(), (dword)m.body.size(),
                            (dword)m.control.size(), m.control.empty() ? nullptr : m.control.data()) == 0;
    if (msg) MsgCloseMsg(msg);
    if (!ok || m.replyTo == 0) continue;
    // The new message was appended, so it is the highest number; the parent's reply list needs its
    // uid.
    UMSGID uid = MsgMsgnToUid(area, area->high_msg);
    dword parentN = MsgUidToMsgn(area, m.replyTo, UID_EXACT);
    MSGH* parent = parentN ? MsgOpenMsg(area, MOPEN_RW, parentN) : nullptr;
    XMSG px;
    ok = parent && MsgReadMsg(parent, &px, 0, 0, nullptr, 0, nullptr) >= 0;
    for (int i = 0; ok && i < 9; ++i)
      if (px.replies[i] == 0) {
        px.replies[i] = uid;
        break;
      }
    // Null text with zero lengths rewrites only the header, leaving the parent's body alone.
    ok = ok && MsgWriteMsg(parent, 0, &px, nullptr, 0, 0, 0, nullptr) == 0;
    if (parent) MsgCloseMsg(parent);
  }
  MsgUnlock(area);
  // The close comes first in the expression so that it runs even when ok is false.
  return MsgCloseArea(area) == 0 && ok;
}

std::vector<TestMessage> NumberedMessages(int n) {
  std::vector<TestMessage> messages(n);
  for (int i = 0; i < n; ++i) {
    messages[i].subject = "Message " + std::to_string(i + 1);
    messages[i].body = "Body of message " + std::to_string(i + 1) + ".\r";
  }
  return messages;
}

void WriteSquishLastread(const std::string& path, UMSGID uid) {
  std::string bytes(4, '\0');
  // Lowest byte first: uid 258 becomes 02 01 00 00.
  for (int i = 0; i < 4; ++i) bytes[i] = (char)(uid >> (8 * i));
  WriteFile(path + ".sql", bytes);
}

UMSGID ReadSquishLastread(const std::string& path) {
  std::string bytes = ReadFile(path + ".sql");
  if (bytes.size() < 4) return 0;
  UMSGID uid = 0;
  // Without the unsigned cast, a byte of 0x80 or more could sign-extend and spoil the higher bits.
  for (int i = 3; i >= 0; --i) uid = (uid << 8) | (uint8_t)bytes[i];
  return uid;
}

bool ScreenShows(const std::string& text) { return ScreenText().find(text) != std::string::npos; }

