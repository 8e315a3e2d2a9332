#!/usr/bin/env bash
# What a real terminal emulator pays to show the player: the CPU of xterm (or
# another emulator given by EMULATOR, e.g. "st") and of the X server over 20 s
# of the show, from 5 s in, under a private Xvfb. Run it for two players (two
# builds) and compare; both runs use the same display and window size.
#
# With --cava, side by side with cava (bench/cava_fed.sh: the same sound fed in
# real time, 60 frames a second) in a window of the same size, for each
# emulator in EMULATORS ("xterm stterm" by default): ROUNDS rounds (2 by
# default) of one run each, interleaved, and the ratio of the mean emulator
# CPU, ours to cava's.
#
# Usage: bench/emulator_cpu.sh [--cava] PLAYER [DIR]   (DIR holds plumatide.WAV; default .)
# Needs: xvfb, xterm (and the emulator named by EMULATOR; st is Debian's stterm).
set -euo pipefail
cava=0
if [[ ${1:-} == --cava ]]; then
  cava=1
  shift
fi
player=$(realpath "$1")
dir=$(realpath "${2:-.}")
fed=$(dirname "$(realpath "$0")")/cava_fed.sh
rounds=${ROUNDS:-2}
display=":$((90 + RANDOM % 100))"
hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

Xvfb "$display" -screen 0 1280x1024x24 > /dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" "${term:-}" 2>/dev/null || true' EXIT
sleep 1
cd "$dir"

# Runs a program in an 80 x 50 window of the emulator and prints, from 5 s to
# 25 s: the emulator's and the X server's CPU in % of a core.
measure() {
  local emulator=$1
  shift
  case "$emulator" in
    xterm) DISPLAY=$display xterm -geometry 80x50 -fa Monospace -fs 8 -e "$@" & ;;
    *) DISPLAY=$display "$emulator" -g 80x50 -e "$@" & ;;
  esac
  term=$!
  sleep 5
  local e0 x0 t0 e1 x1 t1
  e0=$(cpu_ticks "$term"); x0=$(cpu_ticks "$xvfb"); t0=$(date +%s.%N)
  sleep 20
  e1=$(cpu_ticks "$term"); x1=$(cpu_ticks "$xvfb"); t1=$(date +%s.%N)
  kill "$term" 2>/dev/null || true
  wait "$term" 2>/dev/null || true
  sleep 1
  awk -v e="$((e1 - e0))" -v x="$((x1 - x0))" -v t0="$t0" -v t1="$t1" -v hz="$hz" \
    'BEGIN { t = t1 - t0; printf "%.2f %.2f\n", 100 * e / hz / t, 100 * x / hz / t }'
}

if [[ $cava == 0 ]]; then
  emulator=${EMULATOR:-xterm}
  read -r e x < <(measure "$emulator" "$player")
  echo "$emulator: $e% of a core; X server: $x%"
  exit 0
fi

for emulator in ${EMULATORS:-xterm stterm}; do
  results=()
  for ((round = 1; round <= rounds; ++round)); do
    read -r e x < <(measure "$emulator" "$player")
    echo "$emulator round $round, ours: $emulator $e%, X server $x%"
    results+=("ours $e $x")
    read -r e x < <(measure "$emulator" "$fed" plumatide.WAV)
    echo "$emulator round $round, cava: $emulator $e%, X server $x%"
    results+=("cava $e $x")
  done
  printf '%s\n' "${results[@]}" | awk -v name="$emulator" '
    { e[$1] += $2; x[$1] += $3; n[$1]++ }
    END {
      for (k in n) { e[k] /= n[k]; x[k] /= n[k] }
      printf "%s, ours / cava: emulator CPU %.2f%% / %.2f%% = %.2fx (goal <= 2.5), X server %.2f%% / %.2f%% = %.2fx\n",
             name, e["ours"], e["cava"], e["ours"] / e["cava"], x["ours"], x["cava"], x["ours"] / x["cava"]
    }'
done
