#!/usr/bin/env bash
# Builds the Debian package and has lintian check it: an error or a warning
# fails; the informational tags are shown only. Skipped (exit 77, with the
# reason) when lintian or the packaging tools are not installed.
#   lintian_test.sh <build directory> [ON|OFF: built hardened]
set -euo pipefail
build=$1
hardened=${2:-ON}  # OFF for a sanitizer or debug build, made without fortify
for tool in lintian cpack dpkg-deb; do
  if ! command -v "$tool" > /dev/null; then
    echo "skipped: $tool is not installed (apt-get install lintian)"
    exit 77
  fi
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$build" && cpack -G DEB -B "$scratch" > /dev/null)
deb=$(ls "$scratch"/quorix_*.deb)
# lintian refuses no work as root; its warning about it is no finding.
lintian --display-info --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2) \
  || { echo "lintian finds fault with $(basename "$deb")"; exit 1; }
# Built hardened: no hardening tag even among the pedantic and
# informational ones.
if [ "$hardened" = ON ] && lintian --pedantic -I "$deb" 2>/dev/null | grep hardening-; then
  echo "lintian --pedantic -I shows hardening tags on $(basename "$deb")"
  exit 1
fi
# What a sysop expects in the package: the README, the changelog, the
# examples and a sample host that a report run reads; crashmail suggested.
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
doc="$root/usr/share/doc/quorix"
for file in README.md.gz changelog.gz copyright examples/nightly.opt examples/quorix.crontab \
            examples/quorix-report.service examples/quorix-report.timer \
            examples/sample-host/zumek.cf examples/sample-host/zumek.nd; do
  [ -f "$doc/$file" ] || { echo "the package lacks /usr/share/doc/quorix/$file"; exit 1; }
done
[ "$(dpkg-deb -f "$deb" Suggests)" = crashmail ] || { echo "the package does not suggest crashmail"; exit 1; }
# The override of lintian's fortify heuristic holds only while quorix is
# really built fortified.
# (nm's list is read whole: grep -q would stop reading it, and under
# pipefail nm's broken pipe would read as no such symbol.)
if [ "$hardened" = ON ] && command -v nm > /dev/null && ! grep -q '__[a-z]*_chk@' <<< "$(nm -D "$root/usr/bin/quorix")"; then
  echo "quorix calls no fortified function: is it built with _FORTIFY_SOURCE?"
  exit 1
fi
(cd "$scratch" && ZUMEK="$doc/examples/sample-host" "$root/usr/bin/quorix" -fsample.lst > run.out) \
  || { echo "the sample host's report run failed"; exit 1; }
grep -q 'Node Traffic Report' "$scratch/sample.lst" || { echo "the sample host's report is empty"; exit 1; }
echo "lintian: no error, warning or hardening tag on $(basename "$deb"); contents and sample host as expected"
