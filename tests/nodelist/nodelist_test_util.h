// Helpers of the nodelist tests: chains as comparable text, the expected
// results of a fixture manifest.
#pragma once

#include <string>
#include <vector>

#include "msgapi/json_mini.h"
#include "nodelist/nodelist.h"
#include "support/test_support.h"

// "zone:net/node.point|sysop|system" for each entry; frees the chain.
std::vector<std::string> TakeChain(NodeEntry* chain, bool withSystem = true);
std::string AddressString(const NETADDR& a);
NETADDR Address(const char* text);

// The manifest entries' expected lists in the same text form. `alternative`
// names a second list to take where the entry has one.
std::vector<std::string> Expected(const Json& lookup, const char* alternative, bool withSystem = true);
Json LoadManifest(const std::string& relative);

// The user presses a key: the lookups after it look at the files again, as
// they do after every key in the program.
void PressAKey();
