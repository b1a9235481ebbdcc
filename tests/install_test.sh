#!/usr/bin/env bash
# Installs the build into a scratch root, as `make install DESTDIR=...` and
# the Debian package do, and checks that the installed programs are
# stripped and run, that quorix keeps its seal and reports itself corrupted
# once changed, and that `make uninstall` removes every installed file.
# lintian_test.sh checks the package itself.
#   install_test.sh <build directory> <source directory>
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "$*"; exit 1; }

# The files every installation holds, below its prefix.
installed_files=(bin/quorix bin/quorix-seal share/man/man1/quorix.1.gz share/man/man1/quorix-seal.1.gz
                 share/doc/quorix/copyright share/doc/quorix/changelog.gz)

check_installed() {  # root
  local q="$1/usr/bin/quorix" seal="$1/usr/bin/quorix-seal"
  for file in "${installed_files[@]}"; do
    [ -f "$1/usr/$file" ] || fail "not installed: /usr/$file"
  done
  for binary in "$q" "$seal"; do
    ! grep -q -e '\.symtab' -e '\.debug_' <<< "$(readelf -S "$binary")" || fail "not stripped: $binary"
  done
  "$q" -h > "$scratch/usage" || fail "installed quorix -h failed"
  grep -q '^usage: quorix \[option ...\]$' "$scratch/usage" || fail "no usage text"
  [ "$("$q" --version)" = "quorix v.$(cat "$build/version")" ] || fail "installed quorix --version"
  grep -q '^usage: quorix-seal <program file>$' <<< "$("$seal" --help)" || fail "no usage line of quorix-seal"
  set +e
  "$seal" > "$scratch/out" 2> "$scratch/err"
  local code=$?
  set -e
  [ "$code" -eq 2 ] && [ ! -s "$scratch/out" ] && grep -q '^usage: quorix-seal' "$scratch/err" \
    || fail "quorix-seal without a file: exit $code, no usage on the error stream"
  grep -q 'Permission is hereby granted' <(cat "$1/usr/share/doc/quorix/copyright") || fail "no licence"
  cp "$q" "$scratch/altered"
  printf 'x' | dd of="$scratch/altered" bs=1 seek=$(( $(stat -c %s "$q") - 3 )) conv=notrunc status=none
  set +e
  "$scratch/altered" -h > /dev/null 2> "$scratch/err"
  code=$?
  set -e
  [ "$code" -eq 1 ] || fail "an altered installed binary exited $code"
  grep -q '^quorix: program file is corrupted$' "$scratch/err" || fail "no corruption line"
  # Sealed again, it runs.
  "$seal" "$scratch/altered"
  "$scratch/altered" -h > /dev/null || fail "a resealed binary does not run"
}

DESTDIR="$scratch/destdir" cmake --install "$build" --prefix /usr > /dev/null
check_installed "$scratch/destdir"
echo "make install: stripped, sealed binaries, manual pages, licence and changelog"

# make uninstall into the same root leaves no quorix file, and no file at all
# here, where nothing else was installed.
DESTDIR="$scratch/destdir" bash "$source/tools/uninstall.sh" "$build" /usr > "$scratch/removed"
grep -qx "removed $scratch/destdir/usr/bin/quorix" "$scratch/removed" || fail "make uninstall does not name what it removed"
left=$(find "$scratch/destdir" ! -type d -o -type d -name 'quorix*')
[ -z "$left" ] || fail "left after make uninstall: $left"
echo "make uninstall: every installed file removed"

if command -v cpack > /dev/null && command -v dpkg-deb > /dev/null; then
  (cd "$build" && cpack -G DEB -B "$scratch/package" > /dev/null)
  deb=$(ls "$scratch"/package/quorix_*.deb)
  dpkg-deb -x "$deb" "$scratch/root"
  check_installed "$scratch/root"
  echo "package: $(basename "$deb") installs the same working files"
else
  echo "package: skipped, cpack or dpkg-deb is missing"
fi
