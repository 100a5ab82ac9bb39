// Bases for the loading, header and information tests: fixture copies and
// small Squish bases written message by message through the library.
#pragma once

#include <string>
#include <vector>

#include "msgapi/msgapi.h"
#include "model/model.h"
#include "support/test_support.h"

struct StoredMessage {
  XMSG header;
  std::string body;     // stored with this exact length (no NUL added)
  std::string control;  // 0x01-separated kludges
};

StoredMessage Stored(const std::string& to, const std::string& body,
                     const std::string& control = "");
// Writes the messages into a new Squish base at path; false on a failure.
bool WriteBase(const std::string& path, const std::vector<StoredMessage>& messages);
// Copies the fixture Squish base `name` (.sqd and .sqi) into dir; returns the
// base path without extension.
std::string CopySquishFixture(const TempDir& dir, const std::string& name);
Area MakeArea(const std::string& path, word baseType, word kind);
// Slot 0 of the Squish base's lastread file (.sql); 0 when there is none.
UMSGID SquishLastreadSlot(const std::string& base);
// The header as stored, read without a body.
XMSG StoredHeader(MSGA* handle, dword msgn);
