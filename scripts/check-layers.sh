#!/usr/bin/env bash
# Fails when a folder of src/ uses a folder above it, or when one of the
# screens uses another. The order is the one in README.md's layout section; a
# folder not listed here fails too, so that a new folder gets its place on
# purpose. Checked are the includes in every spelling ("reader/reader.h",
# <reader/reader.h>, "../reader/reader.h"), the files themselves (only .cpp
# and .h, which the build compiles and this check reads; no source beside
# src/main.cpp at the top) and, given a build directory, the headers each
# compiled source reads as the compiler finds them (its dependency output, so
# that an include through a macro or any other path form is caught too) and
# the calls: each layer's library may only use what it or a layer below it
# defines, so a forward declaration of a higher layer's function is caught.
#   check-layers.sh [TREE [BUILD_DIR]]   (tests name other trees)
set -euo pipefail
export LC_ALL=C  # sort and join agree on the order
cd "${1:-$(dirname "$0")/..}"
build=${2:-}

# Rank of each folder, bottom to top; the screens share one rank.
declare -A rank=(
  [platform]=1 [msgapi]=2 [model]=3 [store]=4 [message]=5 [nodelist]=6 [finder]=7 [screen]=8
  [compose]=9 [tools]=9 [reader]=9 [areas]=9
  [startup]=10
)

status=0
# FOLDER uses TARGET (a folder name) at WHERE: fails when that goes upward or
# sideways between screens.
check_use() {
  local folder=$1 target=$2 where=$3 what=$4
  [[ $target == "$folder" ]] && return 0
  if [[ -z ${rank[$target]:-} ]]; then
    echo "$where: $what from '$target', which has no place in the layer order" >&2
    status=1
  elif (( rank[$target] > rank[$folder] )); then
    echo "$where: $folder $what $target, a layer above it" >&2
    status=1
  elif (( rank[$target] == rank[$folder] )); then
    echo "$where: $folder $what $target; screens meet only through the dispatcher" >&2
    status=1
  fi
}

while IFS= read -r file; do
  rest=${file#src/}
  if [[ $rest != */* ]]; then
    if [[ $rest != main.cpp ]]; then
      echo "$file: a source file at the top of src/; it belongs in the folder of its layer" >&2
      status=1
      continue
    fi
    folder=startup  # src/main.cpp stands with the entry point
  else
    folder=${rest%%/*}
  fi
  case $file in
    *.cpp | *.h) ;;
    *)
      echo "$file: only .cpp and .h files belong in src/ (the build compiles *.cpp)" >&2
      status=1
      continue
      ;;
  esac
  if [[ -z ${rank[$folder]:-} ]]; then
    echo "$file: folder '$folder' has no place in the layer order" >&2
    status=1
    continue
  fi
  while IFS= read -r line; do
    number=${line%%:*}
    text=${line#*:}
    quote=$(sed -E 's/^[^"<]*([<"]).*/\1/' <<<"$text")
    path=$(sed -E 's/^[^"<]*[<"]([^">]*)[">].*/\1/' <<<"$text")
    # "../reader/reader.h" and "./x/y.h" name the same folders as "reader/reader.h".
    while [[ $path == ../* || $path == ./* ]]; do path=${path#*/}; done
    [[ $path == */* ]] || continue  # a header of the same folder
    target=${path%%/*}
    # <sys/types.h> and the like are the system's; a layer's folder is ours.
    [[ $quote == "<" && -z ${rank[$target]:-} ]] && continue
    check_use "$folder" "$target" "$file:$number" includes
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" || true)
done < <(find src -type f | sort)

# The includes as the compiler resolves them, given a build directory: each
# source the build compiles (compile_commands.json) is preprocessed with its
# own command and -MM, and every header of src/ it reads, whatever spelling,
# macro or file name brought it in, must be of its layer or one below.
if [[ -n $build ]]; then
  if [[ ! -f $build/compile_commands.json ]]; then
    echo "$build: no compile_commands.json (configure with CMAKE_EXPORT_COMPILE_COMMANDS=ON)" >&2
    status=1
  fi
  while IFS=$'\t' read -r source header; do
    if [[ $source == ! ]]; then
      echo "$header" >&2
      status=1
      continue
    fi
    rest=${source#src/}
    [[ $rest == */* ]] || continue  # sources at the top: named above
    folder=${rest%%/*}
    [[ -n ${rank[$folder]:-} ]] || continue  # named above
    inner=${header#src/}
    [[ $inner == */* ]] || { check_use "$folder" "${inner}" "$source" "reads $header from"; continue; }
    check_use "$folder" "${inner%%/*}" "$source" "reads $header from"
  done < <(python3 - "$build/compile_commands.json" "$PWD" <<'PY'
import concurrent.futures, json, os, shlex, subprocess, sys
commands, tree = sys.argv[1], os.path.realpath(sys.argv[2])
src = os.path.join(tree, "src") + os.sep
try:
    entries = json.load(open(commands)) if os.path.exists(commands) else []
except ValueError as e:
    print("!\t%s: %s" % (commands, e)); entries = []

def headers(entry):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    if not path.startswith(src):
        return None
    args = entry.get("arguments") or shlex.split(entry["command"])
    out, skip = [], False
    for a in args:
        if skip:
            skip = False
        elif a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif a in ("-c", "-MD", "-MMD", "-MP"):
            pass
        elif (a.startswith("-o") and len(a) > 2) or (a.startswith(("-MF", "-MT", "-MQ")) and len(a) > 3):
            pass
        else:
            out.append(a)
    run = subprocess.run(out + ["-MM"], cwd=entry["directory"], capture_output=True, text=True)
    rel = os.path.relpath(path, tree)
    if run.returncode != 0:
        return rel, None, run.stderr.strip().splitlines()[:1]
    deps = run.stdout.replace("\\\n", " ").split(":", 1)[-1].split()
    found = {}
    for d in deps[1:]:
        d = os.path.realpath(os.path.join(entry["directory"], d))
        if d.startswith(src) and d != path:
            inner = os.path.relpath(d, tree)
            top = inner.split(os.sep)[1] if inner.count(os.sep) > 1 else inner
            found.setdefault(top, inner)
    return rel, sorted(found.values()), None

with concurrent.futures.ThreadPoolExecutor(4) as pool:
    for result in pool.map(headers, entries):
        if not result:
            continue
        rel, found, error = result
        if found is None:
            print("!\t%s: the compiler could not read its includes: %s" % (rel, " ".join(error)))
            continue
        for h in found:
            print("%s\t%s" % (rel, h))
PY
  )
fi

# The calls, from the libraries the build made: a symbol a layer's library
# needs and does not define must come from a layer below it.
if [[ -n $build ]]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  for folder in "${!rank[@]}"; do
    lib="$build/libkelpo_$folder.a"
    [[ -f $lib ]] || continue
    nm -g --defined-only "$lib" 2>/dev/null | awk -v f="$folder" 'NF >= 3 && $2 ~ /^[TDBR]$/ {print $3, f}'
  done | sort -k1,1 >"$work/defined"
  for folder in "${!rank[@]}"; do
    lib="$build/libkelpo_$folder.a"
    [[ -f $lib ]] || continue
    nm -g --undefined-only "$lib" 2>/dev/null | awk 'NF {print $NF}' | sort -u >"$work/needed"
    while read -r symbol target; do
      [[ $target == "$folder" ]] && continue
      if (( rank[$target] >= rank[$folder] )); then
        echo "$lib: $folder calls $(c++filt "$symbol"), defined in $target, which it may not use" >&2
        status=1
      fi
    done < <(join "$work/needed" "$work/defined")
  done
fi

if (( status == 0 )); then echo "layers: nothing uses a layer above it"; fi
exit $status
