#!/usr/bin/env bash
# The player's peak memory (VmHWM: the most resident memory it has had), as a
# user runs it in a tmux pane: for the piece (60 s, no arguments, 80 x 50) and
# for a 30-minute file of one's own in a pane of each size given (default
# 80x50). The peak is sampled as the show goes on, so a figure that grows
# with the sound shows as a rising row.
#
# Usage: bench/peak_rss.sh PLAYER SYNTH [SECONDS [COLUMNSxROWS...]]
#   (default: 20 s of each show)
set -euo pipefail
player=$(realpath "$1")
synth=$(realpath "$2")
seconds=${3:-20}
sizes=("${@:4}")
if ((${#sizes[@]} == 0)); then sizes=(80x50); fi
work=$(mktemp -d)
socket="plumatide-rss-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

(cd "$work" && "$synth" > /dev/null)
# 30 minutes: the piece 30 times over, as one 16-bit mono WAV (159 MB).
sox $(for _ in $(seq 30); do echo "$work/plumatide.WAV"; done) "$work/long.wav"

peak_kib() { awk '/^VmHWM/ {print $2}' "/proc/$1/status"; }

show() {  # label, size, then the player's arguments
  local label=$1 size=$2
  shift 2
  tmux -L "$socket" new-session -d -x "${size%x*}" -y "${size#*x}" -c "$work" "exec '$player' $*"
  local pane
  pane=$(tmux -L "$socket" display -p '#{pane_pid}')
  local row="$label:"
  for ((t = 2; t <= seconds; t += 6)); do
    sleep $((t == 2 ? 2 : 6))
    row+=$(printf ' %ds %.1f MiB;' "$t" "$(echo "$(peak_kib "$pane") / 1024" | bc -l)")
  done
  echo "$row"
  tmux -L "$socket" send-keys Escape
  sleep 0.5
  tmux -L "$socket" kill-server 2>/dev/null || true
}

echo "player peak RSS (VmHWM) during the show, goal <= 20 MiB:"
show "piece, 60 s, 80x50" 80x50 ""
for size in "${sizes[@]}"; do
  show "long.wav, 30 min, $size" "$size" "long.wav"
done
