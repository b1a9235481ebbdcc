#!/usr/bin/env python3
"""Lists the functions of the given C++ files that are longer than a limit
(lines from the first line of the signature to the closing brace) or take
more parameters than a limit. Exits 1 when any is found.

    tools/function_shape.py [--lines 60] [--params 6] [--allow FILE] src

The allow-list (function_shape.allow beside this script unless --allow
names another) holds qualified names, one a line, '#' starting a comment:
functions known to be over a limit and being reshaped elsewhere. They are
not listed; a name on it that is within the limits, or that no longer
exists, is listed instead, so the list never outlives its reason.
"""
import argparse
import os
import re
import sys

KEYWORDS = {"if", "for", "while", "switch", "catch", "return", "sizeof", "alignof", "decltype", "static_assert"}


def blank_literals(text):
    """Comments, strings and character literals as blanks, newlines kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            j += 1
            out.append(" " * (j - i))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def count_params(params):
    params = params.strip()
    if not params or params == "void":
        return 0
    depth, count = 0, 1
    for c in params:
        if c in "<([{":
            depth += 1
        elif c in ">)]}":
            depth -= 1
        elif c == "," and depth == 0:
            count += 1
    return count


def functions(path):
    text = blank_literals(open(path, encoding="utf-8", errors="replace").read())
    stack = []  # True for a function's body (or anything inside one)
    last_stop = 0
    for i, c in enumerate(text):
        if c == "{":
            inside = bool(stack) and stack[-1]
            head = text[last_stop:i]
            is_function = False
            if not inside:
                m = re.search(r"([~\w:]+)\s*\((.*)\)[\s\w]*(->[^{]*)?(:[^;{]*)?\s*$", head, re.S)
                if m and m.group(1).split("::")[-1] not in KEYWORDS and "=" not in head.split("(")[0]:
                    name, params = m.group(1), m.group(2)
                    first = re.search(r"([~\w:]+)\s*\(", head)
                    if first:
                        name = first.group(1)
                        depth, j = 0, first.end() - 1
                        for j in range(first.end() - 1, len(head)):
                            depth += head[j] == "("
                            depth -= head[j] == ")"
                            if depth == 0:
                                break
                        params = head[first.end():j]
                    start_offset = last_stop + len(head) - len(head.lstrip())
                    is_function = name.split("::")[-1] not in KEYWORDS
                    if is_function:
                        start_line = text.count("\n", 0, start_offset) + 1
                        stack.append((name, start_line, count_params(params)))
                        last_stop = i + 1
                        continue
            stack.append(bool(inside))
            last_stop = i + 1
        elif c == "}":
            top = stack.pop() if stack else False
            if isinstance(top, tuple):
                name, start_line, params = top
                yield name, start_line, text.count("\n", 0, i) + 1 - start_line + 1, params
            last_stop = i + 1
        elif c == ";":
            last_stop = i + 1


def read_allowed(path):
    """The qualified names of the allow-list; none when there is no file."""
    if not path or not os.path.isfile(path):
        return set()
    names = set()
    for line in open(path, encoding="utf-8"):
        name = line.split("#", 1)[0].strip()
        if name:
            names.add(name)
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lines", type=int, default=60)
    parser.add_argument("--params", type=int, default=6)
    parser.add_argument("--allow", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                        "function_shape.allow"))
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()
    allowed = read_allowed(args.allow)
    seen_allowed = set()
    files = []
    for root in args.paths:
        if os.path.isfile(root):
            files.append(root)
        for base, _, names in os.walk(root):
            files += [os.path.join(base, n) for n in sorted(names) if n.endswith((".cc", ".h"))]
    found = 0
    for path in sorted(files):
        for name, line, length, params in functions(path):
            over = length > args.lines or params > args.params
            if name in allowed and over:
                seen_allowed.add(name)
            elif over:
                print(f"{path}:{line}: {name}: {length} lines, {params} parameters")
                found += 1
    for name in sorted(allowed - seen_allowed):
        print(f"{args.allow}: {name}: allowed, but no function of that name is over a limit: "
              "take it off the list")
        found += 1
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
