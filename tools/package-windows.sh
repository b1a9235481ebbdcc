#!/usr/bin/env bash
# Packs the Windows Release build (make package-windows): quorix.exe and
# quorix-seal.exe stripped, quorix.exe sealed again after it, with the
# Windows README, the .bat example and its option file, the sample host,
# LICENSE, the changelog and the manual pages as plain text, the texts with
# CRLF line ends for Windows.
# Writes <build>/quorix-<version>-windows.zip.
#   package-windows.sh <build-windows directory>
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
release="$build/release"
# The version as CMake wrote it into the build tree from its project line.
if [ ! -f "$release/version" ]; then
  echo "package-windows: $release/version is missing: not a configured build (make package-windows makes one)" >&2
  exit 1
fi
version=$(cat "$release/version")
stage="$build/package/quorix-$version"
rm -rf "$build/package"
mkdir -p "$stage"

for program in quorix quorix-seal; do
  x86_64-w64-mingw32-strip -o "$stage/$program.exe" "$release/$program.exe"
done
# Stripping changed the bytes the seal covers.
"$build/native/quorix-seal" "$stage/quorix.exe"
# A stripped Release build is about 2.3 MB, SQLite (linked in for the
# traffic history) about 1 MB of it; an unstripped or Debug one is far more.
size=$(stat -c %s "$stage/quorix.exe")
if [ "$size" -gt $((3 * 1024 * 1024)) ]; then
  echo "package-windows: quorix.exe is $size bytes, more than 3 MB: not a stripped Release build?" >&2
  exit 1
fi
# The packed program still passes its own seal check.
if command -v wine > /dev/null; then
  got=$(WINEDEBUG=-all WINEPREFIX="$(cd "$build" && pwd)/wineprefix" wine "$stage/quorix.exe" --version | tr -d '\r')
  if [ "$got" != "quorix v.$version" ]; then
    echo "package-windows: the packed quorix.exe does not run: $got" >&2
    exit 1
  fi
fi
crlf() { sed 's/$/\r/' "$1" > "$2"; }
sed "s/@VERSION@/$version/" doc/README-windows.txt > "$build/package/README.txt"
crlf "$build/package/README.txt" "$stage/README.txt"
crlf doc/examples/nightly.bat "$stage/nightly.bat"
crlf doc/examples/nightly.opt "$stage/NIGHTLY.OPT"
# A host to try quorix on, its directories named as a DOS host names them
# (NETMAIL\, relative to the host): it posts as it stands, wherever it is
# unzipped. Written by the sample host writer built for this machine.
sample_writer="$build/native/quorix-sample-host"
if [ ! -x "$sample_writer" ]; then
  echo "package-windows: $sample_writer is missing (make package-windows builds it)" >&2
  exit 1
fi
"$sample_writer" --relative "$stage/sample-host" > /dev/null
crlf "$release/changelog" "$stage/changelog.txt"
if [ -f LICENSE ]; then
  crlf LICENSE "$stage/LICENSE.txt"
else
  echo "package-windows: no LICENSE in the tree; the package goes without it" >&2
fi
# The manual pages as text: no overstriking, no escape sequences.
for page in doc/*.1; do
  name=$(basename "$page" .1)
  groff -man -Tascii -P-cbou "$page" > "$build/package/$name.1.txt"
  crlf "$build/package/$name.1.txt" "$stage/$name.1.txt"
done

zip="quorix-$version-windows.zip"
rm -f "$build/$zip"
(cd "$build/package" && zip -q -X -r "../$zip" "quorix-$version")
# What the README of the zip promises is in it.
for entry in quorix.exe NIGHTLY.OPT nightly.bat sample-host/zumek.cf sample-host/zumek.nd sample-host/NETMAIL/ \
  sample-host/OUTBOUND/; do
  if ! unzip -l "$build/$zip" "quorix-$version/$entry" > /dev/null 2>&1; then
    echo "package-windows: the zip lacks quorix-$version/$entry" >&2
    exit 1
  fi
done
echo "$build/$zip"
unzip -l "$build/$zip"
