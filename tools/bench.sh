#!/usr/bin/env bash
# The cost of a run, measured: builds a release binary, writes the inputs
# (node files of 1,000,000 and 200,000 records, a netmail directory of
# 10,000 messages, hosts for netmail series of about 4,400 and 14,700
# parts and for an echomail posting of about 200,000),
# the report with each of its data files,
# runs every case several times with hyperfine and prints the median wall
# time and peak resident memory beside the machine's floor for the same
# work - the I/O any implementation must do - measured in the same run.
# The inputs (about 4.3 GB) are removed at the end; KEEP=1 keeps them.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${BENCH_RUNS:-5}
build=${BENCH_BUILD:-build-release}
work=${BENCH_DIR:-$build/bench}

for tool in hyperfine:hyperfine /usr/bin/time:time sqlite3:sqlite3; do
  command -v "${tool%%:*}" >/dev/null 2>&1 || missing+=("${tool##*:}")
done
if [ -n "${missing[*]:-}" ]; then
  echo "bench: installing ${missing[*]} with apt-get"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

echo "bench: building the release binary in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORIX_TESTS=OFF > /dev/null
cmake --build "$build" -j "$(nproc)" > /dev/null
# The rows of the report, reset and postings measure them without the
# traffic history (--no-history), against their I/O floors; the history's
# own rows below ($qh) measure it beside the same run without it.
qh="$PWD/$build/quorix"
q="$qh --no-history"
hosts="$build/quorix-bench-host"

rm -rf "$work"
mkdir -p "$work/out"
work=$(cd "$work" && pwd)
if [ "${KEEP:-0}" = 1 ]; then
  trap 'echo "bench: inputs kept in $work"' EXIT
else
  trap 'rm -rf "$work"; echo "bench: inputs removed from $work (KEEP=1 keeps them)"' EXIT
fi
echo "bench: writing the inputs into $work (node files of 1,000,000 records, 10,000 messages)"
"$hosts" "$work/quiet" 1000000 quiet
"$hosts" "$work/busy" 1000000 busy
"$hosts" "$work/small" 1000 busy
"$hosts" "$work/busy200k" 200000 busy
"$hosts" "$work/post" 272000 busy 10000   # a Default report of about 20 MB
"$hosts" "$work/series4k" 58300 busy      # split at 1 KB: about 4,400 netmail parts
"$hosts" "$work/series15k" 194800 busy    # about 14,700 parts
"$hosts" "$work/echo" 22222 busy          # -all split at every line: about 200,000 parts
sync

median() {  # median wall time in seconds of a command, from hyperfine
  local prepare=$1 command=$2 shell=()
  # Commands without a shell's help run without one: for a start-up of a
  # millisecond or two the shell's own cost would blur the figure.
  case "$command" in *'='*|*'>'*|*'&&'*) ;; *) shell=(--shell=none) ;; esac
  hyperfine --style none "${shell[@]}" --runs "$runs" --warmup 1 --prepare "$prepare" \
    --export-csv "$work/out/h.csv" "$command" > /dev/null 2>&1
  awk -F, 'NR == 2 { printf "%.4f", $4 }' "$work/out/h.csv"
}
peak() {  # peak resident memory in KB of one run
  /usr/bin/time -f %M sh -c "$1" 2>&1 >/dev/null | tail -1
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

printf '%-22s %9s %9s %6s %7s %9s  %s\n' case quorix floor ratio target "peak KB" "extra"
row() {  # name, prepare, command, floor prepare, floor command, target, [count unit]
  local t f extra=""
  printf '%-22s' "$1"  # the case's name at once, its figures when measured
  t=$(median "$2" "$3")
  f=$(median "$4" "$5")
  if [ -n "${7:-}" ]; then
    extra=$(awk -v t="$t" -v n="${7%% *}" -v u="${7#* }" 'BEGIN { printf "%.0f %s", (t > 0 ? n / t : 0), u }')
  fi
  printf ' %8ss %8ss %6s %7s %9s  %s\n' "$t" "$f" "$(ratio "$t" "$f")" "$6" "$(peak "$3")" "$extra"
  last_t=$t last_f=$f
  printf '%-22s   quorix: %s\n%-22s   floor:  %s\n' "" "$3" "" "$5" >> "$work/out/commands"
}
: > "$work/out/commands"

row "scan only, 1M quiet" true "ZUMEK=$work/quiet $q -f$work/out/scan.lst" \
  true "cat $work/quiet/zumek.nd > /dev/null" "2x"
for layout in Default Long All; do
  flag=""
  [ "$layout" = Long ] && flag=-long
  [ "$layout" = All ] && flag=-all
  report="$work/out/$layout.lst"
  row "report $layout, 1M" true "ZUMEK=$work/busy $q $flag -f$report" \
    true "cat $work/busy/zumek.nd > /dev/null && cp $report $report.copy" \
    "2x" "1000000 records/s"
done
# The data files: each beside the text report costs at most as much again
# as the text report alone (its floor here), with memory flat.
# The ratio column is (run with the file) / (text report alone); the line
# below each row gives the file's own cost, (run with it - text report
# alone) / (text report alone).
# Both at 200,000 records (the issue's size) and at 1,000,000.
for size in 200k 1M; do
  host=$work/busy
  count=1000000
  [ "$size" = 200k ] && host=$work/busy200k count=200000
  for format in csv json html; do
    row "report + --$format, $size" true "ZUMEK=$host $q -f$work/out/data.lst --$format=$work/out/data.$format" \
      true "ZUMEK=$host $q -f$work/out/text.lst" "2x" "$count records/s"
    printf '%-22s   the file alone: %.4fs, %s of the text report\n' "" \
      "$(awk -v t="$last_t" -v f="$last_f" 'BEGIN { print t - f }')" \
      "$(awk -v t="$last_t" -v f="$last_f" 'BEGIN { printf "%.2fx", (f > 0 ? (t - f) / f : 0) }')"
  done
done
# Measured before the reset below empties the busy host's counters.
all_words="--csv=$work/out/m.csv --json=$work/out/m.json --html=$work/out/m.html"
data_small=$(peak "ZUMEK=$work/small $q -f$work/out/small.lst $all_words")
data_large=$(peak "ZUMEK=$work/busy $q -f$work/out/large.lst $all_words")
# The reset against two floors: the node file read and written back whole
# in place with one sync (what a reset that wrote whole records would
# cost), and one positioned write of the two traffic blocks per record
# with one sync (what a reset that writes only the blocks, record by
# record, costs at least).
# (No comma in a command: hyperfine's CSV quotes it, and the figures are
# read from it by column.)
row "reset all, 1M" true "ZUMEK=$work/busy $q -reset" \
  true "dd if=$work/busy/zumek.nd of=$work/busy/zumek.nd bs=1M conv=notrunc conv=fsync status=none" "2x"
reset_t=$last_t
per_record=$(median true "$PWD/$build/quorix-reset-floor $work/busy/zumek.nd")
printf '%-22s   per-record floor: %.4fs, ratio %s (target: 1x)\n' "" "$per_record" "$(ratio "$reset_t" "$per_record")"
printf '%-22s   per-record floor: %s\n' "" "$PWD/$build/quorix-reset-floor $work/busy/zumek.nd" >> "$work/out/commands"
# The netmail lock keeps the number a run published last off for five
# minutes: without removing it, each run numbers above the one before, and
# the floors below would copy messages that are not there.
clean_new="rm -f $work/post/quorix.lck; for n in \$(seq 10001 10100); do rm -f $work/post/netmail/\$n.MSG $work/post/netmail/\$n.msg; done"
row "netmail 20 MB, 10k msgs" "$clean_new" "ZUMEK=$work/post $q -net -split-1 -f$work/out/post.lst" \
  true "cat $work/post/zumek.nd > /dev/null && cp $work/out/post.lst $work/out/post.copy && cp $work/post/netmail/10001.msg $work/out/msg.copy" "3x"
row "packet 20 MB" "rm -f $work/post/outbound/*.PKT" "ZUMEK=$work/post $q -pktTRAFFIC -split-1 -f$work/out/post.lst" \
  true "cat $work/post/zumek.nd > /dev/null && cp $work/out/post.lst $work/out/post.copy && cp $work/post/outbound/*.PKT $work/out/pkt.copy" "3x"
# Split postings: every part takes a serial from the host's serial book.
# The floors write the same bytes: the 50 messages, each synced, and the
# packet once, synced.
mkdir -p "$work/out/msgs"
row "netmail in 50 parts" "$clean_new" "ZUMEK=$work/post $q -net -split410 -f$work/out/post.lst" \
  true "cat $work/post/zumek.nd > /dev/null && cp $work/out/post.lst $work/out/post.copy && cp \$(seq -f $work/post/netmail/%g.msg 10001 10050) $work/out/msgs/ && sync $work/out/msgs/*.msg" "3x" \
  "50 parts/s"
row "packet in 213 parts" "rm -f $work/post/outbound/*.PKT" "ZUMEK=$work/post $q -pktTRAFFIC -split96 -f$work/out/post.lst" \
  true "cat $work/post/zumek.nd > /dev/null && cp $work/out/post.lst $work/out/post.copy && cp $work/post/outbound/*.PKT $work/out/pkt.copy && sync $work/out/pkt.copy" "3x" \
  "213 parts/s"
# Netmail series: the cost of a part stays flat as the series grows. The
# floor writes the same parts as new files, each created, written, synced
# and closed, and syncs the directory once (quorix-posting-floor).
floor_tool="$PWD/$build/quorix-posting-floor"
for series in series4k series15k; do
  host=$work/$series
  clean="rm -f $host/netmail/* $host/quorix.lck $work/out/series.lst"
  sh -c "$clean"
  ZUMEK=$host $q -net -split1 -f$work/out/series.lst > /dev/null
  rm -rf "$work/out/parts" && mv "$host/netmail" "$work/out/parts" && mkdir "$host/netmail"
  parts=$(ls "$work/out/parts" | wc -l)
  row "netmail, $parts parts" "$clean" "ZUMEK=$host $q -net -split1 -f$work/out/series.lst" \
    "rm -rf $work/out/floor" "$floor_tool $work/out/parts $work/out/floor" "1.5x" \
    "$parts parts/s"
done
rm -rf "$work/out/parts" "$work/out/floor"
# An echomail posting split at every line: what a run holds per part is
# bounded, its peak memory flat. First on a fresh host: the serial book
# holds only this run's serials.
echo_clean="rm -f $work/echo/outbound/* $work/echo/quorix.ser $work/echo/quorix.lck"
sh -c "$echo_clean"
echo_peak=$(peak "ZUMEK=$work/echo $q -pktTRAFFIC -split0 -all -f$work/out/echo.lst")
echo_parts=$(grep -c . "$work/out/echo.lst")
printf '%-22s %s KB for about %s parts (target: under 8192 KB)\n' "echomail, each line" "$echo_peak" "$echo_parts"
# The same posting beside the book that earlier runs of the week left: two
# more runs fill it (to three runs' serials, about 690,000 entries), the
# third is measured. A run reads the book a piece at a time and holds its
# serials compactly, so its peak stays near the fresh host's.
for _ in 1 2; do
  rm -f "$work/echo/outbound/"*
  ZUMEK=$work/echo $q -pktTRAFFIC -split0 -all -f$work/out/echo.lst > /dev/null
done
rm -f "$work/echo/outbound/"*
book_entries=$(( ($(wc -c < "$work/echo/quorix.ser") - 24) / 8 ))
book_peak=$(peak "ZUMEK=$work/echo $q -pktTRAFFIC -split0 -all -f$work/out/echo.lst")
sh -c "$echo_clean"
printf '%-22s %s KB with a serial book of %s entries (target: under 8192 KB)\n' "" "$book_peak" "$book_entries"
printf '%-22s   quorix: %s\n' "" "ZUMEK=$work/echo $q -pktTRAFFIC -split0 -all -f$work/out/echo.lst" >> "$work/out/commands"
# Beside a book of scattered serials, the clock readings of many small
# postings of the week: 800,000 of them, as many as leave room for this
# run's. Each takes about two bytes in the compact set, not one, and a
# set merged from others is made room for once.
python3 - "$work/echo/quorix.ser" <<'PY'
import random, struct, sys, time, zlib
random.seed(33)
now = int(time.time())
serials = set()
while len(serials) < 800000:
    serial = random.getrandbits(32)
    if serial & 63 != 63:  # month field 63 is the substitutes'
        serials.add(serial)
entries = sorted((now - random.randrange(6 * 86400), serial) for serial in serials)
body = b''.join(struct.pack('<II', serial, given) for given, serial in entries)
head = b'QXSB' + struct.pack('<HHIII', 1, 0, 0, len(entries), 0)
open(sys.argv[1], 'wb').write(head + struct.pack('<I', zlib.crc32(head + body)) + body)
PY
scattered_peak=$(peak "ZUMEK=$work/echo $q -pktTRAFFIC -split0 -all -f$work/out/echo.lst")
sh -c "$echo_clean"
printf '%-22s %s KB with a book of 800,000 scattered serials (target: under 8192 KB)\n' "" "$scattered_peak"
# --history on a host of 20,000 nodes with 90 days of history, every node
# with a reading every day (the most rows such a host gets), the last one
# today. The floor reads the database once.
mkdir -p "$work/history"
cp "$work/small/zumek.cf" "$work/small/zumek.nd" "$work/history/"
"$build/quorix-bench-history" "$work/history/quorix.db" 20000 90 "$(date +%s)"
row "--history, 20k x 90d" true "ZUMEK=$work/history $qh --history > $work/out/history.txt" \
  true "cat $work/history/quorix.db > /dev/null" "-"
printf '%-22s   %ss (target: a few hundred ms)\n' "" "$last_t"
row "--history=json, 20k" true "ZUMEK=$work/history $qh --history=json > $work/out/history.json" \
  true "cat $work/history/quorix.db > /dev/null" "-"
runs_before=$runs
runs=$((runs * 40))  # a short command: many runs
row "start-up (-h)" true "$q -h" true "/bin/true" "3x"
runs=$runs_before
small=$(peak "ZUMEK=$work/small $q -f$work/out/small.lst")
large=$(peak "ZUMEK=$work/busy $q -f$work/out/large.lst")
printf '%-22s %s KB for 1,000 records, %s KB for 1,000,000 (target: within 10%%, under 8192 KB)\n' \
  "memory" "$small" "$large"
printf '%-22s %s KB for 1,000 records, %s KB for 1,000,000 (target: within 10%%, under 8192 KB)\n' \
  "memory, 3 data files" "$data_small" "$data_large"
# The traffic history, quorix.db: a run with it beside the same run with
# --no-history, at 10, 10,000 and 100,000 records, once with the node file
# as the last run left it (a run row alone) and once with every node's
# counters changed (the node file swapped between two sets of counters
# before each run: every node gets its row of the day), and once with a
# tenth of the nodes changed (the busy file and one whose every tenth
# record counted a message more, in turn: a run every few minutes on a
# busy host; a tenth changed in every chunk of the node file). Then the growth
# of the database a node a day of changed traffic, over 20 days at 10,000
# nodes (with faketime for the days; stat for the size, the log folded in
# first).
for size in 10 10000 100000; do
  h=$work/hist$size
  "$hosts" "$h" "$size" busy > /dev/null
  "$hosts" "$work/histq$size" "$size" quiet > /dev/null
  "$hosts" "$work/histt$size" "$size" tenth > /dev/null
  cp "$h/zumek.nd" "$h/busy.nd" && cp "$work/histq$size/zumek.nd" "$h/quiet.nd"
  cp "$work/histt$size/zumek.nd" "$h/tenth.nd"
  ZUMEK=$h $qh -f$work/out/hist.lst > /dev/null
  row "history same, $size" true "ZUMEK=$h $qh -f$work/out/hist.lst" \
    true "ZUMEK=$h $qh -f$work/out/hist.lst --no-history" "2x"
  swap="if cmp -s $h/zumek.nd $h/busy.nd; then cp $h/quiet.nd $h/zumek.nd; else cp $h/busy.nd $h/zumek.nd; fi"
  row "history changed, $size" "$swap" "ZUMEK=$h $qh -f$work/out/hist.lst" \
    "$swap" "ZUMEK=$h $qh -f$work/out/hist.lst --no-history" "2x"
  tenth="if cmp -s $h/zumek.nd $h/busy.nd; then cp $h/tenth.nd $h/zumek.nd; else cp $h/busy.nd $h/zumek.nd; fi"
  row "history tenth, $size" "$tenth" "ZUMEK=$h $qh -f$work/out/hist.lst" \
    "$tenth" "ZUMEK=$h $qh -f$work/out/hist.lst --no-history" "2x"
done
if command -v faketime > /dev/null 2>&1; then
  h=$work/hist10000
  swap="if cmp -s $h/zumek.nd $h/busy.nd; then cp $h/quiet.nd $h/zumek.nd; else cp $h/busy.nd $h/zumek.nd; fi"
  rm -f "$h"/quorix.db*
  for day in $(seq 10 29); do
    sh -c "$swap"
    faketime "2026-03-$day 12:00:00" env ZUMEK="$h" "$qh" -f"$work/out/hist.lst" > /dev/null
    # The log a run leaves is folded in before the database is measured.
    [ "$day" = 10 ] && sqlite3 "$h/quorix.db" "PRAGMA wal_checkpoint(TRUNCATE)" > /dev/null &&
      first=$(stat -c %s "$h/quorix.db")
  done
  sqlite3 "$h/quorix.db" "PRAGMA wal_checkpoint(TRUNCATE)" > /dev/null
  last=$(stat -c %s "$h/quorix.db")
  printf '%-22s %s bytes a node a day (19 days of 10,000 changed nodes; target: about 100)\n' "history growth" \
    "$(awk -v a="$first" -v b="$last" 'BEGIN { printf "%.0f", (b - a) / 10000 / 19 }')"
else
  printf '%-22s not measured: faketime is not installed (apt-get install faketime)\n' "history growth"
fi
echo
echo "machine: $(nproc) cores; $runs runs each; the commands:"
cat "$work/out/commands"
