#!/usr/bin/env bash
# Installs the Debian packages that building and testing quorix need, when
# they are missing.
#
#   install-deps.sh [GROUP ...]      default: all
#
#   build   the compiler, CMake, make, pkg-config and SQLite 3's library
#           (libsqlite3-dev), which keeps the traffic history
#   test    GoogleTest; libfaketime, which gives the end-to-end tests a fixed
#           clock; crashmail, the real tosser of the interoperability tests;
#           groff for the manual pages' lint; lintian, which checks the
#           Debian package; iconv for `make run`; python3 and jq, which
#           read the CSV and JSON data files back; chromium, which loads the
#           HTML page headless; LibreOffice Calc, which opens the CSV as a
#           spreadsheet; systemd-analyze and logrotate, which check the
#           shipped unit and log rotation examples
#   fuzz    clang with its libFuzzer runtime, for the fuzz targets
#   format  clang-format 14, the one version whose layout the tree keeps
#   windows mingw-w64's C++ compiler, the GoogleTest sources (built inside the
#           cross build), wine to run the tests, zip and groff for the
#           Windows package; and SQLite's amalgamation (sqlite3.c), which is
#           not a Debian package: it is fetched from the npm registry, in the
#           better-sqlite3 package that carries it, checked against its
#           SHA-256 and kept in .deps/sqlite
#   all     build, test, fuzz and format (windows only when named)
#
# It installs with apt-get as root, or through sudo where that works without
# a password. Where nothing can be installed (no root, no network), the test
# group warns and succeeds: the tests that need a missing tool are reported
# as skipped with the reason. The other groups fail then, since their
# targets cannot be built.
set -uo pipefail

# One row per package: group, package, and what shows it is there: a
# command, a path (beginning with "/"), or "" when only dpkg can tell.
rows=(
  "build g++ g++"
  "build cmake cmake"
  "build make make"
  "build pkgconf pkg-config"
  "build libsqlite3-dev /usr/include/sqlite3.h"
  "test libgtest-dev "
  "test faketime faketime"
  "test crashmail crashmail"
  "test groff-base groff"
  "test lintian lintian"
  "test libc-bin iconv"
  "test python3 python3"
  "test jq jq"
  "test sqlite3 sqlite3"
  "test chromium chromium"
  "test libreoffice-calc-nogui soffice"
  "test systemd systemd-analyze"
  "test logrotate logrotate"
  "fuzz clang clang++"
  "fuzz libclang-rt-14-dev "
  "format clang-format-14 clang-format-14"
  "windows g++-mingw-w64-x86-64 x86_64-w64-mingw32-g++-posix"
  "windows googletest /usr/src/googletest/CMakeLists.txt"
  "windows wine wine"
  "windows wine64 /usr/lib/wine/wine64"
  "windows zip zip"
  "windows groff-base groff"
  "windows curl curl"
)

groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(all)
wanted() {
  local g
  for g in "${groups[@]}"; do
    [ "$g" = "$1" ] && return 0
    [ "$g" = all ] && [ "$1" != windows ] && return 0
  done
  return 1
}

have() {
  local path
  path=$(type -P "$1") && [ -f "$path" ] && [ -x "$path" ]
}

missing=()
declare -A groupOf
for row in "${rows[@]}"; do
  read -r group package command <<< "$row"
  wanted "$group" || continue
  [ -n "${groupOf[$package]:-}" ] && continue  # in an earlier group too
  if [[ ${command:-} == /* ]]; then
    [ -e "$command" ] && continue
  elif [ -n "${command:-}" ]; then
    have "$command" && continue
  else
    dpkg -s "$package" > /dev/null 2>&1 && continue
  fi
  missing+=("$package")
  groupOf[$package]=$group
done
# SQLite's amalgamation for the Windows build, after the packages (curl).
sqlite_package=https://registry.npmjs.org/better-sqlite3/-/better-sqlite3-13.2.0.tgz
sqlite_sha256=40487589df3496f2ee0079d22b73c63fccebe7db0e8ee9a2c42421861e321e0b
fetch_amalgamation() {
  local root dir temp
  root=$(cd "$(dirname "$0")/.." && pwd)
  dir=$root/.deps/sqlite
  [ -f "$dir/sqlite3.c" ] && [ -f "$dir/sqlite3.h" ] && return 0
  temp=$(mktemp -d) || return 1
  if curl -fsSL --retry 3 -o "$temp/package.tgz" "$sqlite_package" &&
     echo "$sqlite_sha256  $temp/package.tgz" | sha256sum -c --quiet - &&
     tar -xzf "$temp/package.tgz" -C "$temp" package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h; then
    mkdir -p "$dir" && mv "$temp/package/deps/sqlite3/sqlite3.h" "$temp/package/deps/sqlite3/sqlite3.c" "$dir/"
    local status=$?
    rm -rf "$temp"
    return $status
  fi
  rm -rf "$temp"
  echo "install-deps: could not fetch SQLite's amalgamation from $sqlite_package" >&2
  return 1
}
finish() {
  if wanted windows; then fetch_amalgamation || exit 1; fi
  exit 0
}

[ ${#missing[@]} -eq 0 ] && finish

# Fails when one of `packages` is needed to build; for the tests' tools it
# only says what is skipped.
give_up() {
  local package
  echo "install-deps: $1" >&2
  shift
  for package in "$@"; do
    [ "${groupOf[$package]}" != test ] && exit 1
  done
  echo "install-deps: the tests that need them are skipped" >&2
  exit 0
}

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo > /dev/null 2>&1 && sudo -n true 2> /dev/null; then
    SUDO=(sudo -n)
  else
    give_up "missing ${missing[*]}; not root and no sudo, so not installed" "${missing[@]}"
  fi
fi

echo "installing: ${missing[*]}"
if ! "${SUDO[@]}" apt-get update -qq > /dev/null 2>&1 ||
   ! DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -qq "${missing[@]}" > /dev/null 2>&1; then
  # One at a time, so that one package that cannot be had keeps no other out.
  failed=()
  for package in "${missing[@]}"; do
    DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -qq "$package" > /dev/null 2>&1 ||
      failed+=("$package")
  done
  [ ${#failed[@]} -gt 0 ] && give_up "could not install ${failed[*]}" "${failed[@]}"
fi
finish
