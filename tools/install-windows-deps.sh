#!/usr/bin/env bash
# Installs the Debian packages that the Windows build and its tests need,
# when they are missing: mingw-w64's C++ compiler, the GoogleTest sources
# (built inside the cross build), wine to run the tests, zip and groff for
# the Windows package, and CMake with make.
set -euo pipefail

packages=(g++-mingw-w64-x86-64 googletest wine wine64 zip groff-base cmake make g++)
probes=(x86_64-w64-mingw32-g++-posix /usr/src/googletest/CMakeLists.txt wine /usr/lib/wine/wine64 zip groff cmake make g++)
missing=()
for i in "${!packages[@]}"; do
  probe=${probes[$i]}
  if [[ $probe == /* ]]; then
    [ -e "$probe" ] || missing+=("${packages[$i]}")
  else
    command -v "$probe" >/dev/null 2>&1 || missing+=("${packages[$i]}")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
