#!/usr/bin/env bash
# cava (a terminal spectrum visualizer) fed a sound file in real time, to
# measure the player against: it reads 16-bit stereo at 44100 Hz from a named
# pipe (cava's fifo input), which sox and a small pacer fill at the sound's own
# speed; cava draws at 60 frames a second with its ncurses output, bars filling
# the terminal. Runs in the terminal it is started in; the pane or window's
# process becomes cava itself (exec), the feeder runs beside it.
#
# Usage: bench/cava_fed.sh FILE   (needs cava and sox; see bench/setup.sh)
set -euo pipefail
file=$(realpath "$1")
work=$(mktemp -d)
fifo=$work/fifo
mkfifo "$fifo"
cat > "$work/config" <<CONFIG
[general]
framerate = 60
[input]
method = fifo
source = $fifo
sample_rate = 44100
sample_bits = 16
[output]
method = ncurses
CONFIG
# The feeder: 10 ms of sound at a time, each when its time has come.
(sox "$file" -t raw -r 44100 -e signed -b 16 -c 2 - 2>/dev/null |
  /usr/bin/python3 -c '
import sys, time
out = open(sys.argv[1], "wb", buffering=0)
chunk, start, n = 1764, time.monotonic(), 0
while True:
    data = sys.stdin.buffer.read(chunk)
    if not data:
        break
    out.write(data)
    n += 1
    delay = start + n * 0.01 - time.monotonic()
    if delay > 0:
        time.sleep(delay)
' "$fifo"; rm -rf "$work") &
exec cava -p "$work/config"
