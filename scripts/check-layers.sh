#!/usr/bin/env bash
# Fails when a folder of src/ includes from a folder above it, or when one of
# the screens includes another. The order is the one in README.md's layout
# section; a folder not listed here fails too, so that a new folder gets its
# place on purpose. An argument names another tree to check (tests use it).
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# Rank of each folder, bottom to top; the screens share one rank.
declare -A rank=(
  [platform]=1 [msgapi]=2 [model]=3 [store]=4 [message]=5 [nodelist]=6 [screen]=7
  [compose]=8 [tools]=8 [reader]=8 [areas]=8
  [startup]=9
)

status=0
while IFS= read -r file; do
  folder=${file#src/}
  folder=${folder%%/*}
  if [[ $folder == "$(basename "$file")" ]]; then
    folder=startup  # src/main.cpp stands with the entry point
  fi
  if [[ -z ${rank[$folder]:-} ]]; then
    echo "$file: folder '$folder' has no place in the layer order" >&2
    status=1
    continue
  fi
  while IFS= read -r line; do
    number=${line%%:*}
    target=$(sed -E 's/^[^"]*"([a-z_]+)\/.*/\1/' <<<"${line#*:}")
    [[ $target == "$folder" ]] && continue
    if [[ -z ${rank[$target]:-} ]]; then
      echo "$file:$number: includes from '$target', which has no place in the layer order" >&2
      status=1
    elif (( rank[$target] > rank[$folder] )); then
      echo "$file:$number: $folder includes $target, a layer above it" >&2
      status=1
    elif (( rank[$target] == rank[$folder] )); then
      echo "$file:$number: $folder includes $target; screens meet only through the dispatcher" >&2
      status=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' "$file" || true)
done < <(find src -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.cc' \) | sort)

if (( status == 0 )); then echo "layers: no include goes upward"; fi
exit $status
