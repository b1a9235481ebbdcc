#!/usr/bin/env bash
# Runs the command examples of README.md as a sysop would type them, so the
# README cannot drift from the program: every indented block of the
# sections "A first real run" and "In a batch job" (crontab lines aside),
# with the README's option file as /fido/nightly.opt, on a sample host in a
# temporary directory that stands in for /fido. Each block must end with
# exit status 0 and leave nothing on the error stream. Commands that need
# root (apt-get, make install) stand in other sections and are not run.
#   readme_examples_test.sh <README.md> <quorix> <quorix-sample-host>
set -euo pipefail
readme=$1
quorix=$2
sample=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fido="$scratch/fido"
mkdir -p "$scratch/bin" "$scratch/work/build" "$fido"
for program in "$quorix" "$sample"; do
  ln -s "$program" "$scratch/bin/$(basename "$program")"
  ln -s "$program" "$scratch/work/build/$(basename "$program")"
done
"$sample" "$fido/host" > /dev/null

# The blocks: indented lines, by section; a block ends at a line that is
# neither indented nor empty.
awk -v out="$scratch/block" '
  /^## / { section = substr($0, 4); inblock = 0; next }
  /^    / {
    if (!inblock) { n++; inblock = 1; file = out "-" n "-" (section ~ /^(A first real run|In a batch job)$/ ? "run" : "skip") }
    print substr($0, 5) > file; next
  }
  /^$/ { if (inblock) print "" > file; next }
  { inblock = 0 }
' "$readme"
# The option file of the README, the one the examples name.
option_block=$(grep -l '^-pktTRAFFIC$' "$scratch"/block-* | head -1)
[ -n "$option_block" ] || { echo "README: no option file example"; exit 1; }
cp "$option_block" "$fido/nightly.opt"

ran=0
failed=0
for block in $(ls "$scratch"/block-*-run | sort -t- -k2 -n); do
  grep -q '^[0-9]' "$block" && continue  # a crontab, not commands
  sed -e "s|/fido/|$fido/|g" -e "s|/tmp/sample-host|$scratch/sample-host|g" "$block" > "$block.sh"
  set +e
  (cd "$scratch/work" && env -i PATH="$scratch/bin:/usr/bin:/bin" HOME="$scratch" TERM=dumb LANG=C \
     bash -o pipefail "$block.sh" > "$block.out" 2> "$block.err")
  status=$?
  set -e
  ran=$((ran + 1))
  if [ "$status" -ne 0 ] || [ -s "$block.err" ] || grep -q 'failed' "$block.out"; then
    echo "README example failed (exit status $status):"
    sed 's/^/    /' "$block"
    echo "  its error stream:"; sed 's/^/    /' "$block.err"
    echo "  its output (end):"; tail -5 "$block.out" | sed 's/^/    /'
    failed=1
  fi
done
[ "$ran" -gt 0 ] || { echo "README: no example found to run"; exit 1; }
[ "$failed" -eq 0 ] || exit 1
echo "README: $ran example blocks run on a sample host, each with exit status 0 and no error line"
