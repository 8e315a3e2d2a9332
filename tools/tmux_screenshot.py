#!/usr/bin/python3
"""Renders a tmux pane, colours included, to a PNG, as a terminal would show it.

Usage: tools/tmux_screenshot.py TARGET OUT.png
  TARGET is a tmux pane (for example "show"); needs Debian's python3-pil and
  fonts-dejavu-core (scripts/setup.sh installs both).
"""
import re
import subprocess
import sys

from PIL import Image, ImageDraw, ImageFont

# xterm's 16 colours, ANSI numbering (0 black, 1 red, 2 green, 3 yellow, 4 blue, ...).
PALETTE = [
    (0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205),
    (0, 205, 205), (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (92, 92, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
SGR = re.compile(r"\x1b\[([0-9;]*)m")


def cells(line):
    """Yields (char, fg, bg) for one captured line with SGR escapes, as shown
    (reverse video swaps the colours)."""
    fg, bg, rev = 7, 0, False
    pos = 0
    for m in SGR.finditer(line):
        for ch in line[pos:m.start()]:
            yield (ch, bg, fg) if rev else (ch, fg, bg)
        codes = [int(c) if c else 0 for c in m.group(1).split(";")]
        for c in codes:
            if c == 0:
                fg, bg, rev = 7, 0, False
            elif c == 7:
                rev = True
            elif c == 27:
                rev = False
            elif 30 <= c <= 37:
                fg = c - 30
            elif 90 <= c <= 97:
                fg = c - 90 + 8
            elif 40 <= c <= 47:
                bg = c - 40
            elif 100 <= c <= 107:
                bg = c - 100 + 8
            elif c == 39:
                fg = 7
            elif c == 49:
                bg = 0
        pos = m.end()
    for ch in line[pos:]:
        yield (ch, bg, fg) if rev else (ch, fg, bg)


def main():
    target, out = sys.argv[1], sys.argv[2]
    text = subprocess.run(["tmux", "capture-pane", "-p", "-e", "-t", target],
                          capture_output=True, text=True, check=True).stdout
    lines = text.split("\n")
    font = ImageFont.truetype(FONT, 14)
    cw, ch = 8, 16
    cols = int(subprocess.run(["tmux", "display", "-p", "-t", target, "#{pane_width}"],
                              capture_output=True, text=True, check=True).stdout)
    img = Image.new("RGB", (cols * cw, len(lines) * ch), PALETTE[0])
    draw = ImageDraw.Draw(img)
    for y, line in enumerate(lines):
        for x, (c, fg, bg) in enumerate(cells(line)):
            if x >= cols:
                break
            draw.rectangle([x * cw, y * ch, x * cw + cw - 1, y * ch + ch - 1], fill=PALETTE[bg])
            if c != " ":
                draw.text((x * cw, y * ch), c, font=font, fill=PALETTE[fg])
    img.save(out)


if __name__ == "__main__":
    main()
