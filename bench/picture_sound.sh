#!/usr/bin/env bash
# Times synth making a 1000 x 500 picture into 60 seconds of sound against sox
# making 60 seconds of a sine (`sox -n -b 16 OUT synth 60 sine 1000 vol 0.9`), both whole
# processes writing a 16-bit WAV file. They run alternately, so drifts of a
# shared machine hit both alike; the medians and the median of the per-round
# ratios are printed, for the default band and for the whole audible band.
# Usage: bench/picture_sound.sh [build dir, default build/bench] [rounds, default 20]
set -euo pipefail
bin="$(cd "${1:-build/bench}" && pwd)/bin"
rounds="${2:-20}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
/usr/bin/python3 - "$bin" "$rounds" <<'PY'
import random, statistics, subprocess, sys, time
from PIL import Image, ImageDraw, ImageFilter
bin_dir, rounds = sys.argv[1], int(sys.argv[2])
rnd = random.Random(5)
im = Image.new("RGB", (1000, 500))
d = ImageDraw.Draw(im)
for y in range(500):
    d.line([(0, y), (1000, y)], fill=(80 + y // 5, 120, 220 - y // 3))
for _ in range(60):
    x, y, r = rnd.randrange(1000), rnd.randrange(500), rnd.randrange(10, 120)
    d.ellipse([x - r, y - r, x + r, y + r], fill=tuple(rnd.randrange(256) for _ in range(3)))
im.filter(ImageFilter.GaussianBlur(2)).save("picture.png")
def once(argv):
    t = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - t
sox = ["sox", "-n", "-b", "16", "sine.wav", "synth", "60", "sine", "1000", "vol", "0.9"]
for band in ("150:1950", "20:20000"):
    synth = [f"{bin_dir}/synth", "-q", "--image", "picture.png", "--duration", "60",
             "--range", band, "-o", "picture.wav"]
    for _ in range(3):
        once(sox); once(synth)
    s, p = [], []
    for _ in range(rounds):
        s.append(once(sox))
        p.append(once(synth))
    r = statistics.median(b / a for a, b in zip(s, p))
    print(f"--range {band}: median over {rounds} alternating rounds: "
          f"sox 60 s sine {statistics.median(s)*1000:.1f} ms, "
          f"synth 1000x500 picture into 60 s {statistics.median(p)*1000:.1f} ms; "
          f"synth / sox = {r:.2f}")
PY
