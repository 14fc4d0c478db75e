#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# check_function_length.py -- no function of the shipped code, the tools or the benchmarks is longer than a screen.
#
# A function's body runs from a "{" alone at the start of a line to the
# next "}" alone at the start of a line, as the house style writes every
# function; its length is the lines between them.  Tests are left out:
# their tables of cases are long by design.
import os
import sys

LIMIT = 40
FOLDERS = ["app", "terrain", "render", "math", "common", "image_files", "sample", "importer", "platform",
           "harness", "film", "bench", "docs/generate"]


def long_functions(path):
    """(first line, length, signature) of each function in path over LIMIT lines"""
    lines = open(path, encoding="utf-8", errors="replace").read().split("\n")
    found, i = [], 0
    while i < len(lines):
        if lines[i] == "{":
            end = i + 1
            while end < len(lines) and lines[end] != "}":
                end += 1
            if end - i - 1 > LIMIT:
                start = i - 1
                while start > 0 and lines[start].startswith(" "):
                    start -= 1
                found.append((start + 1, end - i - 1, lines[start].strip()))
            i = end
        i += 1
    return found


def self_test():
    """a planted long function is found, a short one is not"""
    import tempfile
    with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as f:
        f.write("int short_one()\n{\n    return 1;\n}\n\nint long_one(int a,\n             int b)\n{\n")
        f.write("    a++;\n" * (LIMIT + 1) + "    return a + b;\n}\n")
    found = long_functions(f.name)
    os.unlink(f.name)
    assert [(line, signature) for line, _, signature in found] == [(6, "int long_one(int a,")], found
    print("ok: the check finds a planted long function and only it")


def main():
    if sys.argv[1:] == ["--self-test"]:
        self_test()
        return 0
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    bad = 0
    for folder in FOLDERS:
        for directory, _, names in sorted(os.walk(os.path.join(root, folder))):
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(directory, name)
                    for line, length, signature in long_functions(path):
                        print(f"{os.path.relpath(path, root)}:{line}: {length} lines (at most {LIMIT}): {signature}")
                        bad += 1
    if bad:
        print(f"{bad} functions longer than {LIMIT} lines: split them by step")
        return 1
    print(f"ok: no function longer than {LIMIT} lines")
    return 0


if __name__ == "__main__":
    sys.exit(main())
