// A loaded message freed with its holder, and the fixture of the loading
// tests (the message layer's and the reader's): the user's name and address
// set, the area opened by the test closed after it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message/message.h"
#include "support/test_support.h"

struct Loaded {
  MessageText* message;
  explicit Loaded(MessageText* m) : message(m) {}
  ~Loaded() { FreeMessage(message); }
  MessageText* operator->() const { return message; }
  std::vector<Line*> lines() const {
    std::vector<Line*> all;
    for (Line* l = message->lines; l; l = l->next) all.push_back(l);
    return all;
  }
};

inline uint8_t Kind(const Line* l) { return l->lineFlags & LINE_KINDS; }

class LoadMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    SetUser();
  }
  static void SetUser() {
    settings.names[0].name = "Sysop Name";
    settings.akas[0] = NETADDR{2, 5020, 1, 0};
  }
  void TearDown() override {
    if (handle) MsgCloseArea(handle);
  }
  MSGA* Open(const std::string& path, word type) {
    handle = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, type);
    return handle;
  }
  TempDir dir;
  MSGA* handle = nullptr;
};
