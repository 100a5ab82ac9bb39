#!/usr/bin/env bash
# The layer check on small trees: each include, file and call that breaks the
# order fails it, named; the real tree passes (with its build directory, when
# given: check_layers_test.sh SOURCE_DIR [BUILD_DIR]).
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
expect pass "downward includes" "nothing uses a layer above it"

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
expect pass "the screen including the store" "nothing uses a layer above it"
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

# Every spelling of an include counts; the system's headers do not.
write src/store/lastread.cpp '#include "../reader/reader.h"'
expect fail "a relative upward include" "src/store/lastread.cpp:1: store includes reader, a layer above it"
write src/store/lastread.cpp $'#include <sys/types.h>\n#include <reader/reader.h>'
expect fail "an upward include in angle brackets" "src/store/lastread.cpp:2: store includes reader, a layer above it"
write src/store/lastread.cpp $'#include <sys/types.h>\n#include <store/store.h>\n#include "./lock.h"'
expect pass "system headers and the folder's own" "nothing uses a layer above it"
rm "$tree/src/store/lastread.cpp"

# Files the build would not compile or this check would not read.
write src/store/lastread.hpp '#include "reader/reader.h"'
expect fail "a .hpp file" "src/store/lastread.hpp: only .cpp and .h files"
rm "$tree/src/store/lastread.hpp"
write src/extra.cpp '#include "reader/reader.h"'
expect fail "a new source file at the top" "src/extra.cpp: a source file at the top of src/"
rm "$tree/src/extra.cpp"

# A call upward through a declaration of its own passes every include; the
# libraries show it.
build="$tree/build"
mkdir -p "$build"
library() {  # library FOLDER SOURCE: libkelpo_FOLDER.a of that one source
  printf '%s\n' "$2" >"$build/$1.cpp"
  g++ -c -o "$build/$1.o" "$build/$1.cpp" && ar rcs "$build/libkelpo_$1.a" "$build/$1.o"
}
expect_built() {  # as expect, with the build directory
  local want=$1 what=$2 pattern=$3 out rc
  out=$(bash "$script" "$tree" "$build" 2>&1); rc=$?
  if [[ $want == pass && $rc -ne 0 ]] || [[ $want == fail && $rc -eq 0 ]]; then
    echo "FAIL: $what: exit $rc"; echo "$out"; failures=$((failures + 1))
  elif ! grep -q -- "$pattern" <<<"$out"; then
    echo "FAIL: $what: no '$pattern' in:"; echo "$out"; failures=$((failures + 1))
  fi
}
library reader 'void ShowMessage() {}'
library store $'void ShowMessage();\nvoid StoreLastread() { ShowMessage(); }'
expect_built fail "a forward declaration of a higher layer's function" \
  "libkelpo_store.a: store calls ShowMessage(), defined in reader"
library store 'void StoreLastread() {}'
library reader $'void StoreLastread();\nvoid ShowMessage() { StoreLastread(); }'
expect_built pass "a call downward" "nothing uses a layer above it"
library areas $'void ShowMessage();\nvoid ScanAreas() { ShowMessage(); }'
expect_built fail "one screen calling another" "areas calls ShowMessage(), defined in reader"

out=$(bash "$script" "$1" "${2:-}" 2>&1) || { echo "FAIL: the real tree: $out"; failures=$((failures + 1)); }
exit $((failures > 0))
