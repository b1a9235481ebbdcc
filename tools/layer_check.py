#!/usr/bin/env python3
"""Checks that the modules of src/ look only down: common, then platform,
then host, then report, fido and history beside each other, then run. A file of a
module may include its own module's headers and those of the modules below
it; an include of a module above it, or of the one beside it, is listed.
Only the platform module sees the system's error numbers: elsewhere an
include of <cerrno> or <errno.h>, a use of errno or of an error number's
name (EEXIST, ENOENT, ...), or a look at Status::error() is listed too;
those callers ask the Status for its named condition (isAlreadyExists(),
isNotFound(), ...). Only the two files that talk to the system,
platform/posix_env.cc and platform/win32_env.cc, include the system's own
headers (<unistd.h>, <windows.h>, ...: any <NAME.h>); an outside
library's header is included by its one module only (<sqlite3.h>: history). Exits 1 when any is
found.

    tools/layer_check.py src
"""
import errno
import os
import re
import sys

# Each module's rank: a module may include those of a lower rank and its own.
RANKS = {"common": 0, "platform": 1, "host": 2, "report": 3, "fido": 3, "history": 3, "run": 4}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]*"', re.M)

# The module that translates the system's error numbers into named conditions.
SYSTEM_MODULE = "platform"
# The files that call the system, and the headers only they include: the
# system's, named NAME.h (the C++ library's headers have no ".h").
SYSTEM_FILES = {"platform/posix_env.cc", "platform/win32_env.cc"}
# Outside libraries' headers, and the module that alone includes each.
OUTSIDE_HEADERS = {"sqlite3.h": "history"}
SYSTEM_HEADER = re.compile(r"^\s*#\s*include\s*<([^>]+\.h)>", re.M)
ERROR_NUMBER = re.compile(r"#\s*include\s*<(?:cerrno|errno\.h)>|\berrno\b|\.error\(\)|\b(?:%s)\b"
                          % "|".join(sorted(errno.errorcode.values())))


def code_of(text):
    """The text with comments and string literals blanked, lines kept."""
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"/\*.*?\*/", lambda m: re.sub(r"[^\n]", " ", m.group(0)), text, flags=re.S)
    return re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)


def source_files(root, module):
    for folder, _, names in os.walk(os.path.join(root, module)):
        for name in sorted(names):
            if name.endswith((".cc", ".h", ".h.in")):
                yield os.path.join(folder, name)


def error_numbers(root):
    """(path, line, text) of every look at an error number outside platform."""
    for module in sorted(RANKS):
        if module == SYSTEM_MODULE:
            continue
        for path in source_files(root, module):
            code = code_of(open(path, encoding="utf-8", errors="replace").read())
            for m in ERROR_NUMBER.finditer(code):
                line = code.count("\n", 0, m.start()) + 1
                yield path, line, f"{module} looks at an error number: {m.group(0)}"


def system_headers(root):
    """(path, line, text) of every system header outside the system files."""
    for module in sorted(RANKS):
        for path in source_files(root, module):
            if os.path.relpath(path, root).replace(os.sep, "/") in SYSTEM_FILES:
                continue
            text = open(path, encoding="utf-8", errors="replace").read()
            for m in SYSTEM_HEADER.finditer(text):
                if OUTSIDE_HEADERS.get(m.group(1)) == module:
                    continue
                line = text.count("\n", 0, m.start()) + 1
                yield path, line, f"includes the system's header <{m.group(1)}>: only {', '.join(sorted(SYSTEM_FILES))} do"


def upward_includes(root):
    """(path, line, text) of every include that looks up or sideways."""
    for module in sorted(RANKS):
        for path in source_files(root, module):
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
        for path, line, what in list(upward_includes(root)) + list(error_numbers(root)) + list(system_headers(root)):
            print(f"{path}:{line}: {what}")
            found += 1
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
