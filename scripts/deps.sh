#!/usr/bin/env bash
# Installs what Kelpo needs from Debian's packages. With "demo": only what
# building and running the demo node needs (and an editor when the machine
# has none); without it, everything the tests and benchmarks need too.
set -euo pipefail
build=(g++ cmake make libncurses-dev libsqlite3-dev)
if [ "${1:-}" = demo ]; then
  pkgs=("${build[@]}")
  # The demo writes messages in the user's editor; a bare machine gets nano.
  if [ -z "${VISUAL:-}${EDITOR:-}" ] && ! command -v nano >/dev/null && ! command -v vi >/dev/null; then
    pkgs+=(nano)
  fi
else
  pkgs=("${build[@]}" libgtest-dev libgmock-dev libbenchmark-dev tmux clang libclang-rt-dev locales crashmail
        python3 man-db fish notmuch)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
