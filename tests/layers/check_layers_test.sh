#!/usr/bin/env bash
# The layer check on small trees: each include that breaks the order fails
# it with the file and line named; the real tree passes.
set -uo pipefail
script="$1/scripts/check-layers.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

expect() {  # expect pass|fail DESCRIPTION PATTERN
  local want=$1 what=$2 pattern=$3 out rc
  out=$(bash "$script" "$tree" 2>&1); rc=$?
  if [[ $want == pass && $rc -ne 0 ]] || [[ $want == fail && $rc -eq 0 ]]; then
    echo "FAIL: $what: exit $rc"; echo "$out"; failures=$((failures + 1))
  elif [[ -n $pattern ]] && ! grep -q -- "$pattern" <<<"$out"; then
    echo "FAIL: $what: no '$pattern' in:"; echo "$out"; failures=$((failures + 1))
  fi
}

write() { mkdir -p "$(dirname "$tree/$1")"; printf '%s\n' "$2" >"$tree/$1"; }

write src/platform/platform.h '#pragma once'
write src/model/model.h '#include "msgapi/msgapi.h"'
write src/reader/show.cpp $'#include <vector>\n#include "reader/reader.h"\n#include "message/message.h"'
write src/startup/main.cpp '#include "reader/reader.h"'
expect pass "downward includes" "no include goes upward"

write src/store/lastread.cpp $'#include "store/store.h"\n#include "reader/reader.h"'
expect fail "upward include" "src/store/lastread.cpp:2: store includes reader, a layer above it"
rm "$tree/src/store/lastread.cpp"

# The domain draws nothing: the screen primitives stand above it.
for domain in store message nodelist; do
  write src/$domain/box.cpp '#include "screen/screen.h"'
  expect fail "$domain including the screen" "src/$domain/box.cpp:1: $domain includes screen, a layer above it"
  rm "$tree/src/$domain/box.cpp"
done
write src/screen/fault.cpp '#include "store/store.h"'
expect pass "the screen including the store" "no include goes upward"
rm "$tree/src/screen/fault.cpp"

write src/reader/visit.cpp '  #  include "compose/compose.h"'
expect fail "one screen including another" "src/reader/visit.cpp:1: reader includes compose"
rm "$tree/src/reader/visit.cpp"

write src/gadgets/gadget.cpp '#include "platform/platform.h"'
expect fail "a folder without a place" "folder 'gadgets' has no place"
rm -r "$tree/src/gadgets"

write src/msgapi/x.cpp '#include "widgets/w.h"'
expect fail "an include from an unknown folder" "includes from 'widgets'"
rm "$tree/src/msgapi/x.cpp"

out=$(bash "$script" 2>&1) || { echo "FAIL: the real tree: $out"; failures=$((failures + 1)); }
exit $((failures > 0))
