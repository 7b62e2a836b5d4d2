#!/usr/bin/env python3
"""Checks that every #include "folder/..." of a library under src/ points down the layers:
a folder may include itself and the folders it builds on, never one above it.

Usage: tools/check-layers.py   (exit 1 and one line per offending include)
"""

import pathlib
import re
import sys

# Each folder and what it builds on directly; the closure is taken below.
BUILDS_ON = {
    "foundation": [],
    "session": ["foundation"],
    "shell": ["session"],
    "pictures": ["foundation"],
    "catalogue/inputcode": [],
    "catalogue": ["shell", "catalogue/inputcode"],
    "netcat": ["foundation"],
    "readers/cards": ["foundation", "rfid"],
    "readers": ["catalogue", "pictures", "readers/cards"],
    "circulation": ["catalogue", "pictures", "readers/cards"],
    "catalogue/books": ["catalogue", "pictures", "netcat"],
    "import": ["catalogue/books", "readers", "netcat"],
    "printing": ["catalogue", "pictures"],
    "finder": ["foundation"],
    "rfid": [],
}
TOP = {"admin", "app"}  # the executables may use every library


def closure(folder):
    seen, todo = set(), [folder]
    while todo:
        current = todo.pop()
        if current not in seen:
            seen.add(current)
            todo.extend(BUILDS_ON.get(current, []))
    return seen


def folder_of(path, src):
    parts = path.relative_to(src).parts[:-1]
    for depth in (2, 1):
        name = "/".join(parts[:depth])
        if name in BUILDS_ON or name in TOP:
            return name
    return None


def main():
    src = pathlib.Path(__file__).resolve().parent.parent / "src"
    include = re.compile(r'^\s*#\s*include\s+"([a-z]+(?:/[a-z]+)?)/[^/"]+"', re.M)
    bad = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        folder = folder_of(path, src)
        if folder is None or folder in TOP:
            continue
        allowed = closure(folder)
        for target in include.findall(path.read_text(encoding="utf-8", errors="replace")):
            if target not in BUILDS_ON and target.split("/")[0] in BUILDS_ON:
                target = target.split("/")[0]
            if target in BUILDS_ON and target not in allowed:
                bad.append(f"{path.relative_to(src.parent)}: {folder} includes {target}")
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
