#!/usr/bin/env bash
# Installs the build into a scratch root, as `make install DESTDIR=...` and
# the Debian package do, and checks that the installed program runs, keeps
# its seal, and reports itself corrupted once changed.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

check_installed() {  # root
  local q="$1/usr/bin/quorix"
  "$q" -h > "$scratch/usage" || { echo "installed quorix -h failed"; exit 1; }
  grep -q '^usage: quorix \[option ...\]$' "$scratch/usage" || { echo "no usage text"; exit 1; }
  [ -f "$1/usr/share/man/man1/quorix.1.gz" ] || { echo "no manual page"; exit 1; }
  [ -x "$1/usr/bin/quorix-seal" ] || { echo "no sealing tool"; exit 1; }
  cp "$q" "$scratch/altered"
  printf 'x' | dd of="$scratch/altered" bs=1 seek=$(( $(stat -c %s "$q") - 3 )) conv=notrunc status=none
  set +e
  "$scratch/altered" -h > /dev/null 2> "$scratch/err"
  local code=$?
  set -e
  [ "$code" -eq 1 ] || { echo "an altered installed binary exited $code"; exit 1; }
  grep -q '^quorix: program file is corrupted$' "$scratch/err" || { echo "no corruption line"; exit 1; }
  # Sealed again, it runs.
  "$1/usr/bin/quorix-seal" "$scratch/altered"
  "$scratch/altered" -h > /dev/null || { echo "a resealed binary does not run"; exit 1; }
}

DESTDIR="$scratch/destdir" cmake --install "$build" --prefix /usr > /dev/null
check_installed "$scratch/destdir"
echo "make install: sealed binary, sealing tool and manual page work"

if command -v cpack > /dev/null && command -v dpkg-deb > /dev/null; then
  (cd "$build" && cpack -G DEB -B "$scratch/package" > /dev/null)
  deb=$(ls "$scratch"/package/quorix_*.deb)
  dpkg-deb -x "$deb" "$scratch/root"
  check_installed "$scratch/root"
  echo "package: $(basename "$deb") installs the same working files"
fi
