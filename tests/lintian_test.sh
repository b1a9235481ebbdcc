#!/usr/bin/env bash
# Builds the Debian package and has lintian check it: an error or a warning
# fails; the informational tags are shown only. Skipped (exit 77, with the
# reason) when lintian or the packaging tools are not installed.
#   lintian_test.sh <build directory>
set -euo pipefail
build=$1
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
echo "lintian: no error and no warning on $(basename "$deb")"
