// Test bases for the area visit and the reader: fixture copies and small
// Squish bases written through our library.
#pragma once

#include <string>
#include <vector>

#include "msgapi/msgapi.h"
#include "model/model.h"
#include "support/test_support.h"

struct TestMessage {
  std::string from = "Tester";
  std::string to = "All";
  std::string subject;
  std::string body;     // CR line ends
  std::string control;  // 0x01-separated kludges
  UMSGID replyTo = 0;   // uid of the answered message, linked both ways
};

// A Squish area record for the base at path.
Area SquishArea(const std::string& path);
// Writes the messages into a new Squish base; returns false on a failure.
bool WriteSquishBase(const std::string& path, const std::vector<TestMessage>& messages);
// n messages with subjects "Message 1" ... "Message n".
std::vector<TestMessage> NumberedMessages(int n);
// The Squish lastread file with slot 0 holding uid.
void WriteSquishLastread(const std::string& path, UMSGID uid);
UMSGID ReadSquishLastread(const std::string& path);
// Whether the screen shows the text anywhere.
bool ScreenShows(const std::string& text);
// Copies tests/data/<relative> (one file) to dest.
