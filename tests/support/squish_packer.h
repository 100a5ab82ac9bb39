// A packer of our own that renumbers a Squish base the way the husky packer
// does: the surviving messages are copied in order into <base>_tmp.sqd/.sqi
// with uids 1..N, their reply links and the .sql slots are converted to the
// new numbering, and the new files are renamed over the base (data file
// first, then the index) while the old base's lock is held.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "msgapi/msgapi.h"

// keep(uid) says which messages survive. False when the base could not be
// read or written.
bool PackSquishBase(const std::string& base, const std::function<bool(UMSGID)>& keep);
// The same, purging the messages with the uids given.
bool PackSquishBaseWithout(const std::string& base, const std::vector<UMSGID>& purged);
