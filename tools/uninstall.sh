#!/usr/bin/env bash
# make uninstall: removes what `make install` puts under DESTDIR and PREFIX.
# The build is installed once more into a scratch root; every file found
# there is removed from the real root, and then quorix's own directories
# (its documentation directory), when they are empty. Other programs'
# files and the shared directories (bin, man1) are left alone.
#   DESTDIR=... bash tools/uninstall.sh <build directory> <prefix>
set -euo pipefail
build=$1
prefix=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" > /dev/null
root=${DESTDIR:-}
(cd "$stage" && find . ! -type d -print0) | while IFS= read -r -d '' file; do
  rm -f -- "$root${file#.}"
done
(cd "$stage" && find . -depth -type d -name 'quorix*' -print0) | while IFS= read -r -d '' dir; do
  rmdir --ignore-fail-on-non-empty -- "$root${dir#.}" 2> /dev/null || true
done
