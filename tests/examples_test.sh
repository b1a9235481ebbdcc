#!/usr/bin/env bash
# Checks the shipped examples with the tools that read them: every systemd
# service and timer of doc/examples with systemd-analyze verify (the units
# of the README's schedule: nightly, weekly, monthly, yearly with the
# reset), and the logrotate file with logrotate -d. The paths a machine
# without /fido lacks are pointed into a scratch directory; the units'
# text is otherwise verified as shipped. Exit 77 (skipped) when neither
# tool is installed.
#   examples_test.sh <doc/examples> <quorix>
set -euo pipefail
examples=$1
quorix=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
checked=0

# Each service is started by the timer of its name, and the README's
# schedule is covered.
for unit in quorix-report quorix-weekly quorix-monthly quorix-yearly; do
  for kind in service timer; do
    [ -f "$examples/$unit.$kind" ] || { echo "examples: $unit.$kind is missing"; exit 1; }
  done
done
grep -q '^ExecStart=/usr/bin/quorix -reset$' "$examples/quorix-yearly.service" \
  || { echo "examples: the yearly service does not reset after its report"; exit 1; }
# The timers are Persistent: a machine that was off over 1 January starts
# every missed one at boot, at once. The reset zeroes every period, so it
# must wait for the other reports, which would read zeros otherwise.
for unit in quorix-report quorix-weekly quorix-monthly; do
  grep -Eq "^After=(.* )?$unit\.service( |$)" "$examples/quorix-yearly.service" \
    || { echo "examples: the yearly reset is not ordered after $unit.service"; exit 1; }
done

# The option file as shipped, on the sample host: a clean run, its error
# stream empty (what the README's batch job and nightly.bat check).
sample="$(dirname "$quorix")/quorix-sample-host"
if [ -x "$sample" ]; then
  "$sample" "$scratch/host" > /dev/null
  if ! (cd "$scratch" && ZUMEK="$scratch/host" "$quorix" -@"$examples/nightly.opt" -f"$scratch/daily.lst" \
        > "$scratch/out" 2> "$scratch/err") || [ -s "$scratch/err" ]; then
    echo "examples: nightly.opt does not run clean on the sample host:"; cat "$scratch/err"; exit 1
  fi
fi

if command -v systemd-analyze > /dev/null; then
  mkdir -p "$scratch/units" "$scratch/fido/log"
  for file in "$examples"/*.service "$examples"/*.timer; do
    sed -e "s|/usr/bin/quorix|$quorix|g" -e "s|/fido/|$scratch/fido/|g" -e "s|^User=fido$|User=$(id -un)|" \
      "$file" > "$scratch/units/$(basename "$file")"
  done
  if ! out=$(cd "$scratch/units" && systemd-analyze verify --man=no ./*.service ./*.timer 2>&1); then
    echo "systemd-analyze verify finds fault:"; echo "$out"; exit 1
  fi
  # Warnings of the units themselves (not of the machine's own units).
  if echo "$out" | grep -E 'quorix-[a-z]+\.(service|timer)'; then
    echo "systemd-analyze verify warns about the units"; exit 1
  fi
  checked=$((checked + 1))
else
  echo "systemd-analyze is not installed (apt-get install systemd): units not verified"
fi

if command -v logrotate > /dev/null; then
  mkdir -p "$scratch/fido/log"
  echo "a line" > "$scratch/fido/log/quorix.log"
  sed -e "s|/fido/|$scratch/fido/|g" -e "s|create 0644 fido fido|create 0644 $(id -un) $(id -gn)|" \
    "$examples/quorix.logrotate" > "$scratch/quorix.logrotate"
  if ! out=$(logrotate -d -s "$scratch/state" "$scratch/quorix.logrotate" 2>&1) || echo "$out" | grep -qi 'error'; then
    echo "logrotate -d finds fault:"; echo "$out"; exit 1
  fi
  checked=$((checked + 1))
else
  echo "logrotate is not installed (apt-get install logrotate): its file not checked"
fi

if [ "$checked" -eq 0 ]; then
  echo "skipped: neither systemd-analyze nor logrotate is installed (apt-get install systemd logrotate)"
  exit 77
fi
echo "examples: $checked of 2 tools found the shipped units and log rotation sound"
