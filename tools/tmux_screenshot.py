#!/usr/bin/python3
"""Renders a tmux pane, colours included, to a PNG, as a terminal would show it.

Usage: tools/tmux_screenshot.py TARGET OUT.png
  TARGET is a tmux pane (for example "show"); needs Debian's python3-pil and
  fonts-dejavu-core (scripts/setup.sh installs both).
"""
import subprocess
import sys

from PIL import Image, ImageDraw, ImageFont

from pane_cells import shown_cells

# xterm's 16 colours, ANSI numbering (0 black, 1 red, 2 green, 3 yellow, 4 blue, ...).
PALETTE = [
    (0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205),
    (0, 205, 205), (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (92, 92, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
def render(text, cols, font_size=14, cell=(8, 16)):
    """The picture of a `capture-pane -p -e` capture of a pane COLS wide."""
    rows = shown_cells(text)
    font = ImageFont.truetype(FONT, font_size)
    cw, ch = cell
    img = Image.new("RGB", (cols * cw, len(rows) * ch), PALETTE[0])
    draw = ImageDraw.Draw(img)
    for y, row in enumerate(rows):
        for x, (c, fg, bg) in enumerate(row):
            if x >= cols:
                break
            fg = 7 if fg < 0 else fg  # the terminal's own colours: light on black
            bg = 0 if bg < 0 else bg
            draw.rectangle([x * cw, y * ch, x * cw + cw - 1, y * ch + ch - 1], fill=PALETTE[bg])
            if c != " ":
                draw.text((x * cw, y * ch), c, font=font, fill=PALETTE[fg])
    return img


def main():
    target, out = sys.argv[1], sys.argv[2]
    text = subprocess.run(["tmux", "capture-pane", "-p", "-e", "-t", target],
                          capture_output=True, text=True, check=True).stdout
    cols = int(subprocess.run(["tmux", "display", "-p", "-t", target, "#{pane_width}"],
                              capture_output=True, text=True, check=True).stdout)
    render(text, cols).save(out)


if __name__ == "__main__":
    main()
