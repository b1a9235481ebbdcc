#!/usr/bin/env bash
# Installs the Debian packages that building and testing quorix need, when
# they are missing: the compiler and CMake, GoogleTest, iconv for `make run`,
# libfaketime, which gives the end-to-end tests a fixed clock, and crashmail,
# the real tosser of the interoperability tests, and clang with its libFuzzer
# runtime for the fuzz targets.
set -euo pipefail

packages=(g++ cmake make libgtest-dev faketime libc-bin crashmail clang libclang-rt-14-dev)
commands=(g++ cmake make "" faketime iconv crashmail clang++ "")
missing=()
for i in "${!packages[@]}"; do
  pkg=${packages[$i]}
  cmd=${commands[$i]}
  if [ -n "$cmd" ]; then
    command -v "$cmd" >/dev/null 2>&1 || missing+=("$pkg")
  else
    dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
