#!/usr/bin/env bash
# The whole show in an 80 x 50 tmux pane, as a user sees it: bytes the player
# writes to the terminal per second, and the CPU of the player and of the tmux
# server that shows it, measured from 5 s to 55 s of the show (after start-up).
# With a size and a FILE, the viewer of that file in a pane of that size
# instead (the file should last 55 s or more; plumatide.WAV as a FILE does).
#
# Usage: bench/show_in_tmux.sh PLAYER [DIR [COLUMNSxROWS FILE]]
#   (DIR holds plumatide.WAV, and FILE where it is relative; default .)
# Run it for two players (say, two builds), or for the show and a FILE in a
# wide pane, to compare them under the same load.
set -euo pipefail
player=$(realpath "$1")
dir=$(realpath "${2:-.}")
size=${3:-80x50}
file=${4:-}
columns=${size%x*}
rows=${size#*x}
command="exec $(printf '%q' "$player")"
if [[ -n $file ]]; then command+=" $(printf '%q' "$file")"; fi
socket="plumatide-bench-$$"
hz=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
written() { awk '/^wchar/ {print $2}' "/proc/$1/io"; }

tmux -L "$socket" new-session -d -x "$columns" -y "$rows" -c "$dir" "$command"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true' EXIT
server=$(tmux -L "$socket" display -p '#{pid}')
pane=$(tmux -L "$socket" display -p '#{pane_pid}')
sleep 5
s0=$(cpu_ticks "$server"); p0=$(cpu_ticks "$pane"); w0=$(written "$pane"); t0=$(date +%s.%N)
sleep 50
s1=$(cpu_ticks "$server"); p1=$(cpu_ticks "$pane"); w1=$(written "$pane"); t1=$(date +%s.%N)
awk -v s="$((s1 - s0))" -v p="$((p1 - p0))" -v w="$((w1 - w0))" -v t0="$t0" -v t1="$t1" -v hz="$hz" \
  'BEGIN { t = t1 - t0;
           printf "bytes to the terminal: %.1f KB/s; CPU: player %.2f%%, tmux server %.2f%%, together %.2f%% of a core\n",
                  w / t / 1000, 100 * p / hz / t, 100 * s / hz / t, 100 * (p + s) / hz / t }'
