#!/usr/bin/env python3
"""Checks that the libraries hold no mutable state at namespace or function
scope beyond the globals ARCHITECTURE.md lists (each with why it must be one).

Usage: mutable_globals.py NM ARCHITECTURE.md LIBRARY.a...

A mutable global is a defined object in .bss, .data or thread-local storage
(read-only data, .data.rel.ro included, is not state). Compiler artefacts
(guard variables, exception personality references, sanitizer and coverage
bookkeeping) are left out. ARCHITECTURE.md lists the allowed ones under the
heading "Mutable globals" as bullets naming them in backquotes before the
bullet's first ": " (file names, with a slash, aside), each name demangled
without its parameter lists, e.g. `restore` or `font()::outlines`.
"""
import re
import subprocess
import sys

MUTABLE_SECTIONS = re.compile(r"^\.(bss|data|tbss|tdata)(\..*)?$")
ARTEFACTS = re.compile(r"^(guard variable for |DW\.ref\.|__|\.L|_GLOBAL_|typeinfo|vtable)")


def short_name(demangled):
    """Drops parameter lists and the anonymous namespace, so that a name reads
    as it is written in the code: `encode_frame(...)::after` -> `encode_frame()::after`."""
    name = demangled.replace("(anonymous namespace)::", "")
    out, depth = [], 0
    for ch in name:
        if ch == "(":
            if depth == 0:
                out.append("()")
            depth += 1
        elif ch == ")":
            depth -= 1
        elif depth == 0:
            out.append(ch)
    return "".join(out)


def library_globals(nm, library):
    text = subprocess.run([nm, "-C", "--format=sysv", "--defined-only", library],
                          check=True, capture_output=True, text=True).stdout
    found = set()
    for line in text.splitlines():
        fields = [f.strip() for f in line.split("|")]
        if len(fields) < 7 or fields[3] not in ("OBJECT", "TLS"):
            continue
        section = fields[6]
        if section.startswith(".data.rel.ro") or not MUTABLE_SECTIONS.match(section):
            continue
        if ARTEFACTS.match(fields[0]):
            continue
        found.add(short_name(fields[0]))
    return found


def listed_globals(architecture):
    """The names each bullet of the section lists before its first ": ",
    leaving out file names (those with a slash)."""
    bullets, inside = [], False
    with open(architecture, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                inside = line.strip().lstrip("#").strip().lower() == "mutable globals"
            elif inside and line.startswith("- "):
                bullets.append(line[2:].strip())
            elif inside and line.startswith("  ") and bullets:
                bullets[-1] += " " + line.strip()
    listed = set()
    for bullet in bullets:
        head = re.split(r"\): |`: ", bullet, maxsplit=1)[0]
        listed.update(name for name in re.findall(r"`([^`]+)`", head) if "/" not in name)
    return listed


def main(argv):
    nm, architecture, libraries = argv[1], argv[2], argv[3:]
    listed = listed_globals(architecture)
    found = {}
    for library in libraries:
        for name in library_globals(nm, library):
            found.setdefault(name, []).append(library.rsplit("/", 1)[-1])
    unlisted = sorted(set(found) - listed)
    for name in unlisted:
        print(f"mutable global not listed in ARCHITECTURE.md: {name} ({', '.join(found[name])})")
    for name in sorted(listed - set(found)):
        print(f"ARCHITECTURE.md lists a global no library holds any more: {name}")
    return 1 if unlisted or (listed - set(found)) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
