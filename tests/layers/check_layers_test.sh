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

# The headers as the compiler finds them, with the build directory's
# compile_commands.json: every spelling above, and those no reading of the
# include lines can follow (a macro, a header of the folder that includes
# upward).
build="$tree/build"
mkdir -p "$build"
expect_built() {  # as expect, with the build directory
  local want=$1 what=$2 pattern=$3 out rc
  out=$(bash "$script" "$tree" "$build" 2>&1); rc=$?
  if [[ $want == pass && $rc -ne 0 ]] || [[ $want == fail && $rc -eq 0 ]]; then
    echo "FAIL: $what: exit $rc"; echo "$out"; failures=$((failures + 1))
  elif ! grep -q -- "$pattern" <<<"$out"; then
    echo "FAIL: $what: no '$pattern' in:"; echo "$out"; failures=$((failures + 1))
  fi
}
expect_compiled() {  # as expect, with a compile_commands.json of every .cpp under src/
  local want=$1 what=$2 pattern=$3 out rc first=1 file
  {
    echo "["
    while IFS= read -r file; do
      ((first)) || echo ","
      first=0
      printf '{"directory": "%s", "command": "g++ -std=c++20 -I%s/src -o %s.o -c %s", "file": "%s"}' \
        "$build" "$tree" "$build/$(basename "$file")" "$file" "$file"
    done < <(find "$tree/src" -name '*.cpp' | sort)
    echo "]"
  } >"$build/compile_commands.json"
  out=$(bash "$script" "$tree" "$build" 2>&1); rc=$?
  if [[ $want == pass && $rc -ne 0 ]] || [[ $want == fail && $rc -eq 0 ]]; then
    echo "FAIL: $what: exit $rc"; echo "$out"; failures=$((failures + 1))
  elif ! grep -q -- "$pattern" <<<"$out"; then
    echo "FAIL: $what: no '$pattern' in:"; echo "$out"; failures=$((failures + 1))
  fi
}
write src/reader/reader.h $'#pragma once\n#include "message/message.h"'
write src/message/message.h '#pragma once'
write src/store/store.h '#pragma once'
expect_compiled pass "downward includes, compiled" "nothing uses a layer above it"
reads="src/store/lastread.cpp: store reads src/reader/reader.h from reader, a layer above it"
write src/store/lastread.cpp '#include "../reader/reader.h"'
expect_compiled fail "a relative upward include, compiled" "$reads"
write src/store/lastread.cpp '#include <reader/reader.h>'
expect_compiled fail "an upward include in angle brackets, compiled" "$reads"
write src/store/lastread.cpp $'#define SHOWN "reader/reader.h"\n#include SHOWN'
expect_compiled fail "an upward include through a macro" "$reads"
write src/store/lastread.cpp '#include "store/store.h"'
write src/reader/show.hpp '#pragma once'
write src/store/store.h $'#pragma once\n#include "reader/show.hpp"'
expect_compiled fail "an upward .hpp through a header of the folder" \
  "src/store/lastread.cpp: store reads src/reader/show.hpp from reader, a layer above it"
write src/store/store.h '#pragma once'
rm "$tree/src/reader/show.hpp"
write src/extra.cpp '#include "store/store.h"'
expect_compiled fail "a new source file at the top, compiled" "src/extra.cpp: a source file at the top of src/"
rm "$tree/src/extra.cpp"
write src/store/lastread.cpp '#include "store/missing.h"'
expect_compiled fail "a source the compiler cannot read" "src/store/lastread.cpp: the compiler could not read its includes"
rm "$tree/src/store/lastread.cpp"
expect_compiled pass "the tree put right again" "nothing uses a layer above it"
rm "$build/compile_commands.json"
expect_built fail "a build directory without its commands" "no compile_commands.json"
echo "[]" >"$build/compile_commands.json"

# A call upward through a declaration of its own passes every include; the
# libraries show it.
library() {  # library FOLDER SOURCE: libkelpo_FOLDER.a of that one source
  printf '%s\n' "$2" >"$build/$1.cpp"
  g++ -c -o "$build/$1.o" "$build/$1.cpp" && ar rcs "$build/libkelpo_$1.a" "$build/$1.o"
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
