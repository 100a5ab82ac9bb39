/*
 * Builds message bases for tests and reads back what landed in them. Stored makes a message in
 * memory, WriteBase puts a list of them into a Squish base, and StoredHeader and
 * SquishLastreadSlot fetch single pieces for checking, the latter straight from the file's bytes.
 * CopySquishFixture supplies a ready base, and MakeArea an Area that describes one.
 */
#include "support/load_support.h"

#include <cstring>
#include <filesystem>

StoredMessage Stored(const std::string& to, const std::string& body, const std::string& control) {
  StoredMessage m;
  std::strncpy(m.header.from, "Tester", sizeof m.header.from - 1);
  std::strncpy(m.header.to, to.c_str(), sizeof m.header.to - 1);
  std::strncpy(m.header.subj, "Subject", sizeof m.header.subj - 1);
  m.header.orig = NETADDR{2, 5020, 7, 0};
  m.header.dest = NETADDR{2, 5020, 1, 0};
  m.body = body;
  m.control = control;
  return m;
}

bool WriteBase(const std::string& path, const std::vector<StoredMessage>& messages) {
  MSGA* area = MsgOpenArea(path.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
  if (!area) return false;
  bool ok = true;
  for (const StoredMessage& m : messages) {
    MSGH* msg = MsgOpenMsg(area, MOPEN_CREATE, 0);
    if (!msg) {
      ok = false;
      break;
    }
    // The write gets a copy, so the caller's message keeps its header whatever the library does to
    // it.
    XMSG header = m.header;
    ok = MsgWriteMsg(msg, 0, &header, m.body.data(), (dword)m.body.size(), (dword)m.body.size(),
                     (dword)m.control.size(), m.control.empty() ? nullptr : m.control.data()) == 0;
    // The message is closed even after a failed write, and a failed close counts as a failure too.
    if (MsgCloseMsg(msg) != 0) ok = false;
    if (!ok) break;
  }
  if (MsgCloseArea(area) != 0) ok = false;
  return ok;
}

std::string CopySquishFixture(const TempDir& dir, const std::string& name) {
  for (const char* ext : {".sqd", ".sqi"})
    CopyTestData("fixtures/squish/" + name + ext, dir / (name + ext));
  return dir / name;
}

Area MakeArea(const std::string& path, word baseType, word kind) {
  Area area;
  area.description = "Test area";
  area.tag = "TEST.AREA";
  area.path = path;
  area.baseType = baseType;
  area.kind = kind;
  return area;
}

XMSG StoredHeader(MSGA* handle, dword msgn) {
  XMSG header;
  MSGH* msg = MsgOpenMsg(handle, MOPEN_READ, msgn);
  if (!msg) return header;
  MsgReadMsg(msg, &header, 0, 0, nullptr, 0, nullptr);
  MsgCloseMsg(msg);
  return header;
}

UMSGID SquishLastreadSlot(const std::string& base) {
  std::string v = ReadFile(base + ".sql");
  if (v.size() < 4) return 0;
  // Low byte first: 04 03 02 01 gives 0x01020304. The uint8_t casts keep a byte such as 0xAA from
  // being sign-extended.
  return (UMSGID)(uint8_t)v[0] | (UMSGID)(uint8_t)v[1] << 8 | (UMSGID)(uint8_t)v[2] << 16 | (UMSGID)(uint8_t)v[3] << 24;
}
