// Shared by the configuration tests: a headless screen, a log of every
// configuration message, and keys for the boxes to consume.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "startup/config_shared.h"
#include "startup/startup.h"
#include "support/test_support.h"

class ConfigTest : public ::testing::Test {
 protected:
  static constexpr size_t kKeys = 5000;
  std::vector<std::string> messages;

  void SetUp() override {
    ResetHeadless();
    ResetConfigLineState();
    FreePassThruTags();
    configMessageLog = &messages;
    for (size_t i = 0; i < kKeys; i++) HeadlessPushKey(' ');
  }
  void TearDown() override { configMessageLog = nullptr; }

  // Boxes that waited for a key: each took one of the queued keys.
  size_t BoxesShown() const { return kKeys - HeadlessKeysLeft(); }

  void Parse(const std::string& line) {
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    ParseConfigLine(text.data());
  }


 public:
  static std::vector<Area*> AreaList() {
    std::vector<Area*> list;
    for (Area* a = FirstArea(settings.areas); a; a = a->next) list.push_back(a);
    return list;
  }
  static std::vector<std::string> Tags() {
    std::vector<std::string> tags;
    for (Area* a = FirstArea(settings.areas); a; a = a->next) tags.push_back(a->tag);
    return tags;
  }
};
