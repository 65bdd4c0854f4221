#!/usr/bin/env python3
"""Fails when a library includes a header of a library above it.

Direction (each may use only those to its left):
platform <- model <- carddav <- app_core <- sync <- ui/common <- ui/photos <- ui/detail
<- ui/settings <- ui/main <- app
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
ORDER = ["platform", "model", "carddav", "app_core", "sync", "sync/login", "ui/common", "ui/photos",
         "ui/detail", "ui/settings", "ui/main", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def library_of(rel):
    """The library a project path (folder/file) belongs to, or None."""
    parts = pathlib.PurePosixPath(rel).parts
    if len(parts) < 2:
        return None
    if parts[0] == "ui" and len(parts) >= 3:
        return "ui/" + parts[1]
    if parts[0] == "sync" and len(parts) >= 3 and parts[1] == "login":
        return "sync/login"
    return parts[0] if parts[0] in ORDER else None


def main():
    failures = []
    for path in sorted(ROOT.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        rel = path.relative_to(ROOT).as_posix()
        if rel.startswith(("build", "tests/", "bench/", "fuzz/", ".")):
            continue
        lib = library_of(rel)
        if lib is None:
            continue
        for included in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            target = library_of(included)
            if target is not None and ORDER.index(target) > ORDER.index(lib):
                failures.append(f"{rel}: includes {included} ({target} is above {lib})")
    for line in failures:
        print(f"include direction: {line}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
