#!/usr/bin/python3
"""Records the real show as an animated picture: writes the piece with synth,
runs player at 80x50 in a tmux server of its own (silent, through SDL's dummy
driver), captures the pane at a steady rate, draws each capture as
tmux_screenshot.py does, and writes an animated GIF (or PNG, by OUT's name)
whose frames last as long as they were on the screen.

Usage: tools/show_animation.py BIN_DIR OUT.gif [FROM [SECONDS [PER_SECOND]]]
  BIN_DIR holds synth and player (build/release/bin); the capture starts FROM
  seconds into the show (default 1) and lasts SECONDS (default 8) at
  PER_SECOND captures a second (default 20). Needs tmux, python3-pil and
  fonts-dejavu-core (scripts/setup-tests.sh installs them).
"""
import os
import subprocess
import sys
import tempfile
import time

from PIL import Image

from tmux_screenshot import render

COLS, ROWS = 80, 50


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    bin_dir, out = os.path.abspath(sys.argv[1]), sys.argv[2]
    start = float(sys.argv[3]) if len(sys.argv) > 3 else 1.0
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 8.0
    rate = float(sys.argv[5]) if len(sys.argv) > 5 else 20.0

    with tempfile.TemporaryDirectory() as work:
        subprocess.run([os.path.join(bin_dir, "synth")], cwd=work, check=True,
                       stdout=subprocess.DEVNULL)
        conf = os.path.join(work, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\n")  # all 50 rows for the pane
        socket = os.path.join(work, "tmux.socket")
        tmux = ["tmux", "-S", socket, "-f", conf]
        player = os.path.join(bin_dir, "player")
        subprocess.run(tmux + ["new-session", "-d", "-x", str(COLS), "-y", str(ROWS), "-c", work,
                               "exec env SDL_AUDIODRIVER=dummy '%s'" % player], check=True)
        captures = []
        try:
            began = time.monotonic()
            for i in range(int(seconds * rate)):
                due = began + start + i / rate
                time.sleep(max(0.0, due - time.monotonic()))
                text = subprocess.run(tmux + ["capture-pane", "-p", "-e"], capture_output=True,
                                      text=True, check=True).stdout
                captures.append((time.monotonic(), text.removesuffix("\n")))
        finally:
            subprocess.run(tmux + ["kill-server"], check=False)

    frames = [render(text, COLS).quantize(colors=64, dither=Image.Dither.NONE)
              for _, text in captures]
    times = [t for t, _ in captures]
    durations = [round(1000 * (b - a)) for a, b in zip(times, times[1:])]
    durations.append(round(1000 / rate))
    frames[0].save(out, save_all=True, append_images=frames[1:], duration=durations, loop=0,
                   optimize=True)
    print("%s: %d frames, %.1f s, %d bytes" % (out, len(frames), sum(durations) / 1000,
                                               os.path.getsize(out)))


if __name__ == "__main__":
    main()
