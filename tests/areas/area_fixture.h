// Building area lists for the area tests.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "model/model.h"
#include "support/test_support.h"

// Builds the linked area lists that tests hand to the area code: AreaSet owns the areas through
// pointers, so an Area keeps its address while the vector grows, and Add links the new one behind
// the last, which is how AddNumberedAreas fills a set.
struct AreaSet {
  std::vector<std::unique_ptr<Area>> owned;
  Area* first() const { return owned.empty() ? nullptr : owned.front().get(); }
  Area* at(int i) const { return owned[i].get(); }
  int size() const { return (int)owned.size(); }

  Area* Add(const std::string& tag, const std::string& description, word baseType = MSGTYPE_SQUISH,
            const std::string& path = "") {
    auto a = std::make_unique<Area>();
    a->tag = tag;
    a->description = description;
    a->baseType = baseType;
    a->path = path;
    if (!owned.empty()) {
      owned.back()->next = a.get();
      a->prev = owned.back().get();
    }
    owned.push_back(std::move(a));
    return owned.back().get();
  }
};

// `count` areas tagged TAG00, TAG01 ... described "Area 0", "Area 1" ...
inline void AddNumberedAreas(AreaSet& set, int count) {
  for (int i = 0; i < count; ++i) {
    char tag[16];
    // Two digits keep the tags equally long up to index 99, so the prefix TAG3 means 30 to 39 and
    // not 3.
    snprintf(tag, sizeof tag, "TAG%02d", i);
    set.Add(tag, "Area " + std::to_string(i));
  }
}
