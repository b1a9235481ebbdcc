#!/usr/bin/env bash
# Packs the Windows build (make package-windows): the sealed quorix.exe and
# quorix-seal.exe as built, byte for byte, with README, LICENSE and the
# manual pages as plain text, the texts with CRLF line ends for Windows.
# Writes <build>/quorix-<version>-windows.zip.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
version=$(sed -n 's/^project(quorix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage="$build/package/quorix-$version"
rm -rf "$build/package"
mkdir -p "$stage"

cp "$build/quorix.exe" "$build/quorix-seal.exe" "$stage/"
crlf() { sed 's/$/\r/' "$1" > "$2"; }
crlf README.md "$stage/README.txt"
if [ -f LICENSE ]; then
  crlf LICENSE "$stage/LICENSE.txt"
else
  echo "package-windows: no LICENSE in the tree; the package goes without it" >&2
fi
# The manual pages as text: no overstriking, no escape sequences.
for page in doc/*.1; do
  name=$(basename "$page" .1)
  groff -man -Tascii -P-cbou "$page" > "$build/package/$name.txt"
  crlf "$build/package/$name.txt" "$stage/$name.txt"
done

zip="quorix-$version-windows.zip"
rm -f "$build/$zip"
(cd "$build/package" && zip -q -X -r "../$zip" "quorix-$version")
echo "$build/$zip"
unzip -l "$build/$zip"
