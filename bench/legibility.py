#!/usr/bin/python3
"""Whether the sentence synth writes reads back from the viewer's picture.

Runs `player plumatide.WAV` (the file, default options) in a tmux pane of the
given size, captures the pane every 0.5 s while the text scrolls through,
stitches the columns that scrolled in between captures into one long picture,
reads it with tesseract in six renderings (two measures of how light a colour
shows, three sizes) and prints the score, the median of theirs. A score is
1 - the character error rate (edit distance / the sentence's length) of what
tesseract read against the sentence, case kept, runs of white space as one
space, the sentence's two symbols that are no letters (a middle dot and a
pen) left out of it. It also says how much of the pane the picture fills:
the first and last picture row and column that ever lit.

Usage: bench/legibility.py PLAYER SYNTH [COLUMNSxROWS] [--keep DIR] [-- OPTION...]
  (default 80x24; --keep writes the captures, the stitched picture and what
  tesseract read into DIR; what follows -- goes to the player before the
  file's name). Sound goes to SDL's dummy driver.
"""
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from PIL import Image  # noqa: E402

from pane_cells import shown_cells  # noqa: E402
from tmux_screenshot import PALETTE  # noqa: E402

SENTENCE = ("Hello viewer, see a plume of sound \u00b7 each stroke in this text is one sine "
            "sweep, and your terminal reads it in colours \u2712")
CAPTURE_EVERY = 0.5  # s
COLUMNS_PER_SECOND = 50  # the viewer's default speed
UPPER, LOWER, FULL = "\u2580", "\u2584", "\u2588"


def normalised(text):
    return re.sub(r"\s+", " ", text).strip()


def reference():
    return normalised(SENTENCE.replace("\u00b7", " ").replace("\u2712", " "))


def edit_distance(a, b):
    row = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        prev, row[0] = row[0], i
        for j, cb in enumerate(b, 1):
            prev, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, prev + (ca != cb))
    return row[-1]


def score(read):
    ref = reference()
    return max(0.0, 1.0 - edit_distance(normalised(read), ref) / len(ref))


def picture_rows(text, picture_cell_rows):
    """The capture's picture as rows of colours (two a cell where the cells
    hold half blocks), the status line left out."""
    cells = shown_cells(text)[:picture_cell_rows]
    halves = any(ch in (UPPER, LOWER) for row in cells for ch, _, _ in row)
    rows = []
    for row in cells:
        upper, lower = [], []
        for ch, fg, bg in row:
            fg, bg = max(fg, 0), max(bg, 0)
            top, bottom = bg, bg
            if ch == UPPER:
                top = fg
            elif ch == LOWER:
                bottom = fg
            elif ch == FULL:
                top = bottom = fg
            upper.append(top)
            lower.append(bottom)
        rows.extend([upper, lower] if halves else [upper])
    return rows


def columns_of(rows, width):
    return [tuple(r[x] if x < len(r) else 0 for r in rows) for x in range(width)]


def shift_between(old, new, expected):
    """How many columns scrolled in from old to new: the shift whose overlap
    matches best within 15 columns of the clock's guess, the nearest among
    equals."""
    width = len(new)
    best = None
    for s in range(max(0, expected - 15), min(width, expected + 16)):
        overlap = width - s
        if overlap < width // 4:
            break
        lit = sum(1 for x in range(overlap) if any(old[x + s]))
        if lit == 0:
            continue  # a dark overlap says nothing
        misses = sum(1 for x in range(overlap) if old[x + s] != new[x])
        key = (misses / overlap, abs(s - expected))
        if best is None or key < best[0]:
            best = (key, s)
    if best is None or best[0][0] > 0.05:
        return expected  # nothing to match (silence): trust the clock
    return best[1]


def stitched(captures):
    """captures: (time, columns). The sound's columns, oldest first."""
    whole = list(captures[0][1])
    for (t0, old), (t1, new) in zip(captures, captures[1:]):
        expected = round((t1 - t0) * COLUMNS_PER_SECOND)
        s = min(shift_between(old, new, expected), len(new))
        whole.extend(new[len(new) - s:])
    return whole


# How light a cell colour shows on black: Rec. 601 luma, and the brightest
# channel (which counts the blue and red stripes of the show's look as the
# eye on a dark screen does more than luma).
LIGHTNESS = {
    "luma": lambda r, g, b: 0.299 * r + 0.587 * g + 0.114 * b,
    "brightest": lambda r, g, b: max(r, g, b),
}
SCALES = (3, 4, 6)  # pixels a picture row and column


def image_of(columns, lightness, scale):
    """Black on white: a cell colour's lightness, inverted, each picture row
    and column `scale` pixels."""
    height = len(columns[0]) if columns else 0
    ink = [255 - int(lightness(r, g, b)) for r, g, b in PALETTE]
    img = Image.new("L", (len(columns), height), 255)
    img.putdata([ink[c[y] % 16] for y in range(height) for c in columns])
    img = img.resize((img.width * scale, img.height * scale), Image.NEAREST)
    framed = Image.new("L", (img.width + 80, img.height + 80), 255)
    framed.paste(img, (40, 40))
    return framed


def reads(columns, work):
    """What tesseract reads in each rendering of the stitched columns, by
    rendering's name. One read of one rendering varies by up to 0.08 in score
    with a column more or less: the median of six steadies the measure."""
    out = {}
    for name, lightness in LIGHTNESS.items():
        for scale in SCALES:
            path = os.path.join(work, f"stitched-{name}-{scale}.png")
            image_of(columns, lightness, scale).save(path)
            out[f"{name} x{scale}"] = subprocess.run(
                ["tesseract", path, "-", "--psm", "7"], capture_output=True, text=True).stdout
    return out


def run(player, synth, columns, rows, keep, options):
    work = tempfile.mkdtemp(prefix="legibility-")
    socket = f"plumatide-ocr-{os.getpid()}"
    tmux = ["tmux", "-u", "-L", socket]
    try:
        subprocess.run([synth], cwd=work, check=True, stdout=subprocess.DEVNULL)
        command = (f"exec env SDL_AUDIODRIVER=dummy LANG=C.UTF-8 LC_ALL=C.UTF-8 "
                   f"{shlex.quote(player)} {' '.join(shlex.quote(o) for o in options)} plumatide.WAV")
        subprocess.run(tmux + ["new-session", "-d", "-x", str(columns), "-y", str(rows), "-c",
                               work, command], check=True)
        subprocess.run(tmux + ["set", "-g", "remain-on-exit", "off"], check=False)
        captures, texts = [], []
        start = time.monotonic()
        lit_rows, lit_columns = set(), set()
        while time.monotonic() - start < 75:
            t = time.monotonic()
            got = subprocess.run(tmux + ["capture-pane", "-p", "-e", "-t", "0"],
                                 capture_output=True, text=True)
            if got.returncode != 0:
                break  # the show ended and took the session with it
            rows_of_picture = picture_rows(got.stdout, rows - 1)
            for y, r in enumerate(rows_of_picture):
                for x, c in enumerate(r):
                    if c:
                        lit_rows.add(y)
                        lit_columns.add(x)
            captures.append((t, columns_of(rows_of_picture, columns)))
            texts.append(got.stdout)
            time.sleep(max(0.0, CAPTURE_EVERY - (time.monotonic() - t)))
        picture_height = max((len(c[0]) for _, c in captures if c), default=0)
        captures = [(t, c) for t, c in captures if c and len(c[0]) == picture_height]
        whole = stitched(captures)
        read = reads(whole, work)
        if keep:
            os.makedirs(keep, exist_ok=True)
            for name in os.listdir(work):
                if name.endswith(".png"):
                    shutil.copy(os.path.join(work, name), keep)
            for i, text in enumerate(texts):
                with open(os.path.join(keep, f"capture-{i:03d}.txt"), "w") as f:
                    f.write(text)
            with open(os.path.join(keep, "read.txt"), "w") as f:
                f.writelines(f"{k}: {normalised(v)}\n" for k, v in read.items())
        print(f"{columns}x{rows}: {len(captures)} captures, {len(whole)} columns stitched "
              f"({len(whole) / COLUMNS_PER_SECOND:.1f} s of sound)")
        print(f"picture: {picture_height} rows; lit at some time: columns "
              f"{min(lit_columns, default=-1)} to {max(lit_columns, default=-1)} of 0 to {columns - 1}, "
              f"rows {min(lit_rows, default=-1)} to {max(lit_rows, default=-1)} of 0 to "
              f"{picture_height - 1} ({len(lit_rows)} rows)")
        scores = {k: score(v) for k, v in read.items()}
        ranked = sorted(scores, key=scores.get)
        print(f"sentence: {reference()}")
        for k in ranked:
            print(f"  {scores[k]:.3f} {k:>14}: {normalised(read[k])}")
        median = statistics.median(scores.values())
        print(f"score (1 - character error rate, the median of {len(scores)} renderings): "
              f"{median:.3f} (from {scores[ranked[0]]:.3f} to {scores[ranked[-1]]:.3f})")
    finally:
        subprocess.run(tmux + ["kill-server"], stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)


def main():
    args = sys.argv[1:]
    options = []
    if "--" in args:
        i = args.index("--")
        args, options = args[:i], args[i + 1:]
    keep = None
    if "--keep" in args:
        i = args.index("--keep")
        keep = os.path.abspath(args[i + 1])
        del args[i:i + 2]
    if len(args) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    size = args[2] if len(args) == 3 else "80x24"
    columns, rows = (int(v) for v in size.split("x"))
    run(os.path.abspath(args[0]), os.path.abspath(args[1]), columns, rows, keep, options)
    return 0


if __name__ == "__main__":
    sys.exit(main())
