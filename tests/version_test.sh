#!/usr/bin/env bash
# The version the documents name is the project's: every "quorix 1.2",
# "quorix v.1.2", "quorix_1.2", "quorix-1.2" and JSON "version":"1.2" in the
# given files (the manual pages' headers, the README's examples) must be the
# version CMake's project line sets, so a new version cannot leave a stale
# one behind in a page that `man ./doc/quorix.1` shows from the tree.
#   version_test.sh <version> <file> ...
set -euo pipefail
version=$1
shift
failed=0
for file in "$@"; do
  while IFS= read -r found; do
    named=$(printf '%s\n' "$found" | grep -oE '[0-9]+(\.[0-9]+)+')
    if [ "$named" != "$version" ]; then
      echo "$file names version $named ($found), the project is $version"
      failed=1
    fi
  done < <(grep -oE 'quorix( v\.| |_|-)[0-9]+(\.[0-9]+)+|"version":"[0-9]+(\.[0-9]+)+"' "$file" || true)
done
# A manual page names its version in its header line.
for file in "$@"; do
  case $file in
    *.1) grep -q "^\.TH .* \"quorix $version\"" "$file" || { echo "$file: the .TH line does not name \"quorix $version\""; failed=1; } ;;
  esac
done
exit $failed
