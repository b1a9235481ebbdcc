#!/usr/bin/env python3
"""Checks that the modules of src/ look only down: common, then platform,
then host, then report and fido beside each other, then run. A file of a
module may include its own module's headers and those of the modules below
it; an include of a module above it, or of the one beside it, is listed.
Exits 1 when any is found.

    tools/layer_check.py src
"""
import os
import re
import sys

# Each module's rank: a module may include those of a lower rank and its own.
RANKS = {"common": 0, "platform": 1, "host": 2, "report": 3, "fido": 3, "run": 4}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]*"', re.M)


def upward_includes(root):
    """(path, line, text) of every include that looks up or sideways."""
    for module in sorted(RANKS):
        base = os.path.join(root, module)
        for folder, _, names in os.walk(base):
            for name in sorted(names):
                if not name.endswith((".cc", ".h", ".h.in")):
                    continue
                path = os.path.join(folder, name)
                text = open(path, encoding="utf-8", errors="replace").read()
                for m in INCLUDE.finditer(text):
                    target = m.group(1)
                    if target in RANKS and target != module and RANKS[target] >= RANKS[module]:
                        line = text.count("\n", 0, m.start()) + 1
                        yield path, line, f'{module} includes {target}: "{m.group(0).split(chr(34))[1]}"'


def main():
    roots = sys.argv[1:] or ["src"]
    found = 0
    for root in roots:
        present = [m for m in RANKS if os.path.isdir(os.path.join(root, m))]
        if not present:
            print(f"{root}: no module of {', '.join(sorted(RANKS))} there")
            return 2
        for path, line, what in upward_includes(root):
            print(f"{path}:{line}: {what}")
            found += 1
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
