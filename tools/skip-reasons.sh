#!/usr/bin/env bash
# Says after a test run why tests were skipped, one line per reason with the
# number of tests it kept from running, from CTest's log of the last run.
log="${1:-build}/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
  /: Skipped$/ { getline reason; pending = reason; next }
  /^\[  SKIPPED \] [^ ]+ \(/ { if (pending != "") count[pending]++; pending = ""; next }
  /^skipped: / { count[substr($0, 10)]++ }
  END { for (r in count) printf "skipped %d: %s\n", count[r], r }
' "$log" | sort
