#!/usr/bin/env bash
# What a real terminal emulator pays to show the player: the CPU of xterm (or
# another emulator given by EMULATOR, e.g. "st") and of the X server over 20 s
# of the show, from 5 s in, under a private Xvfb. Run it for two players (two
# builds) and compare; both runs use the same display and window size.
#
# Usage: bench/emulator_cpu.sh PLAYER [DIR]   (DIR holds plumatide.WAV; default .)
# Needs: xvfb, xterm (and the emulator named by EMULATOR).
set -euo pipefail
player=$(realpath "$1")
dir=$(realpath "${2:-.}")
emulator=${EMULATOR:-xterm}
display=":$((90 + RANDOM % 100))"
hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

Xvfb "$display" -screen 0 1280x1024x24 > /dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" "${term:-}" 2>/dev/null || true' EXIT
sleep 1
cd "$dir"
case "$emulator" in
  xterm) DISPLAY=$display xterm -geometry 80x50 -fa Monospace -fs 8 -e "$player" & ;;
  *) DISPLAY=$display "$emulator" -g 80x50 -e "$player" & ;;
esac
term=$!
sleep 5
e0=$(cpu_ticks "$term"); x0=$(cpu_ticks "$xvfb"); t0=$(date +%s.%N)
sleep 20
e1=$(cpu_ticks "$term"); x1=$(cpu_ticks "$xvfb"); t1=$(date +%s.%N)
awk -v e="$((e1 - e0))" -v x="$((x1 - x0))" -v t0="$t0" -v t1="$t1" -v hz="$hz" -v name="$emulator" \
  'BEGIN { t = t1 - t0;
           printf "%s: %.1f%% of a core; X server: %.1f%%\n", name, 100 * e / hz / t, 100 * x / hz / t }'
