// The area list: owned areas linked in configuration order, and the index of
// their tags that keeps imports of many thousands of areas linear.
#include "model/model.h"

namespace {

std::string TagKey(const std::string& tag) {
  std::string key = tag;
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  return key;
}

}  // namespace

Area* AddArea(AreaList& list, std::unique_ptr<Area> area) {
  Area* added = area.get();
  added->next = nullptr;
  added->prev = list.all.empty() ? nullptr : list.all.back().get();
  if (added->prev) added->prev->next = added;
  list.tags.insert(TagKey(added->tag));
  list.all.push_back(std::move(area));
  return added;
}

Area* FirstArea(const AreaList& list) { return list.all.empty() ? nullptr : list.all.front().get(); }

bool HasAreaTag(const AreaList& list, const std::string& tag) { return list.tags.count(TagKey(tag)) != 0; }
