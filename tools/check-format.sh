#!/usr/bin/env bash
# Checks that every C++ source of the tree is laid out as .clang-format
# says, with clang-format 14 (another version lays some lines out
# otherwise). `tools/check-format.sh --fix` rewrites the files instead.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=$(command -v clang-format-14 || true)
if [ -z "$tool" ]; then
  echo "check-format: clang-format-14 is missing (bash tools/install-deps.sh format)" >&2
  exit 1
fi
mapfile -t files < <(git ls-files '*.cc' '*.h')
if [ "${1:-}" = --fix ]; then
  "$tool" -i "${files[@]}"
  exit 0
fi
if ! report=$("$tool" --dry-run -Werror "${files[@]}" 2>&1); then
  printf '%s\n' "$report" | grep -oE '^[^ :]+:[0-9]+:[0-9]+: ' | cut -d: -f1,2 | sort -u -t: -k1,1 | sed 's/^/check-format: not laid out: /' >&2
  echo "check-format: run tools/check-format.sh --fix" >&2
  exit 1
fi
