// The one Settings record. Every folder reads it through `settings`; only
// start-up, which declares StartUpSettings, writes it.
#include "model/model.h"

namespace {
Settings record;
}  // namespace

const Settings& settings = record;

Settings& StartUpSettings() { return record; }
