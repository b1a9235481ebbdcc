#!/usr/bin/env bash
# make uninstall: removes what `make install` puts under DESTDIR and PREFIX,
# naming each file it removes; builds nothing. The release build is
# installed once more into a scratch root (an install copies, it does not
# build); every file found there is removed from the real root, and then
# quorix's own directories (its documentation directory and the examples
# in it), when they are empty. Other programs' files and the shared
# directories (bin, man1) are left alone.
#   DESTDIR=... bash tools/uninstall.sh <build directory> <prefix>
set -euo pipefail
build=$1
prefix=$2
if [ ! -f "$build/cmake_install.cmake" ] || [ ! -x "$build/quorix" ]; then
  echo "uninstall: $build holds no release build, so what make install put there is not known;" >&2
  echo "uninstall: run make release (or make install) first, with the same PREFIX" >&2
  exit 1
fi
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" > /dev/null
root=${DESTDIR:-}
removed=0
while IFS= read -r -d '' file; do
  target="$root${file#.}"
  if [ -e "$target" ] || [ -L "$target" ]; then
    rm -f -- "$target"
    echo "removed $target"
    removed=$((removed + 1))
  fi
done < <(cd "$stage" && find . ! -type d -print0)
while IFS= read -r -d '' dir; do
  target="$root${dir#.}"
  if [ -d "$target" ] && rmdir -- "$target" 2> /dev/null; then echo "removed $target/"; fi
done < <(cd "$stage" && find . -depth -type d -path '*/quorix*' -print0)
[ "$removed" -gt 0 ] || echo "uninstall: nothing of quorix was installed under $root$prefix"
