// Writes nodelists in the three formats Kelpo reads, from nodelist text in
// the St. Louis format (a distribution nodelist, a private list, a Boss
// pointlist): Version 7 (nodex.ndx, sysop.ndx, nodex.dat), FD (nodelist.fdx,
// userlist.fdx and the text lists they point into) and a sorted user list.
// The benchmark makes large lists with it; the tests check its output of the
// fixture sources against the lookups of the lists real tools wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "msgapi/msgapi.h"

struct GenEntry {
  NETADDR address;
  std::string keyword;  // "", Zone, Region, Host, Hub, Pvt, Hold, Down, Point
  std::string system, location, sysop, phone;  // as in the list, underscores kept
  int file = 0;         // 0 the raw nodelist, 1 fdnet.pvt, 2 fdpoint.pvt
  uint32_t offset = 0;  // of the system-name field in that file
  bool redirected = false;  // no phone of its own: reached through its coordinator
};

struct GenList {
  std::string texts[3];       // the raw nodelist, fdnet.pvt, fdpoint.pvt
  std::string extension = "001";
  std::vector<GenEntry> entries;  // in list order: raw nodelist, points, private
};

// Adds the entries of a list text (file as in GenEntry) and keeps the text.
void AddNodelistText(GenList* list, const std::string& text, int file);

// A distribution nodelist of about `nodes` entries in few zones and many
// nets, sysop names drawn from small tables so that names repeat.
std::string MakeNodelistText(int nodes, unsigned seed);

// Each returns false when a file cannot be written.
bool WriteVersion7(const GenList& list, const std::string& dir);
bool WriteFd(const GenList& list, const std::string& dir);
bool WriteUserList(const GenList& list, const std::string& path);

// Depth of the trees written last (levels, 1 = the root is a leaf).
struct GenDepths {
  int v7Node = 0, v7Sysop = 0, fdNode = 0, fdName = 0;
};
GenDepths LastDepths();
