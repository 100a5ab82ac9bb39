// Structural check of a Squish base, read straight from the files (it does
// not use the library it checks): header rules, both chains, every byte of
// the data file in exactly one frame, index = chain order, uids rising, own
// uid and hash in every message.
#pragma once

#include <cstdint>
#include <string>

struct SquishCheckOptions {
  // A writer may have been cut off while adding the last message: it may be
  // reserved (index ofs 0, maybe no frame yet) or linked without contents.
  bool allow_pending_last = false;
};

// Empty when the base is sound, else the first problem found.
std::string ValidateSquish(const std::string& base, SquishCheckOptions opt = {});

// Little-endian field of a byte string (for tests that look at raw files).
uint32_t Le32(const std::string& bytes, size_t ofs);

// Copies fixture base tests/data/<dir>/<name>.{sqd,sqi,sql} into dest_dir
// (the .sql only where the fixture has one).
void CopySquishBase(const std::string& dir, const std::string& name, const std::string& dest_dir);
