#!/usr/bin/env python3
"""Reads `tmux capture-pane -p -e` output and prints, or compares, what each
cell shows: its character and the colours it is seen in (reverse video
applied), a blank cell counting by its background alone.

Usage: pane_cells.py A.txt [B.txt]   one file: prints a summary; two: the
cells where they differ (exit 1 if any).
"""
import re
import sys

SGR = re.compile(r"\x1b\[([0-9;]*)m")


def shown_cells(text):
    """Rows of (char, fg, bg) for captured text with SGR escapes, as shown:
    reverse video applied; -1 for the terminal's own colour."""
    rows = []
    fg, bg, rev = -1, -1, False
    for line in text.split("\n"):
        row, pos = [], 0
        while pos < len(line):
            m = SGR.match(line, pos)
            if m:
                params = [int(p) if p else 0 for p in m.group(1).split(";")]
                i = 0
                while i < len(params):
                    p = params[i]
                    if p == 0:
                        fg, bg, rev = -1, -1, False
                    elif p == 7:
                        rev = True
                    elif p == 27:
                        rev = False
                    elif 30 <= p <= 37:
                        fg = p - 30
                    elif 90 <= p <= 97:
                        fg = p - 90 + 8
                    elif p == 39:
                        fg = -1
                    elif 40 <= p <= 47:
                        bg = p - 40
                    elif 100 <= p <= 107:
                        bg = p - 100 + 8
                    elif p == 49:
                        bg = -1
                    elif p in (38, 48):  # 38;5;n / 48;5;n
                        if params[i + 1] == 5:
                            if p == 38:
                                fg = params[i + 2]
                            else:
                                bg = params[i + 2]
                            i += 2
                    i += 1
                pos = m.end()
                continue
            row.append((line[pos], bg, fg) if rev else (line[pos], fg, bg))
            pos += 1
        rows.append(row)
    return rows


def cells(path):
    """What each cell shows, to compare: a blank (or a glyph in its own
    background colour) by its background alone."""
    rows = []
    for row in shown_cells(open(path, encoding="utf-8").read()):
        looks = []
        for ch, f, b in row:
            ink = ch not in " \u00a0" and f != b
            looks.append((ch, f, b) if ink else (" ", None, b))
        rows.append(looks)
    return rows


def main():
    a = cells(sys.argv[1])
    if len(sys.argv) == 2:
        lit = sum(1 for r in a for c in r if c[2] not in (-1, 0) or c[0] != " ")
        print(f"{len(a)} rows, {lit} cells showing something")
        return 0
    b = cells(sys.argv[2])
    diffs = 0
    for y in range(max(len(a), len(b))):
        ra = a[y] if y < len(a) else []
        rb = b[y] if y < len(b) else []
        for x in range(max(len(ra), len(rb))):
            ca = ra[x] if x < len(ra) else (" ", None, -1)
            cb = rb[x] if x < len(rb) else (" ", None, -1)
            if ca != cb:
                diffs += 1
                if diffs <= 10:
                    print(f"({x}, {y}): {ca} != {cb}")
    print(f"{diffs} cells differ")
    return 1 if diffs else 0


if __name__ == "__main__":
    sys.exit(main())
