#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every target at once for
# FUZZ_SECONDS seconds each (default 60), starting from the seed corpora in
# tests/fuzz/corpus. New inputs go to build-fuzz/corpus; a finding is
# written to build-fuzz/findings and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD:-build-fuzz}

echo "fuzz: building the targets in $build"
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DQUORIX_FUZZ=ON -DQUORIX_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" > /dev/null

# The targets are those tests/fuzz/CMakeLists.txt builds: one list.
targets=()
for program in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$program" ] && targets+=("${program##*/fuzz_}")
done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets built in $build/tests/fuzz"; exit 1; }

# Every target runs at once for its seconds, whatever the cores: with more
# targets than cores each has a share of one, and the time an input may
# take before it counts as a hang grows by as much, so that a small machine
# does not take its own slowness for a finding.
cores=$(nproc 2> /dev/null || echo 1)
per_core=$(((${#targets[@]} + cores - 1) / cores))
input_timeout=$((10 * per_core))
echo "fuzz: ${#targets[@]} targets on $cores cores, ${input_timeout}s an input at most"

mkdir -p "$build/findings"
declare -A target_of
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 -timeout="$input_timeout" \
    -artifact_prefix="$build/findings/$t-" "$build/corpus/$t" "tests/fuzz/corpus/$t" \
    > "$build/fuzz_$t.log" 2>&1 &
  target_of[$!]=$t
  echo "started  $t for ${seconds}s"
done
failed=0
for _ in "${targets[@]}"; do
  # Each target is told as it ends, in the order they end.
  if wait -n -p pid; then status=ok; else status=FINDING; failed=1; fi
  t=${target_of[$pid]}
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz_$t.log" | grep -o '[0-9]*$' || echo "?")
  printf 'ended    %-14s %-8s %12s executions in %ss\n' "$t" "$status" "$runs" "$seconds"
done
if [ "$failed" -ne 0 ]; then
  echo "findings in $build/findings; logs in $build/fuzz_*.log"
  exit 1
fi
