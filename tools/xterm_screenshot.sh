#!/usr/bin/env bash
# A screenshot of a program in a real terminal emulator: xterm (UTF-8, DejaVu
# Sans Mono) of the given size under a private Xvfb, the picture taken
# SECONDS after the start, of the xterm window alone. For the README's
# pictures of the viewer.
#
# Usage: tools/xterm_screenshot.sh COLUMNSxROWS SECONDS OUT.png COMMAND [ARG...]
#   The command runs in the current directory; SDL_AUDIODRIVER is passed on
#   (dummy: silent). Needs xvfb, xterm, imagemagick (import) and xdotool.
set -euo pipefail
size=$1 seconds=$2 out=$(realpath "$3")
shift 3
columns=${size%x*} rows=${size#*x}
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 3000x2000x24 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
trap 'kill "${term:-}" "$xvfb" 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display LANG=C.UTF-8 LC_ALL=C.UTF-8 xterm -u8 -geometry "${columns}x${rows}" \
  -fa 'DejaVu Sans Mono' -fs 10 -bg black -fg grey90 -b 0 -e "$@" &
term=$!
sleep "$seconds"
window=$(DISPLAY=$display xdotool search --pid "$term" | head -n 1)
DISPLAY=$display import -window "$window" "$out"
echo "$out: $(DISPLAY=$display xdotool getwindowgeometry "$window" | tail -n 1 | tr -s ' ')"
