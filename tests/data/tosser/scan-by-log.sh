#!/bin/sh
# A stand-in for a tosser's scan: reads the echo toss log the way hpt does.
# An existing log names the areas to scan (an empty one: none) and is removed
# afterwards; without a log every area is scanned.
# Usage: scan-by-log.sh LOG TAG...   Prints the tags it scans, one a line.
log=$1
shift
if [ -e "$log" ]; then
  tr -d '\r' < "$log" | while read -r tag; do
    [ -n "$tag" ] || continue
    for known in "$@"; do
      if [ "$(printf %s "$tag" | tr a-z A-Z)" = "$(printf %s "$known" | tr a-z A-Z)" ]; then
        echo "$known"
      fi
    done
  done | awk '!seen[$0]++'
  rm -f "$log"
else
  for known in "$@"; do echo "$known"; done
fi
