#!/usr/bin/env bash
# Installs the Debian packages that building and testing quorix need, when
# they are missing.
#
#   install-deps.sh [GROUP ...]      default: all
#
#   build   the compiler, CMake and make
#   test    GoogleTest; libfaketime, which gives the end-to-end tests a fixed
#           clock; crashmail, the real tosser of the interoperability tests;
#           groff for the manual pages' lint; lintian, which checks the
#           Debian package; iconv for `make run`; python3 and jq, which
#           read the CSV and JSON data files back; chromium, which loads the
#           HTML page headless
#   fuzz    clang with its libFuzzer runtime, for the fuzz targets
#   format  clang-format 14, the one version whose layout the tree keeps
#   windows mingw-w64's C++ compiler, the GoogleTest sources (built inside the
#           cross build), wine to run the tests, zip and groff for the
#           Windows package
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
  "test libgtest-dev "
  "test faketime faketime"
  "test crashmail crashmail"
  "test groff-base groff"
  "test lintian lintian"
  "test libc-bin iconv"
  "test python3 python3"
  "test jq jq"
  "test chromium chromium"
  "fuzz clang clang++"
  "fuzz libclang-rt-14-dev "
  "format clang-format-14 clang-format-14"
  "windows g++-mingw-w64-x86-64 x86_64-w64-mingw32-g++-posix"
  "windows googletest /usr/src/googletest/CMakeLists.txt"
  "windows wine wine"
  "windows wine64 /usr/lib/wine/wine64"
  "windows zip zip"
  "windows groff-base groff"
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
[ ${#missing[@]} -eq 0 ] && exit 0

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
exit 0
