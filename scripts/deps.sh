#!/usr/bin/env bash
# Installs what building and testing Kelpo needs, from Debian's packages.
set -euo pipefail
pkgs=(g++ cmake make libncurses-dev libgtest-dev libgmock-dev libbenchmark-dev tmux clang libclang-rt-dev locales crashmail python3 fish)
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
