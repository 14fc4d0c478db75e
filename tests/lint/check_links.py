#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# check_links.py -- every relative link of README.md and docs/*.md names a file that exists, and every #anchor a heading of it.
#
# Usage: python3 tests/lint/check_links.py [SOURCE_DIR]   check the tree's documents
#        python3 tests/lint/check_links.py --self-test     check the checker on planted faults
# Anchors are matched as GitHub makes them from headings: lower case, inline
# code marks and punctuation dropped, spaces to hyphens, a repeated heading
# numbered -1, -2, ...  Links inside code (indented, fenced or between
# backquotes) are not links; links with a scheme (https:, mailto:) are not
# followed.  Exit status 0 when every link holds, 1 with one line per fault.
import os
import re
import sys
import tempfile

LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
SCHEME = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:")


def prose_lines(text):
    """(line number, line, line with its inline code blanked out) of the lines outside code blocks."""
    fenced = False
    previous_blank = True
    in_indented = False
    for number, line in enumerate(text.split("\n"), 1):
        if re.match(r"^\s*(```|~~~)", line):
            fenced = not fenced
            previous_blank = False
            continue
        blank = line.strip() == ""
        # an indented code block starts after a blank line and lasts until a line that is not indented
        if line.startswith("    ") or line.startswith("\t"):
            if previous_blank or in_indented:
                in_indented = True
        elif not blank:
            in_indented = False
        previous_blank = blank
        if fenced or in_indented:
            continue
        yield number, line, re.sub(r"(`+).*?\1", lambda m: " " * len(m.group(0)), line)


def slug(heading):
    """The anchor GitHub gives a heading's text (before numbering repeats)."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)  # a link's text only
    text = text.replace("`", "").strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


_ANCHORS = {}  # path -> its anchors, each file read once


def anchors(path):
    """Every anchor of the headings of Markdown file path."""
    cache = _ANCHORS
    if path not in cache:
        seen = {}
        found = set()
        with open(path, encoding="utf-8") as f:
            for _, line, _ in prose_lines(f.read()):
                m = HEADING.match(line)
                if not m:
                    continue
                base = slug(m.group(2))
                n = seen.get(base, 0)
                seen[base] = n + 1
                found.add(base if n == 0 else f"{base}-{n}")
        cache[path] = found
    return cache[path]


def faults_of(document):
    """One line per broken link of Markdown file document."""
    faults = []
    with open(document, encoding="utf-8") as f:
        text = f.read()
    for number, _, prose in prose_lines(text):
        for m in LINK.finditer(prose):
            target = m.group(1)
            if not target or SCHEME.match(target):
                continue
            file_part, _, anchor = target.partition("#")
            path = os.path.normpath(os.path.join(os.path.dirname(document), file_part)) if file_part else document
            where = f"{document}:{number}: {target}"
            if not os.path.exists(path):
                faults.append(f"{where}: no such file {path}")
            elif anchor:
                if not path.endswith(".md"):
                    faults.append(f"{where}: an anchor into {path}, which is no Markdown file")
                elif anchor not in anchors(path):
                    faults.append(f"{where}: {os.path.basename(path)} has no heading #{anchor}")
    return faults


def documents():
    """README.md and every docs/*.md of the tree in the working directory."""
    found = ["README.md"] + sorted(os.path.join("docs", name) for name in os.listdir("docs") if name.endswith(".md"))
    return [path for path in found if os.path.isfile(path)]


def check_tree(root):
    os.chdir(root)
    checked = documents()
    faults = [fault for document in checked for fault in faults_of(document)]
    for fault in faults:
        print(f"FAIL: {fault}")
    if not faults:
        print(f"ok: every relative link of {len(checked)} documents holds")
    return 1 if faults else 0


def self_test():
    """The checker finds planted faults and passes what GitHub would link."""
    with tempfile.TemporaryDirectory() as root:
        os.chdir(root)
        os.mkdir("docs")
        with open(os.path.join("docs", "guide.md"), "w") as f:
            f.write("# The guide\n\n## Run `run.sh` on a folder, fast!\n\n## Notes\n\n## Notes\n\n[up](../README.md#top)\n")
        with open("README.md", "w") as f:
            f.write("""# Top

Good: [a](docs/guide.md), [b](docs/guide.md#run-runsh-on-a-folder-fast), [c](#top),
[d](docs/guide.md#notes-1), ![e](docs/), [f](https://example.org/x#y).
Code is no link: `[g](missing.md)`

    [h](missing.md)

```
[i](missing.md)
```
Bad: [j](missing.md) [k](docs/guide.md#nowhere) [l](#notes)
""")
        faults = [fault for document in documents() for fault in faults_of(document)]
        os.chdir("/")
    want = ["missing.md: no such file", "guide.md#nowhere: guide.md has no heading #nowhere",
            "#notes: README.md has no heading #notes"]
    ok = len(faults) == len(want) and all(w in fault for w, fault in zip(want, faults))
    for fault in faults:
        print(f"  found: {fault}")
    print("ok: the checker finds the three planted faults and nothing else" if ok
          else f"FAIL: the checker found {len(faults)} faults, expected {len(want)}: {want}")
    return 0 if ok else 1


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    tree = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    sys.exit(check_tree(tree))
