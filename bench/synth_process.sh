#!/usr/bin/env bash
# Times the whole synth process against a process that makes only its sine
# calls. The two run alternately, so drifts of a shared machine hit both alike;
# the medians and the median of the per-round ratios are printed.
# Usage: bench/synth_process.sh [build dir, default build/bench] [rounds, default 60]
set -euo pipefail
bin="$(cd "${1:-build/bench}" && pwd)/bin"
rounds="${2:-60}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - "$bin" "$rounds" <<'PY'
import statistics, subprocess, sys, time
bin_dir, rounds = sys.argv[1], int(sys.argv[2])
def once(name):
    t = time.perf_counter()
    subprocess.run([f"{bin_dir}/{name}"], stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - t
for _ in range(5):
    once("sine_floor"); once("synth")
floor, synth = [], []
for _ in range(rounds):
    floor.append(once("sine_floor"))
    synth.append(once("synth"))
f, s = statistics.median(floor), statistics.median(synth)
r = statistics.median(b / a for a, b in zip(floor, synth))
print(f"median over {rounds} alternating rounds: sine_floor {f*1000:.1f} ms, synth {s*1000:.1f} ms")
print(f"synth process / sine-only process = {r:.2f} (goal <= 2.00)")
PY
