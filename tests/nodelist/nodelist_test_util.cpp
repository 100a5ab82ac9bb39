/*
 * Turns lookup results and manifest entries into the same lines of text, so that tests can compare
 * them as vectors, and supplies the key press that makes lookups check their files again.
 */
#include "nodelist_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "model/model.h"
#include "platform/platform.h"
#include "support/headless.h"

std::string AddressString(const NETADDR& a) {
  char buf[40];
  snprintf(buf, sizeof buf, "%u:%u/%u.%u", a.zone, a.net, a.node, a.point);
  return buf;
}

NETADDR Address(const char* text) {
  NETADDR a;
  ParseAddress(text, &a, -1);
  return a;
}

std::vector<std::string> TakeChain(NodeEntry* chain, bool withSystem) {
  std::vector<std::string> out;
  for (NodeEntry* e = chain; e; e = e->next) {
    std::string s = AddressString(e->address) + "|" + e->sysopName;
    if (withSystem) s += std::string("|") + e->systemName;
    out.push_back(s);
  }
  // Freed only after the text is copied out; the caller must not use the chain afterwards.
  FreeNodeEntries(chain);
  return out;
}

std::vector<std::string> Expected(const Json& lookup, const char* alternative, bool withSystem) {
  // Falls back to "expect" when no alternative is named or this entry lacks it.
  const Json& list = alternative && lookup.has(alternative) ? lookup[alternative] : lookup["expect"];
  std::vector<std::string> out;
  for (const Json& e : list.arr) {
    std::string address = e["address"].kind == Json::String ? e["address"].str : "null";
    std::string s = address + "|" + e["sysopName"].str;
    if (withSystem) s += "|" + e["systemName"].str;
    out.push_back(s);
  }
  return out;
}

Json LoadManifest(const std::string& relative) {
  bool ok = false;
  Json j = json_mini::Parse(ReadFile(TestData(relative)), &ok);
  EXPECT_TRUE(ok) << relative;
  return j;
}

void PressAKey() {
  // Pushed and read at once, so the key does not stay queued for later reads.
  HeadlessPushKey(' ');
  TermReadKey();
}
