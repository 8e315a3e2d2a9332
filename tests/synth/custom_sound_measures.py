#!/usr/bin/python3
"""synth's custom sounds (texts, pictures, mixes), measured from the outside as
a user would see them: in sox's spectrogram, read back by a QR decoder,
compared with the picture, and a mix compared with its song.

Usage: custom_sound_measures.py SYNTH  (needs sox, qrencode, zbarimg, tesseract, Pillow)
"""
import array
import os
import random
import subprocess
import sys
import tempfile
import wave

from PIL import Image, ImageDraw, ImageFilter

SYNTH = os.path.abspath(sys.argv[1])
NYQUIST = 22050.0
failures = []


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def spectrogram(wav, png, width, channel=1):
    """sox's monochrome spectrogram without axes: 1025 rows from the Nyquist
    frequency (top) down to 0 Hz."""
    run("sox", wav, "-n", "remix", str(channel), "spectrogram", "-m", "-r",
        "-x", str(width), "-y", "1025", "-o", png)


def band(png, low, high):
    im = Image.open(png).convert("L")
    w, h = im.size
    top = round((1 - high / NYQUIST) * (h - 1))
    bottom = round((1 - low / NYQUIST) * (h - 1))
    return im.crop((0, top, w, bottom + 1))


def threshold(im, level):
    return im.point(lambda v: 255 if v > level else 0)


def framed(im, size, background):
    out = Image.new("L", (im.size[0] + 2 * size, im.size[1] + 2 * size), background)
    out.paste(im, (size, size))
    return out


def correlation(a, b):
    n = len(a)
    ma, mb = sum(a) / n, sum(b) / n
    cov = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    va = sum((x - ma) ** 2 for x in a)
    vb = sum((y - mb) ** 2 for y in b)
    return cov / (va * vb) ** 0.5


def samples(path):
    with wave.open(path) as w:
        data = array.array("h", w.readframes(w.getnframes()))
        return w.getframerate(), w.getnchannels(), data


def qr_code(work):
    # A payload of this run only, never seen when the picture path was tuned.
    payload = "plumatide-%012x" % random.getrandbits(48)
    run("qrencode", "-s", "1", "-m", "2", "-o", "qr.png", payload)
    for low, high in ((2000, 20000), (12000, 16000)):
        run(SYNTH, "-q", "--image", "qr.png", "--range", f"{low}:{high}", "--duration", "8",
            "-o", "qr.wav")
        spectrogram("qr.wav", "qr-spec.png", 800)
        code = band("qr-spec.png", low, high)
        # A plain threshold halfway between the quiet and the loud tenth.
        levels = sorted(code.getdata())
        cut = (levels[len(levels) // 10] + levels[9 * len(levels) // 10]) / 2
        framed(threshold(code, cut), 40, 255).save("qr-read.png")
        got = subprocess.run(["zbarimg", "-q", "--raw", "qr-read.png"], capture_output=True,
                             text=True).stdout.strip()
        check(got == payload, f"QR code in {low}:{high} Hz reads back ({got!r})")


def photograph(work):
    # A photograph-like picture made here: shaded sky, overlapping soft discs
    # of many colours, a little grain; saved as JPEG.
    rnd = random.Random(1987)
    w, h = 480, 240
    im = Image.new("RGB", (w, h))
    d = ImageDraw.Draw(im)
    for y in range(h):
        d.line([(0, y), (w, y)], fill=(60 + y // 3, 90 + y // 4, 200 - y // 2))
    for _ in range(30):
        x, y, r = rnd.randrange(w), rnd.randrange(h), rnd.randrange(8, 70)
        d.ellipse([x - r, y - r, x + r, y + r], fill=tuple(rnd.randrange(256) for _ in range(3)))
    im = im.filter(ImageFilter.GaussianBlur(2))
    im = Image.eval(im, lambda v: min(255, max(0, v + rnd.randrange(-6, 7))))
    im.save("photo.jpg", quality=88)
    run(SYNTH, "-q", "--image", "photo.jpg", "--range", "1000:21000", "--duration", "20",
        "-o", "photo.wav")
    spectrogram("photo.wav", "photo-spec.png", 1000)
    size = (120, 60)
    a = list(Image.open("photo.jpg").convert("L").resize(size, Image.BOX).getdata())
    b = list(band("photo-spec.png", 1000, 21000).resize(size, Image.BOX).getdata())
    r = correlation(a, b)
    check(r >= 0.9, f"photograph against its spectrogram: correlation {r:.4f} >= 0.9")


def mix(work):
    # A stereo song below 9 kHz (noise on the left, a tone on the right), and
    # a text written into it at 12-16 kHz, as WAV and FLAC.
    run("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "song.wav", "synth", "7",
        "pinknoise", "sine", "440", "sinc", "-9000", "vol", "0.5")
    text = "QUIET 7"
    for name in ("mixed.wav", "mixed.flac"):
        err = subprocess.run([SYNTH, "--mix", "song.wav", "--range", "12000:16000", text,
                              "-o", name], check=True, capture_output=True, text=True).stderr
        check(err.startswith(f'synth: wrote "{name}": 7.0 s, 44100 Hz, 2 channels'),
              f"{name}: one line names it, its length, rate and channels ({err.strip()})")
    run("sox", "mixed.flac", "mixed-from-flac.wav")
    rate, channels, song = samples("song.wav")
    _, _, mixed = samples("mixed.wav")
    _, _, from_flac = samples("mixed-from-flac.wav")
    check(len(mixed) == len(song) and channels == 2 and rate == 44100,
          "the mix keeps the song's rate, channels and length")
    most = max(abs(a - b) for a, b in zip(from_flac, mixed))
    check(len(from_flac) == len(mixed) and most <= 2,
          f"FLAC holds the WAV's samples (apart from rounding: {most} <= 2)")
    # Outside the drawing's band: both below 10 kHz.
    for name in ("song", "mixed"):
        run("sox", f"{name}.wav", f"{name}-low.wav", "sinc", "-10000")
    _, _, song_low = samples("song-low.wav")
    _, _, mixed_low = samples("mixed-low.wav")
    r = correlation(song_low[::3], mixed_low[::3])
    check(r >= 0.999, f"below the drawing's band the mix is the song: correlation {r:.5f}")
    # Outside the drawing's time: the text ends before 5 s.
    tail = slice(2 * 44100 * 5, None)
    r = correlation(song[tail], mixed[tail])
    check(r >= 0.999, f"after the drawing the mix is the song: correlation {r:.5f}")
    spectrogram("mixed.wav", "mixed-spec.png", 900)
    marked = band("mixed-spec.png", 11500, 16500)
    levels = sorted(marked.getdata())
    cut = (levels[len(levels) // 2] + levels[-1]) / 2
    framed(threshold(marked, cut).point(lambda v: 255 - v), 50, 255).save("mixed-read.png")
    got = subprocess.run(["tesseract", "mixed-read.png", "-", "--psm", "7"],
                         capture_output=True, text=True).stdout.strip()
    check(got == text, f"the drawing reads by OCR in the mix's spectrogram ({got!r})")


def main():
    with tempfile.TemporaryDirectory() as work:
        os.chdir(work)
        qr_code(work)
        photograph(work)
        mix(work)
    if failures:
        sys.exit("failed: " + "; ".join(failures))


main()
