#!/usr/bin/env bash
# The whole show in an 80 x 50 tmux pane, as a user sees it: bytes the player
# writes to the terminal per second, and the CPU of the player and of the tmux
# server that shows it, measured from 5 s to 55 s of the show (after start-up).
# With a size and a FILE, the viewer of that file in a pane of that size
# instead (the file should last 55 s or more; plumatide.WAV as a FILE does).
#
# With --cava, side by side with cava (bench/cava_fed.sh: the same sound fed in
# real time, 60 frames a second) in a pane of the same size: ROUNDS rounds (2
# by default) of one run each, interleaved, and the ratios of the means, ours
# to cava's: bytes, tmux server CPU, player CPU.
#
# Usage: bench/show_in_tmux.sh [--cava] PLAYER [DIR [COLUMNSxROWS FILE]]
#   (DIR holds plumatide.WAV, and FILE where it is relative; default .)
# Run it for two players (say, two builds), or for the show and a FILE in a
# wide pane, to compare them under the same load.
set -euo pipefail
cava=0
if [[ ${1:-} == --cava ]]; then
  cava=1
  shift
fi
player=$(realpath "$1")
dir=$(realpath "${2:-.}")
size=${3:-80x50}
file=${4:-}
columns=${size%x*}
rows=${size#*x}
rounds=${ROUNDS:-2}
command="exec $(printf '%q' "$player")"
if [[ -n $file ]]; then command+=" $(printf '%q' "$file")"; fi
cava_command="exec $(printf '%q' "$(dirname "$(realpath "$0")")/cava_fed.sh") $(printf '%q' "${file:-plumatide.WAV}")"
hz=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
written() { awk '/^wchar/ {print $2}' "/proc/$1/io"; }

# Runs a command in a pane of its own tmux server and prints, from 5 s to
# 55 s: bytes written per second, the pane process's and the server's CPU in
# % of a core.
measure() {
  local socket="plumatide-bench-$$-$RANDOM"
  tmux -L "$socket" new-session -d -x "$columns" -y "$rows" -c "$dir" "$1"
  local server pane s0 p0 w0 t0 s1 p1 w1 t1
  server=$(tmux -L "$socket" display -p '#{pid}')
  pane=$(tmux -L "$socket" display -p '#{pane_pid}')
  sleep 5
  s0=$(cpu_ticks "$server"); p0=$(cpu_ticks "$pane"); w0=$(written "$pane"); t0=$(date +%s.%N)
  sleep 50
  s1=$(cpu_ticks "$server"); p1=$(cpu_ticks "$pane"); w1=$(written "$pane"); t1=$(date +%s.%N)
  tmux -L "$socket" kill-server 2>/dev/null || true
  awk -v s="$((s1 - s0))" -v p="$((p1 - p0))" -v w="$((w1 - w0))" -v t0="$t0" -v t1="$t1" \
    -v hz="$hz" 'BEGIN { t = t1 - t0; printf "%.1f %.2f %.2f\n", w / t / 1000, 100 * p / hz / t, 100 * s / hz / t }'
}

if [[ $cava == 0 ]]; then
  read -r bytes pane server < <(measure "$command")
  awk -v b="$bytes" -v p="$pane" -v s="$server" 'BEGIN {
    printf "bytes to the terminal: %.1f KB/s; CPU: player %.2f%%, tmux server %.2f%%, together %.2f%% of a core\n",
           b, p, s, p + s }'
  exit 0
fi

results=()
for ((round = 1; round <= rounds; ++round)); do
  read -r b p s < <(measure "$command")
  echo "round $round, ours: $b KB/s; player $p%, tmux server $s%"
  results+=("ours $b $p $s")
  read -r b p s < <(measure "$cava_command")
  echo "round $round, cava: $b KB/s; cava $p%, tmux server $s%"
  results+=("cava $b $p $s")
done
printf '%s\n' "${results[@]}" | awk '
  { b[$1] += $2; p[$1] += $3; s[$1] += $4; n[$1]++ }
  END {
    for (k in n) { b[k] /= n[k]; p[k] /= n[k]; s[k] /= n[k] }
    printf "means: ours %.1f KB/s, player %.2f%%, tmux %.2f%%; cava %.2f KB/s, cava %.2f%%, tmux %.2f%%\n",
           b["ours"], p["ours"], s["ours"], b["cava"], p["cava"], s["cava"]
    printf "ours / cava: bytes %.2fx (goal <= 5), tmux server CPU %.2fx (goal <= 2), player CPU %.2fx (goal <= 1.0), player + tmux %.2fx\n",
           b["ours"] / b["cava"], s["ours"] / s["cava"], p["ours"] / p["cava"],
           (p["ours"] + s["ours"]) / (p["cava"] + s["cava"])
  }'
