#!/usr/bin/env python3
"""Deterministic corpus for bench/corpus-bench.sh (standard library only).

  corpus_tool.py build DIR [JOBS]             the whole corpus below DIR (tree/, src/, manifest.tsv)
  corpus_tool.py segments DIR COUNT SECONDS   raw PCM segments seg-NN.raw (s16le, stereo, 44.1 kHz)
  corpus_tool.py picture FILE SEED BYTES      a PNG picture of about BYTES bytes (cover art)
  corpus_tool.py damage KIND SEED IN OUT      a damaged copy of IN: cut, garbage, junk or zeros
  corpus_tool.py small-tree DIR LAYOUT        small frame files: "window" (40,000 in 40 folders)
                                              or "parts" (100,000 in h1/q1, h1/q2 and h2)

Everything derives from fixed seeds, so every machine builds the same corpus: the music-like
segments (chords of harmonic tones with decaying envelopes, panned, noise bursts and a noise bed)
come from random.Random(seed).random() and a sine table rounded to integers, and lame encodes
them with fixed options. A build that was interrupted resumes where it stopped.
"""

import concurrent.futures
import math
import os
import random
import struct
import subprocess
import sys
import zlib

RATE = 44100
TABLE_SIZE = 4096
# Rounded once, so that the samples do not depend on the last bit of the C library's sin().
SINE = [round(math.sin(2 * math.pi * i / TABLE_SIZE) * 32767) / 32767 for i in range(TABLE_SIZE)]
SCALE = [0, 2, 3, 5, 7, 8, 10]  # semitones of a minor scale


def harmonic_period(freq, partials, rng):
    """One period of a tone with decaying partials, as a list of floats in [-1, 1]."""
    length = max(2, round(RATE / freq))
    amps = [rng.random() ** (k + 1) / (k + 1) for k in range(partials)]
    total = sum(amps) or 1.0
    period = []
    for n in range(length):
        v = 0.0
        for k, a in enumerate(amps):
            v += a * SINE[(n * (k + 1) * TABLE_SIZE // length) % TABLE_SIZE]
        period.append(v / total)
    return period


def decay(length, rate_per_sample, attack):
    env = []
    level = 1.0
    for n in range(length):
        env.append(level * min(1.0, n / attack))
        level *= rate_per_sample
    return env


def segment(seed, seconds):
    rng = random.Random(seed)
    frames = RATE * seconds
    left = [0.0] * frames
    right = [0.0] * frames
    beat = int(RATE * (0.25 + 0.3 * rng.random()))
    root = 36 + int(rng.random() * 12)
    envelopes = {}
    noise = random.Random(seed * 7919 + 1)
    pos = 0
    while pos < frames:
        # A chord of 2-4 notes every beat or two, each note sounding for 1-4 beats.
        for _ in range(2 + int(rng.random() * 3)):
            degree = int(rng.random() * 14)
            note = root + 12 * (degree // 7) + SCALE[degree % 7] + 12 * int(rng.random() * 2)
            freq = 440.0 * 2 ** ((note - 69) / 12)
            length = min(beat * (1 + int(rng.random() * 4)), frames - pos)
            period = harmonic_period(freq, 3 + int(rng.random() * 5), rng)
            key = (length, int(rng.random() * 4))
            if key not in envelopes:
                envelopes[key] = decay(length, 1.0 - (2 + 3 * key[1]) / RATE, 200)
            env = envelopes[key]
            wave = (period * (length // len(period) + 1))[:length]
            gain = 0.12 + 0.1 * rng.random()
            pan = rng.random()
            gl, gr = gain * (1 - pan), gain * pan
            end = pos + length
            left[pos:end] = [m + gl * w * e for m, w, e in zip(left[pos:end], wave, env)]
            right[pos:end] = [m + gr * w * e for m, w, e in zip(right[pos:end], wave, env)]
        # A short noise burst on most beats.
        if rng.random() < 0.7:
            length = min(beat // 2, frames - pos)
            env = decay(length, 1.0 - 40 / RATE, 20)
            level = 0.05 + 0.1 * rng.random()
            burst = [level * e * (2 * noise.random() - 1) for e in env]
            end = pos + length
            left[pos:end] = [m + b for m, b in zip(left[pos:end], burst)]
            right[pos:end] = [m + b * 0.8 for m, b in zip(right[pos:end], burst)]
        pos += beat * (1 + int(rng.random() * 2))
    # A bed of high-passed noise, its level drifting, as cymbals and room give real recordings:
    # it keeps the encoder's bit rate (and a VBR encode's frame sizes) near those of music.
    level = 0.015 + 0.025 * rng.random()
    prev_l = prev_r = 0.0
    for i in range(frames):
        if i % 4410 == 0:
            level = min(0.05, max(0.005, level + 0.01 * (rng.random() - 0.5)))
        nl = noise.random() - 0.5
        nr = noise.random() - 0.5
        left[i] += level * (nl - prev_l)
        right[i] += level * (nr - prev_r)
        prev_l, prev_r = nl, nr
    out = bytearray(frames * 4)
    pack = struct.Struct("<hh").pack_into
    for i in range(frames):
        lv = max(-32768, min(32767, int(left[i] * 32767)))
        rv = max(-32768, min(32767, int(right[i] * 32767)))
        pack(out, i * 4, lv, rv)
    return bytes(out)


def cmd_segments(directory, count, seconds):
    os.makedirs(directory, exist_ok=True)
    for n in range(count):
        path = os.path.join(directory, "seg-%02d.raw" % n)
        if os.path.exists(path) and os.path.getsize(path) == RATE * seconds * 4:
            continue
        data = segment(1000 + n, seconds)
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.replace(path + ".tmp", path)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def cmd_picture(path, seed, size):
    # Noise hardly compresses, so a square of about size/3 pixels gives about size bytes.
    rng = random.Random(seed)
    side = max(8, int(math.sqrt(size / 3)))
    rows = b"".join(b"\0" + bytes(int(rng.random() * 256) for _ in range(side * 3)) for _ in range(side))
    png = b"\x89PNG\r\n\x1a\n"
    png += png_chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
    png += png_chunk(b"IDAT", zlib.compress(rows, 9))
    png += png_chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def random_bytes(rng, count):
    return bytes(int(rng.random() * 256) for _ in range(count))


def cmd_damage(kind, seed, source, target):
    rng = random.Random(seed)
    with open(source, "rb") as f:
        data = f.read()
    size = len(data)
    # Somewhere in the middle 80% of the file, at no particular frame boundary.
    at = int(size * (0.1 + 0.8 * rng.random()))
    if kind == "cut":  # the end is missing, as after an interrupted copy
        data = data[:at]
    elif kind == "garbage":  # bytes inserted into the audio
        data = data[:at] + random_bytes(rng, 16 + int(rng.random() * 4000)) + data[at:]
    elif kind == "junk":  # bytes appended after the audio and any tag
        data = data + random_bytes(rng, 100 + int(rng.random() * 20000))
    elif kind == "zeros":  # a block overwritten with zeros, the size unchanged
        length = 512 + int(rng.random() * 16384)
        data = data[:at] + bytes(length) + data[at + length:]
        data = data[:size]
    else:
        sys.exit("unknown damage kind: " + kind)
    with open(target + ".tmp", "wb") as f:
        f.write(data)
    os.replace(target + ".tmp", target)


# Raised whenever the plan below changes, so that an old corpus is rebuilt.
CORPUS_VERSION = "1"
SEGMENTS = 32
SEGMENT_SECONDS = 20
TRACKS = 230
DAMAGED = 60
PICTURE_BYTES = [40000, 120000, 300000]
# (label, rate of the raw input and of the output in kHz, lame options). The raw segments are
# 44.1 kHz samples; read at another rate they just play faster or slower, which saves resampling.
PROFILES = [
    ("CBR 128", "44.1", ["-b", "128"]),
    ("CBR 192", "44.1", ["-b", "192"]),
    ("CBR 256", "44.1", ["-b", "256"]),
    ("CBR 320", "44.1", ["-b", "320"]),
    ("VBR V0", "44.1", ["-V", "0"]),
    ("VBR V2", "44.1", ["-V", "2"]),
    ("VBR V5", "44.1", ["-V", "5"]),
    ("ABR 160", "44.1", ["--abr", "160"]),
    ("CBR 96 mono", "44.1", ["-m", "m", "-b", "96"]),
    ("CBR 160 48k", "48", ["-b", "160"]),
    ("CBR 320 48k", "48", ["-b", "320"]),
    ("VBR V2 48k", "48", ["-V", "2"]),
    ("MPEG-2 CBR 64 22.05k", "22.05", ["-b", "64"]),
    ("MPEG-2 VBR V4 22.05k", "22.05", ["-V", "4"]),
    ("MPEG-2 CBR 96 24k", "24", ["-b", "96"]),
    ("MPEG-2 CBR 160 24k", "24", ["-b", "160"]),
]
TAGS = ["none", "id3v1+id3v2", "id3v2", "id3v1", "id3v2+picture", "id3v2 padded"]
DAMAGE_KINDS = ["cut", "garbage", "junk", "zeros"]
GENRES = ["Ambient", "Électronique", "Jazz & Blues", "Rock", "Klassik (Orchester)"]
LAME_QUALITY = "5"


def plan_track(i):
    """Path below tree/, label, raw input rate, lame options and segment numbers of track i."""
    rng = random.Random(5000 + i)
    album = i // 10
    artist = album // 2
    genre = GENRES[artist % len(GENRES)]
    artist_name = "Artist %02d" % artist if artist % 4 else "Ensemble Ärger %02d" % artist
    album_name = "Album %02d (%d)" % (album, 1975 + (album * 7) % 48)
    title = "Title %03d" % i
    path = os.path.join(genre, artist_name, album_name, "%02d - %s.mp3" % (i % 10 + 1, title))
    label, rate, options = PROFILES[int(rng.random() * len(PROFILES))]
    tags = TAGS[int(rng.random() * len(TAGS))]
    options = ["-r", "-s", rate, "--resample", rate, "-q", LAME_QUALITY] + options
    if rng.random() < 0.2:
        options.append("-t")  # no Xing/Info frame
        label += ", no Info frame"
    fields = ["--tt", title, "--ta", artist_name, "--tl", album_name, "--ty", str(1975 + (album * 7) % 48),
              "--tn", str(i % 10 + 1), "--tg", "Other", "--tc", "corpus track %d" % i]
    if tags == "id3v1+id3v2":
        options += ["--add-id3v2"] + fields
    elif tags == "id3v2":
        options += ["--id3v2-only"] + fields
    elif tags == "id3v1":
        options += ["--id3v1-only"] + fields
    elif tags == "id3v2+picture":
        options += ["--add-id3v2", "--ti", "src/picture-%d.png" % int(rng.random() * len(PICTURE_BYTES))] + fields
    elif tags == "id3v2 padded":
        options += ["--id3v2-only", "--pad-id3v2-size", "4096"] + fields
    count = 5 + int(rng.random() * 12)
    segments = [int(rng.random() * SEGMENTS) for _ in range(count)]
    return path, label + ", " + tags, options, segments


def encode(root, i):
    path, _, options, segments = plan_track(i)
    target = os.path.join(root, "tree", path)
    if os.path.exists(target):
        return
    os.makedirs(os.path.dirname(target), exist_ok=True)
    sources = [os.path.join("src", "seg-%02d.raw" % n) for n in segments]
    cat = subprocess.Popen(["cat"] + sources, cwd=root, stdout=subprocess.PIPE)
    # lame warns on every raw input that libsndfile might seek in it; a pipe cannot be, so its
    # messages are only shown when it fails.
    lame = subprocess.run(["lame", "--quiet"] + options + ["-", target + ".tmp"], cwd=root, stdin=cat.stdout,
                          stderr=subprocess.PIPE)
    cat.stdout.close()
    if cat.wait() != 0 or lame.returncode != 0:
        sys.stderr.write(lame.stderr.decode(errors="replace"))
        raise RuntimeError("encoding %s failed" % target)
    os.replace(target + ".tmp", target)


def damaged_name(path, kind):
    return path[: -len(".mp3")] + " [%s].mp3" % kind


def cmd_build(root, jobs):
    stamp = os.path.join(root, ".complete")
    if os.path.exists(stamp) and open(stamp).read().strip() == CORPUS_VERSION:
        return
    if os.path.exists(stamp):
        sys.exit("%s holds another corpus version; remove the directory to rebuild it" % root)
    src = os.path.join(root, "src")
    print("corpus: synthesising %d segments of %d s" % (SEGMENTS, SEGMENT_SECONDS), file=sys.stderr)
    cmd_segments(src, SEGMENTS, SEGMENT_SECONDS)
    for n, size in enumerate(PICTURE_BYTES):
        cmd_picture(os.path.join(src, "picture-%d.png" % n), 77 + n, size)
    print("corpus: encoding %d tracks, %d at a time" % (TRACKS, jobs), file=sys.stderr)
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for done, _ in enumerate(pool.map(lambda i: encode(root, i), range(TRACKS)), 1):
            if done % 20 == 0:
                print("corpus: %d/%d encoded" % (done, TRACKS), file=sys.stderr)
    rng = random.Random(4242)
    victims = rng.sample(range(TRACKS), DAMAGED)
    manifest = []
    for i in range(TRACKS):
        path, label, _, _ = plan_track(i)
        manifest.append((path, label, "intact"))
    for n, i in enumerate(victims):
        path, label, _, _ = plan_track(i)
        kind = DAMAGE_KINDS[n % len(DAMAGE_KINDS)]
        target = damaged_name(path, kind)
        cmd_damage(kind, 9000 + n, os.path.join(root, "tree", path), os.path.join(root, "tree", target))
        manifest.append((target, label, kind))
    with open(os.path.join(root, "manifest.tsv"), "w", encoding="utf-8") as f:
        f.write("path\tencoding\tstate\tbytes\n")
        for path, label, state in sorted(manifest):
            size = os.path.getsize(os.path.join(root, "tree", path))
            f.write("%s\t%s\t%s\t%d\n" % (path, label, state, size))
    with open(stamp, "w") as f:
        f.write(CORPUS_VERSION + "\n")


# Layouts of small-tree: (part, folders) pairs, each folder of 1,000 files, and the names.
SMALL_TREES = {
    "window": ([("", 40)], "album %02d", "track %03d.mp3"),
    "parts": ([("h1/q1", 25), ("h1/q2", 25), ("h2", 50)], "album %03d", "track %04d.mp3"),
}


def small_file(n):
    """File n of a small tree: 9 frames of 417 bytes, in four kinds taken in turn."""
    header = bytes([0xFF, 0xFB, 0x90, 0x64])  # MPEG-1 Layer III, 128 kbit/s, 44.1 kHz: 417 bytes

    def frames(count, payload):
        return (header + bytes([payload]) * 413) * count

    kind = n % 4
    if kind == 0:
        return frames(9, n % 251)  # intact, 3753 bytes
    if kind == 1:
        return frames(4, 1) + bytes(100 + n % 50) + frames(5, 2)  # one synchronisation error
    if kind == 2:
        return frames(9, 3) + b"TAG" + b"Title".ljust(30, b"\0") + bytes(94) + b"\x0c"  # ID3v1 tag
    return frames(9, 4) + frames(1, 5)[:200 + n % 100]  # last frame cut short


def cmd_small_tree(tree, layout):
    done = os.path.join(tree, ".complete")
    if os.path.exists(done):
        return
    parts, folder, name = SMALL_TREES[layout]
    n = 0
    for part, folders in parts:
        for _ in range(folders):
            directory = os.path.join(tree, part, folder % (n // 1000))
            os.makedirs(directory, exist_ok=True)
            for f in range(1000):
                with open(os.path.join(directory, name % f), "wb") as out:
                    out.write(small_file(n))
                n += 1
    open(done, "w").close()
    print("tree: %d files in %s" % (n, tree), file=sys.stderr)


def main(argv):
    if len(argv) in (3, 4) and argv[1] == "build":
        cmd_build(argv[2], int(argv[3]) if len(argv) == 4 else 2)
    elif len(argv) == 5 and argv[1] == "segments":
        cmd_segments(argv[2], int(argv[3]), int(argv[4]))
    elif len(argv) == 5 and argv[1] == "picture":
        cmd_picture(argv[2], int(argv[3]), int(argv[4]))
    elif len(argv) == 6 and argv[1] == "damage":
        cmd_damage(argv[2], int(argv[3]), argv[4], argv[5])
    elif len(argv) == 4 and argv[1] == "small-tree" and argv[3] in SMALL_TREES:
        cmd_small_tree(argv[2], argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
